// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <string>

// What the command line asks for. The program itself takes no arguments; these options
// only say which devices stand behind "COM1".."COM4" and whether to run the demo.
// Anything else is not an error: it may be meant for Qt (-platform, -style, ...), which
// takes its own options out first; what is left is reported and otherwise ignored.
struct Options {
    enum class Action { Run, Help, Version, ListPorts, Error };
    Action action = Action::Run;
    QString text;                      // help, version or error text to print
    std::array<std::string, 4> comDevices; // --com1 .. --com4, as the bytes given
    bool demo = false;
    QStringList ignored; // what was not understood, one line each, for stderr
};

Options ParseOptions(const QStringList& arguments);

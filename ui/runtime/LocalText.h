// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <string>

// Device and file names are bytes to the system, and need not be valid UTF-8. The faces
// on Qt hold them as text without loss: a byte that is not part of valid UTF-8 is kept
// as a lone low surrogate (U+DC80..U+DCFF), and turned back into the same byte on the
// way out. The core keeps the bytes themselves.

// Decodes a command-line argument or a path from the system.
QString FromLocalBytes(const QByteArray& bytes);

// A program's arguments as text, each decoded by FromLocalBytes.
QStringList ArgumentsFromLocalBytes(int argc, char* argv[]);

// The bytes the text stands for: the inverse of FromLocalBytes.
QByteArray ToLocalBytes(const QString& text);

// The same for the core's strings of bytes.
QString FromLocalBytes(const std::string& bytes);
std::string LocalBytesOf(const QString& text);

// The text for a person to read: kept bytes show as \xNN.
QString ReadablePath(const QString& path);


// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Device paths are bytes to the system, and need not be valid UTF-8. Text holds them
// without loss: a byte that is not part of valid UTF-8 is kept as a lone low surrogate
// (U+DC80..U+DCFF), and turned back into the same byte on the way out.

// Decodes a command-line argument or a path from the system.
QString FromLocalBytes(const QByteArray& bytes);

// A program's arguments as text, each decoded by FromLocalBytes.
QStringList ArgumentsFromLocalBytes(int argc, char* argv[]);

// The bytes the text stands for: the inverse of FromLocalBytes.
QByteArray ToLocalBytes(const QString& text);

// The text for a person to read: kept bytes show as \xNN.
QString ReadablePath(const QString& path);

// The path with every symbolic link and "." or ".." resolved, as the system gives it;
// the path itself if it cannot be resolved (it does not exist, for one).
QByteArray ResolvedPath(const QByteArray& path);

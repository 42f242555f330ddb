// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <exception>

// The application's exception type: a handler that throws one ends there, and the
// application shows its message in the standard error box (see ApplicationErrors.h).
class Exception : public std::exception {
public:
    explicit Exception(QString message) : message_(std::move(message)), utf8_(message_.toUtf8()) {}

    const QString& Message() const { return message_; }
    const char* what() const noexcept override { return utf8_.constData(); }

private:
    QString message_;
    QByteArray utf8_;
};

// Raised when a text does not convert to a number.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

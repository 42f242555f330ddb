#pragma once

#include <QString>

// The calling thread's last error, as the serial routines leave it when they fail:
// an error code and the operating system's own words for it.
struct SystemError {
    int code = 0;
    QString text;
};

// Records a failure by its error code; the text is the system's message for it.
void SetLastError(int code);
// Records a failure whose words came from the system through another library.
void SetLastError(int code, const QString& systemText);

int GetLastError();

// The system's message for the last error, as the system gives it (untrimmed); empty
// when there is no error or no message for it.
QString FormatLastErrorMessage();

// The system's message for an error code; empty for code 0.
QString SystemMessageFor(int code);

// Cuts trailing characters with codes up to 32 (blanks, line breaks) and trailing full
// stops, one after the other, so that a message reads as a box text.
QString TrimSystemMessage(QString message);

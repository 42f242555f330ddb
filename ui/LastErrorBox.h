#pragma once

#include <QString>

// The box a failed system call of the link is reported in: modal, captioned with the
// failed step, the system's message as its plain text, one OK button. Returns once the
// user has closed it.
void ShowFailureBox(const QString& caption, const QString& text);

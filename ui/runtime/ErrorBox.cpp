// SPDX-License-Identifier: MIT
#include "ui/runtime/ErrorBox.h"

#include "ui/runtime/ExitSignals.h"

#include <QMessageBox>

void ShowErrorBox(const QString& name, const QString& caption, const QString& text, QWidget* parent)
{
    // The program is ending on a signal: nobody is there to close the box.
    if (ExitRequested())
        return;
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok, parent);
    box.setObjectName(name);
    // System messages, file names and what the user typed may all look like markup.
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

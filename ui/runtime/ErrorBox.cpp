// SPDX-License-Identifier: MIT
#include "ui/runtime/ErrorBox.h"

#include <QMessageBox>

namespace {

bool boxesShown = true;

} // namespace

void StopShowingErrorBoxes()
{
    boxesShown = false;
}

void ShowErrorBox(const QString& name, const QString& caption, const QString& text, QWidget* parent)
{
    if (!boxesShown)
        return;
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok, parent);
    box.setObjectName(name);
    // System messages, file names and what the user typed may all look like markup.
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

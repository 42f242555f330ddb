#include "ui/LastErrorBox.h"

#include <QMessageBox>

void ShowFailureBox(const QString& caption, const QString& text)
{
    // Application-modal: no other handler can run while the box is up, so nothing can
    // close or replace the port under the handler that shows it.
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok);
    box.setObjectName(QStringLiteral("LastErrorBox"));
    box.setTextFormat(Qt::PlainText); // the system's words, never markup
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

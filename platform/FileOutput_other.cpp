// SPDX-License-Identifier: MIT
#include "platform/FileOutput.h"

#include <QSaveFile>

// Where there are no FIFOs or device files to write in place: Qt's own safe save.
bool WriteFileWhole(const QString& path, const QByteArray& contents, QString* reason)
{
    QSaveFile file(path);
    // commit() does not report a failure of the last flush: ask for it first.
    if (file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size() && file.flush() && file.commit())
        return true;
    if (reason)
        *reason = file.errorString();
    return false;
}

bool IsWrittenInPlace(const QString&)
{
    return false;
}

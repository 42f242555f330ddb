// SPDX-License-Identifier: MIT
#include "platform/SystemError.h"

#include <cstring>

QString SystemMessageFor(int code)
{
    if (code == 0)
        return {};
    return QString::fromLocal8Bit(std::strerror(code));
}

QString TrimSystemMessage(QString message)
{
    while (!message.isEmpty()) {
        const QChar last = message.back();
        if (last.unicode() > 32 && last != QLatin1Char('.'))
            break;
        message.chop(1);
    }
    return message;
}

#include "platform/SystemError.h"

#include <cstring>

namespace {

thread_local SystemError lastError;

} // namespace

void SetLastError(int code)
{
    lastError = {code, SystemMessageFor(code)};
}

void SetLastError(int code, const QString& systemText)
{
    lastError = {code, systemText};
}

int GetLastError()
{
    return lastError.code;
}

QString FormatLastErrorMessage()
{
    return lastError.code == 0 ? QString() : lastError.text;
}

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

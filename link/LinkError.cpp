// SPDX-License-Identifier: MIT
#include "link/LinkError.h"

#include "platform/SystemError.h"

LinkError MakeLinkError(LinkStep step, int code, QStringList holders)
{
    return LinkError{step, code, QString::fromStdString(SystemMessageFor(code)), std::move(holders)};
}

QString StepName(LinkStep step)
{
    switch (step) {
    case LinkStep::None:
        return {};
    case LinkStep::Open:
        return QStringLiteral("open");
    case LinkStep::Settings:
        return QStringLiteral("line settings");
    case LinkStep::Timeouts:
        return QStringLiteral("read time-outs");
    case LinkStep::Read:
        return QStringLiteral("read");
    case LinkStep::Write:
        return QStringLiteral("write");
    case LinkStep::Discard:
        return QStringLiteral("discard");
    }
    return {};
}

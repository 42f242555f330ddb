// SPDX-License-Identifier: MIT
#include "ui/runtime/StrToInt.h"

#include "adapter/IntegerText.h"
#include "ui/runtime/Exception.h"

#include <optional>

// Converts text to integers through the adapter's parser, turning its empty result into an
// exception, and integers back to text.
std::int32_t StrToInt(const QString& text)
{
    // Held in a local so that the bytes outlive the pointer passed below.
    const QByteArray utf8 = text.toUtf8();
    if (const std::optional<std::int32_t> value = adapter::IntegerOfText({utf8.constData(), std::size_t(utf8.size())}))
        return *value;
    throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
}

QString IntToStr(std::int64_t value)
{
    return QString::number(value);
}

// SPDX-License-Identifier: MIT
#include "platform/DeviceProbe.h"

// Reports no refusal for any path, since nothing is opened here.
int DeviceOpenRefusal(const QByteArray&)
{
    return 0;
}

/*
 * Reports that COM names already are devices, so lookups skip the mapping.
 */
#include "platform/ComPorts.h"

bool SystemNamesPortsAsCom()
{
    return true;
}

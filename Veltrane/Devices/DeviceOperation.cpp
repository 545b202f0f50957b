/*
 * Builds a title's text key from the kind's raw text, so changing a raw value changes the key
 * looked up.
 */
#include "Devices/DeviceOperation.h"

#include "Support/L10n/L10n.h"

QString DeviceOperation::title(Kind kind)
{
    return L10n::tr(QStringLiteral("devices.operation.") + RawValues::text(kind));
}

#include "Devices/CfgutilPropertyError.h"

QString CfgutilPropertyError::displayText() const
{
    if (const QString text = message.trimmed(); !text.isEmpty())
        return text;
    if (const QString text = failureReason.trimmed(); !text.isEmpty())
        return text;
    const QString where = domain.trimmed();
    if (where.isEmpty())
        return code ? QStringLiteral("Error %1").arg(*code) : QString();
    return code ? QStringLiteral("%1 error %2").arg(where).arg(*code) : where;
}

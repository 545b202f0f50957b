#include "Automation/LaunchctlOutput.h"

#include <QStringList>

namespace LaunchctlOutput {

bool reportsNotFound(const SchedulingProcessResult& result)
{
    if (result.status == 113)
        return true;
    const QString text = (result.standardError + QLatin1Char('\n') + result.standardOutput).toLower();
    return text.contains(QLatin1String("could not find service")) || text.contains(QLatin1String("service not found"))
        || text.contains(QLatin1String("no such process"));
}

DisabledFlag disabledFlag(const QString& output, const QString& label)
{
    for (const QString& rawLine : output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString line = rawLine.trimmed();
        const qsizetype arrow = line.indexOf(QLatin1String(" =>"));
        if (arrow < 0)
            continue;
        // The label is the whole text before the arrow, quoted or bare: a label that only
        // contains this one ("x.<label>") is another service's.
        QStringView name = QStringView(line).left(arrow);
        if (name.size() >= 2 && name.startsWith(u'"') && name.endsWith(u'"'))
            name = name.sliced(1, name.size() - 2);
        if (name != label)
            continue;
        // Current systems say "enabled" or "disabled", older ones "false" or "true".
        const QString value = line.mid(arrow + 3).trimmed().toLower();
        if (value == QLatin1String("disabled") || value == QLatin1String("true"))
            return DisabledFlag::disabled;
        if (value == QLatin1String("enabled") || value == QLatin1String("false"))
            return DisabledFlag::enabled;
        return DisabledFlag::unreadable;
    }
    return DisabledFlag::notListed;
}

} // namespace LaunchctlOutput

// What launchctl answers, as the scheduling code reads it: `print` failing with "not
// found" in any spelling, and the label's flag in `print-disabled`. Neither may fail on
// any text. The flag is decided only by a line that lists exactly the agent's label
// (quoted or bare, before " =>"): lines about other labels, even ones that hold the
// agent's label inside them, never decide it.

#include "FuzzInput.h"

#include "Automation/LaunchctlOutput.h"

#include <QStringList>

namespace {

const QString label = QStringLiteral("com.brenhold.veltrane.autolaunch");

// The first line whose label (the text before " =>", one pair of quotes taken off) is the
// agent's, and what it says.
LaunchctlOutput::DisabledFlag expectedFlag(const QString& output)
{
    using Flag = LaunchctlOutput::DisabledFlag;
    for (const QString& rawLine : output.split(u'\n', Qt::SkipEmptyParts)) {
        const QString line = rawLine.trimmed();
        const qsizetype arrow = line.indexOf(QStringLiteral(" =>"));
        if (arrow < 0)
            continue;
        QString name = line.left(arrow);
        if (name.size() >= 2 && name.startsWith(u'"') && name.endsWith(u'"'))
            name = name.mid(1, name.size() - 2);
        if (name != label)
            continue;
        const QString value = line.mid(arrow + 3).trimmed().toLower();
        if (value == QLatin1String("disabled") || value == QLatin1String("true"))
            return Flag::disabled;
        if (value == QLatin1String("enabled") || value == QLatin1String("false"))
            return Flag::enabled;
        return Flag::unreadable;
    }
    return Flag::notListed;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = FuzzInput::text(data, size);
    (void)LaunchctlOutput::reportsNotFound(SchedulingProcessResult{3, text, QString()});
    (void)LaunchctlOutput::reportsNotFound(SchedulingProcessResult{3, QString(), text});
    const LaunchctlOutput::DisabledFlag flag = LaunchctlOutput::disabledFlag(text, label);
    FuzzInput::require(flag == expectedFlag(text), "another line decides the agent's flag", text.toUtf8());
    return 0;
}

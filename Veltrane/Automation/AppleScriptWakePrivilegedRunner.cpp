/*
 * Changes the repeating wake schedule by having osascript run a pmset command as administrator.
 * setRepeatSchedule() builds the command, wraps it with scriptSource() and runs it; a run that
 * fails ends in a WakeSchedulerError, either cancelled or commandFailed. The local helpers only
 * interpret the text of a failed run.
 */
#include "Automation/AppleScriptWakePrivilegedRunner.h"

#include "Automation/ToolOutputText.h"
#include "Automation/WakeScheduler.h"
#include "Automation/WakeSchedulerError.h"
#include "Support/Problems/ErrorDescription.h"

#include <QRegularExpression>

namespace {

constexpr qsizetype maximumScriptMessageCharacters = 1024;

// osascript puts the position of the failing statement before its message:
// "0:95: execution error: User canceled. (-128)". The user is shown the message alone.
QString withoutErrorPosition(const QString& message)
{
    // Anchored at the start, so the same words further on in a message are kept.
    static const QRegularExpression position(QStringLiteral("^\\d+:\\d+: execution error: "));
    QString text = message;
    text.remove(position);
    return text;
}

bool mentionsCancellation(const QString& message)
{
    const QString lowered = message.toLower();
    return lowered.contains(QStringLiteral("(-128)")) || lowered.contains(QStringLiteral("user canceled"));
}

} // namespace

AppleScriptWakePrivilegedRunner::AppleScriptWakePrivilegedRunner(std::shared_ptr<const SchedulingProcessRunning> runner,
                                                                 double timeoutSeconds, ToolPaths toolPaths)
    : processRunner(std::move(runner)), timeout(timeoutSeconds), tools(std::move(toolPaths))
{
}

QString AppleScriptWakePrivilegedRunner::scriptSource(const QString& command)
{
    QString escaped = command;
    // Backslashes go first: a"b becomes a\"b. In the other order the backslash added before the
    // quote would itself be doubled, and the quote would end the AppleScript string early.
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    escaped.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QStringLiteral("do shell script \"") + escaped + QStringLiteral("\" with administrator privileges");
}

void AppleScriptWakePrivilegedRunner::setRepeatSchedule(const std::optional<QList<WakeDayCode>>& days, int hour,
                                                        int minute) const
{
    const QString command = WakeScheduler::repeatCommand(days, hour, minute, tools.pmset);
    if (!processRunner)
        throw WakeSchedulerError::commandFailed({});

    SchedulingProcessResult result;
    try {
        result = processRunner->run(tools.osascript, {QStringLiteral("-e"), scriptSource(command)}, timeout);
    } catch (const WakeSchedulerError&) {
        // Passed on unchanged, because the handler below would turn every case into commandFailed.
        throw;
    } catch (...) {
        throw WakeSchedulerError::commandFailed(describeError(std::current_exception()));
    }
    if (result.status == 0)
        return;

    QString message = withoutErrorPosition(ToolOutputText::explanation(result));
    if (message.isEmpty())
        message = L10n::LocalizedString{QStringLiteral("wake.error.unknown"), {}}.text();
    // Looked for before the text is cut: osascript puts "(-128)" at the end, where the 1024
    // character limit could remove it.
    if (mentionsCancellation(message))
        throw WakeSchedulerError::cancelled();
    throw WakeSchedulerError::commandFailed(ToolOutputText::firstCharacters(message, maximumScriptMessageCharacters));
}

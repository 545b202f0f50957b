/*
 * Answers `-g sched` by asking systemctl for the state of the wake timer and then reading the
 * timer's unit file directly. run() lets only that argument list through to schedule(), where the
 * reported state decides between an empty schedule, an error and going on. Only for an enabled
 * timer is the calendar value taken from the unit, parsed and rewritten as a repeating wake line.
 */
#include "Automation/SystemdPmset.h"

#include "Automation/FoundationSchedulingProcessRunner.h"
#include "Automation/PmsetScheduleText.h"
#include "Automation/SchedulingServiceError.h"
#include "Automation/SystemWakeTimer.h"

#include <QFile>
#include <QSet>

#include <utility>

namespace {

// A timer unit larger than this is not one the wake schedule wrote.
constexpr qint64 maximumUnitBytes = 64 * 1024;

SchedulingProcessResult pmsetAnswer(int status, const QString& standardOutput, const QString& standardError = {})
{
    SchedulingProcessResult result;
    result.status = status;
    result.standardOutput = standardOutput;
    result.standardError = standardError;
    return result;
}

SchedulingProcessResult pmsetFailure(const QString& message)
{
    return pmsetAnswer(SystemdPmset::failureStatus, {}, QStringLiteral("pmset: ") + message + QLatin1Char('\n'));
}

} // namespace

SystemdPmset::SystemdPmset(QString systemctlPath, QString unitDirectory,
                           std::shared_ptr<const SchedulingProcessRunning> runner)
    : m_systemctlPath(std::move(systemctlPath)), m_unitDirectory(std::move(unitDirectory)), m_runner(std::move(runner))
{
    // The test is on the member because the parameter has been moved from; schedule() uses
    // m_runner without checking it, so it has to be set here.
    if (!m_runner)
        m_runner = std::make_shared<FoundationSchedulingProcessRunner>();
}

SchedulingProcessResult SystemdPmset::run(const QStringList& arguments) const
{
    // The whole list has to match, so an extra argument or the reverse order ends in the error.
    if (arguments == QStringList{QStringLiteral("-g"), QStringLiteral("sched")})
        return schedule();
    return pmsetFailure(QStringLiteral("unhandled argument"));
}

SchedulingProcessResult SystemdPmset::schedule() const
{
    const QString timer = QString::fromLatin1(SystemWakeTimer::timerName);
    SchedulingProcessResult enabled;
    try {
        enabled = m_runner->run(m_systemctlPath, {QStringLiteral("is-enabled"), timer}, systemctlTimeoutSeconds);
    } catch (const SchedulingServiceError& error) {
        // A timeout gets its own wording; other runner errors keep their message, with a fallback
        // when it is empty.
        if (error.kind() == SchedulingServiceError::Kind::processTimedOut)
            return pmsetFailure(QStringLiteral("systemctl did not answer in time"));
        return pmsetFailure(error.message().isEmpty() ? QStringLiteral("systemctl could not be run") : error.message());
    }
    // A unit file state is one word on standard output; a manager that cannot be asked
    // leaves it empty and says why on standard error.
    const QString state = enabled.standardOutput.trimmed();
    // Status 0 alone is not enough, since systemctl also exits with 0 for states such as `static`.
    if (enabled.status != 0 || state != QLatin1String("enabled")) {
        static const QSet<QString> states{
            QStringLiteral("enabled-runtime"), QStringLiteral("linked"),    QStringLiteral("linked-runtime"),
            QStringLiteral("alias"),           QStringLiteral("masked"),    QStringLiteral("masked-runtime"),
            QStringLiteral("static"),          QStringLiteral("indirect"),  QStringLiteral("disabled"),
            QStringLiteral("generated"),       QStringLiteral("transient"), QStringLiteral("bad"),
            QStringLiteral("not-found")};
        // Older systemctl says nothing on standard output for a unit without a file.
        const bool noUnit = state.isEmpty() && enabled.standardError.contains(QLatin1String("No such file"));
        // A known state other than enabled means nothing is scheduled, which is a successful
        // answer even where systemctl exits non-zero, as for `disabled`.
        if (states.contains(state) || noUnit)
            return pmsetAnswer(0, PmsetScheduleText::answer({}));
        const QString said = enabled.standardError.trimmed();
        return pmsetFailure(
            said.isEmpty() ? QStringLiteral("systemctl is-enabled failed with status %1").arg(enabled.status) : said);
    }

    const QString path = m_unitDirectory + QLatin1Char('/') + timer;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return pmsetFailure(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    // Reading one byte past the limit tells a unit of exactly 65536 bytes, which is accepted, from
    // a longer one, which arrives as 65537 and is refused.
    const QByteArray unit = file.read(maximumUnitBytes + 1);
    const std::optional<QString> calendar =
        unit.size() > maximumUnitBytes ? std::nullopt : SystemWakeTimer::onCalendar(unit);
    const std::optional<WakeScheduler::WakeTimes> times =
        calendar ? SystemWakeTimer::parseCalendar(*calendar) : std::nullopt;
    // Empty for an oversized unit, a missing calendar value or one that does not parse.
    if (!times)
        return pmsetFailure(QStringLiteral("%1 has no calendar written by Veltrane").arg(path));
    return pmsetAnswer(
        0, PmsetScheduleText::answer(PmsetScheduleText::repeatingWakeLine(times->days, times->hour, times->minute)));
}

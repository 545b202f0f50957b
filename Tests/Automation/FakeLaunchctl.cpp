/*
 * Answers launchctl commands from memory, choosing the reply by the first argument. A call is
 * logged first, then a pending hang or a scripted answer takes precedence, and otherwise the reply
 * follows from the simulated service state. bootstrap, bootout, enable and disable change that
 * state, and print and print-disabled report it.
 */
#include "FakeLaunchctl.h"

#include "Automation/SchedulingServiceError.h"

#include <QFile>

SchedulingProcessResult FakeLaunchctl::run(const QString& executablePath, const QStringList& arguments,
                                           double timeoutSeconds) const
{
    const std::lock_guard guard(m_lock);
    // Logged before anything can throw, so a call that hangs is still listed.
    m_calls.append({executablePath, arguments, timeoutSeconds});
    const QString verb = arguments.value(0);
    // Removes one entry, so a verb set to hang twice does so for two calls. A scripted answer for
    // the same verb stays queued meanwhile.
    if (m_hanging.removeOne(verb))
        throw SchedulingServiceError::processTimedOut();
    auto scripted = m_scripted.find(verb);
    if (scripted != m_scripted.end() && !scripted->isEmpty())
        return scripted->takeFirst();

    // launchd's state lives in the test's object; run() is const only for the interface.
    auto& self = const_cast<FakeLaunchctl&>(*this);
    const QString notFound = QStringLiteral("Could not find service \"%1\" in domain for port\n").arg(label);
    if (verb == QLatin1String("print")) {
        if (loaded)
            return {0, QStringLiteral("%1 = {\n\tstate = running\n}\n").arg(arguments.value(1)), {}};
        return {113, {}, notFound};
    }
    if (verb == QLatin1String("print-disabled")) {
        // Another service is listed in each reply, so a caller has to look for its own label.
        QString listing = QStringLiteral("disabled services = {\n\t\"com.example.other\" => enabled\n");
        if (disabledText)
            listing += QStringLiteral("\t\"%1\" => %2\n").arg(label, *disabledText);
        else if (disabled)
            listing += QStringLiteral("\t\"%1\" => %2\n")
                           .arg(label,
                                olderSpelling ? (*disabled ? QStringLiteral("true") : QStringLiteral("false"))
                                              : (*disabled ? QStringLiteral("disabled") : QStringLiteral("enabled")));
        return {0, listing + QStringLiteral("}\n"), {}};
    }
    if (verb == QLatin1String("bootout")) {
        if (!loaded)
            return {3, {}, QStringLiteral("Boot-out failed: 3: No such process\n")};
        self.loaded = false;
        return {0, {}, {}};
    }
    if (verb == QLatin1String("enable") || verb == QLatin1String("disable")) {
        // Changes just the flag; a loaded service stays loaded when it is disabled.
        self.disabled = verb == QLatin1String("disable");
        return {0, {}, {}};
    }
    if (verb == QLatin1String("bootstrap")) {
        // Checked before loaded, so a service that is both reports 119. A flag that was never set
        // counts as enabled.
        if (disabled.value_or(false))
            return {119, {}, QStringLiteral("Bootstrap failed: 119: Service is disabled\n")};
        if (loaded)
            return {5, {}, QStringLiteral("Bootstrap failed: 5: Input/output error\n")};
        QFile file(arguments.value(2));
        // An unreadable file leaves the loaded flag and the stored property list as they were.
        if (!file.open(QIODevice::ReadOnly))
            return {5, {}, QStringLiteral("Bootstrap failed: 5: Input/output error\n")};
        self.bootstrappedPlist = file.readAll();
        self.loaded = true;
        return {0, {}, {}};
    }
    return {64, {}, QStringLiteral("Unrecognized subcommand: %1\n").arg(verb)};
}

QList<FakeLaunchctl::Call> FakeLaunchctl::calls() const
{
    const std::lock_guard guard(m_lock);
    return m_calls;
}

QStringList FakeLaunchctl::verbs() const
{
    QStringList result;
    // calls() takes the lock and returns a copy. Locking here as well would deadlock, because
    // std::mutex is not recursive.
    for (const Call& call : calls())
        result.append(call.arguments.value(0));
    return result;
}

void FakeLaunchctl::clearCalls()
{
    // Empties the log alone; scripted answers, pending hangs and the service state remain.
    const std::lock_guard guard(m_lock);
    m_calls.clear();
}

/*
 * Installs, removes, inspects and repairs the user's launch agent, keeping its property list, its
 * log files and launchd's own state in step. Identifiers and paths are derived from the
 * environment, and a configuration is accepted only when it agrees with them. Changes run under a
 * process-wide mutex and then a lock file: the present state is recorded, the files and launchd
 * are changed, and each result is read back. A failure on the way triggers a rollback from that
 * record, which rethrows the first error, or rollbackFailed when the old state could not be fully
 * restored. Status queries take no lock and report failures as text.
 */
#include "Automation/SchedulingService.h"

#include "Automation/LaunchAgentPropertyList.h"
#include "Automation/LaunchctlOutput.h"
#include "Automation/NormalizedFilePath.h"
#include "Automation/PropertyListReader.h"
#include "Automation/SchedulingServiceError.h"

#include <QStringList>

#include <algorithm>
#include <exception>
#include <functional>
#include <mutex>

namespace {

using Error = SchedulingServiceError;

// Counted in UTF-16 units, as QString::left counts them, so a chatty tool cannot fill an error
// message without limit.
constexpr qsizetype maximumMessageLength = 1024;

// Serialises the transactions of this process, around the lock file.
std::mutex& processWideLock()
{
    // A function-local static is initialised on first use, and the language makes that
    // initialisation thread-safe. The mutex is not recursive, so code already running under it
    // must not take it again.
    static std::mutex lock;
    return lock;
}

QString joined(const QString& folder, const QString& name)
{
    // The root folder already ends in a slash: "/" and "Library" give "/Library", while "/home/u"
    // and "Library" give "/home/u/Library".
    return folder == QLatin1String("/") ? folder + name : folder + QLatin1Char('/') + name;
}

// The error `error` stands for: a SchedulingServiceError unchanged, anything else as
// commandFailed with its text.
Error asSchedulingError(const std::exception_ptr& error)
{
    // Rethrowing is the way to learn the type behind an exception_ptr, which must not be null
    // here. Handlers are tried in order, so the scheduling error stands first and keeps its own
    // kind.
    try {
        std::rethrow_exception(error);
    } catch (const Error& schedulingError) {
        return schedulingError;
    } catch (const AppError& appError) {
        return Error::commandFailed(appError.errorDescription());
    } catch (const std::exception& other) {
        return Error::commandFailed(QString::fromLocal8Bit(other.what()));
    } catch (...) {
        return Error::commandFailed(QString());
    }
}

QString descriptionOf(const std::exception_ptr& error)
{
    return asSchedulingError(error).errorDescription();
}

QString failureMessage(const SchedulingProcessResult& result)
{
    // Standard error is preferred, then standard output, then the generic commandFailed text, so a
    // tool that fails silently still yields a message. Trimming comes first, so output of blanks
    // alone counts as empty.
    QString message = result.standardError.trimmed();
    if (message.isEmpty())
        message = result.standardOutput.trimmed();
    if (message.isEmpty())
        message = Error::commandFailed(QString()).errorDescription();
    return message.left(maximumMessageLength);
}

// The launchctl calls of one transaction.
class Launchctl
{
public:
    // Keeps references to both arguments, which must outlive this object.
    Launchctl(const SchedulingEnvironment& environment, const ValidatedIdentity& identity)
        : m_environment(environment), m_identity(identity)
    {
    }

    // Whether launchd lacks the service (print).
    bool isAbsent() const
    {
        // There are three outcomes: status 0 means loaded, a recognised "not found" reply means
        // absent, and any other failure throws. An unclear answer is therefore never taken for
        // absence, which callers rely on when they verify a bootout or a bootstrap.
        const SchedulingProcessResult result = run({QStringLiteral("print"), m_identity.serviceIdentifier});
        if (result.status == 0)
            return false;
        if (LaunchctlOutput::reportsNotFound(result))
            return true;
        throw Error::commandFailed(failureMessage(result));
    }

    // The service's disabled flag (print-disabled); nothing when the label is not listed.
    std::optional<bool> disabledFlag() const
    {
        // The query goes to the whole domain, not the service, so the label has to be looked up in
        // the listing.
        const SchedulingProcessResult result = run({QStringLiteral("print-disabled"), m_identity.domain});
        if (result.status != 0)
            throw Error::commandFailed(failureMessage(result));
        switch (LaunchctlOutput::disabledFlag(result.standardOutput, m_identity.label)) {
        case LaunchctlOutput::DisabledFlag::notListed: return std::nullopt;
        case LaunchctlOutput::DisabledFlag::enabled: return false;
        case LaunchctlOutput::DisabledFlag::disabled: return true;
        case LaunchctlOutput::DisabledFlag::unreadable: break;
        }
        // Reached only for an unreadable listing. Guessing a flag here would make a later rollback
        // restore the wrong state.
        throw Error::verificationFailed();
    }

    // With `notFoundIsDone` a service that is already gone counts as success. The rollback passes
    // true because it cannot know how far the transaction got; the forward steps pass false
    // because they have just seen the service loaded.
    void bootout(bool notFoundIsDone) const
    {
        const SchedulingProcessResult result = run({QStringLiteral("bootout"), m_identity.serviceIdentifier});
        if (result.status == 0 || (notFoundIsDone && LaunchctlOutput::reportsNotFound(result)))
            return;
        throw Error::commandFailed(failureMessage(result));
    }

    void enable() const { expectSuccess({QStringLiteral("enable"), m_identity.serviceIdentifier}); }
    void disable() const { expectSuccess({QStringLiteral("disable"), m_identity.serviceIdentifier}); }
    void bootstrap() const { expectSuccess({QStringLiteral("bootstrap"), m_identity.domain, m_identity.plistPath}); }

private:
    SchedulingProcessResult run(const QStringList& arguments) const
    {
        // Without a runner no command can be issued, so the call fails the way a failed command
        // does. Errors thrown by the runner itself, such as a timeout, pass through unchanged.
        if (!m_environment.processRunner)
            throw Error::commandFailed(QString());
        return m_environment.processRunner->run(m_environment.launchctlPath, arguments,
                                                SchedulingEnvironment::launchctlTimeoutSeconds);
    }

    // For commands where any non-zero status is a failure, with no allowance for a "not found"
    // reply.
    void expectSuccess(const QStringList& arguments) const
    {
        const SchedulingProcessResult result = run(arguments);
        if (result.status != 0)
            throw Error::commandFailed(failureMessage(result));
    }

    const SchedulingEnvironment& m_environment;
    const ValidatedIdentity& m_identity;
};

// The log artefacts an install created, to be removed again when it fails.
struct CreatedLogs
{
    // A field is set only when this install created the object. Logs that existed earlier leave it
    // empty, so a rollback does not delete them.
    std::optional<SchedulingFileIdentity> directory;
    std::optional<SchedulingFileIdentity> standardOutput;
    std::optional<SchedulingFileIdentity> standardError;
};

// Turns a missing file store into invalidConfiguration before anything dereferences it. The
// reference stays valid only while the environment keeps its shared pointer.
const SchedulingFileStoring& storeOf(const SchedulingEnvironment& environment)
{
    if (!environment.fileStore)
        throw Error::invalidConfiguration();
    return *environment.fileStore;
}

// One transaction: what it found, and how to put it back.
class Transaction
{
public:
    // Throws when the environment has no file store. Only references to the environment and
    // identity are kept, so both must live as long as the transaction.
    Transaction(const SchedulingEnvironment& environment, const ValidatedIdentity& identity)
        : m_store(storeOf(environment)), m_identity(identity), m_launchctl(environment, identity)
    {
    }

    const SchedulingFileStoring& store() const { return m_store; }
    const Launchctl& launchctl() const { return m_launchctl; }

    // Removes the logs this install created: standard error, standard output, then the
    // folder (which stays, without error, when it has gained content). True when all went.
    bool removeLogs(const CreatedLogs& logs) const
    {
        bool removed = true;
        // Each step gets its own catch, so one log that cannot be removed does not keep the others
        // from being tried.
        const auto attempt = [&](const std::function<void()>& step) {
            try {
                step();
            } catch (...) {
                removed = false;
            }
        };
        // Files go before the folder because removeDirectory deletes only an empty one. The
        // recorded identities are passed along so that a file since replaced under the same name
        // is not deleted.
        if (logs.standardError)
            attempt([&] { m_store.removeLogFile(m_identity.standardErrorPath, *logs.standardError); });
        if (logs.standardOutput)
            attempt([&] { m_store.removeLogFile(m_identity.standardOutputPath, *logs.standardOutput); });
        // The returned false is deliberately not counted: only a thrown error turns the result to
        // false.
        if (logs.directory)
            attempt([&] { m_store.removeDirectory(m_identity.logDirectory, *logs.directory); });
        return removed;
    }

    // Puts the property list back to `before`, given what the transaction left (nothing:
    // unknown). Throws when that is not possible.
    void restorePropertyList(const SchedulingFileSnapshot& before,
                             const std::optional<SchedulingFileSnapshot>& left) const
    {
        // The comparison covers bytes and identity, so an original file that was never touched
        // ends the work here, even when `left` is unknown.
        const SchedulingFileSnapshot now = m_store.snapshot(m_identity.plistPath);
        if (now == before)
            return;
        // Only the state this transaction is known to have left may be overwritten. If the write
        // gave object A and the path now holds object B, B belongs to someone else and stays.
        if (!left || now != *left)
            throw Error::rollbackFailed(); // something else changed the file
        if (before.isFile()) {
            // The folder may have vanished since the transaction began, so it is created again if
            // needed. An existing folder is accepted whatever its mode.
            m_store.ensureDirectory(m_identity.launchAgentsDirectory, 0700, false);
            const SchedulingFileSnapshot restored = m_store.atomicWrite(*before.data, m_identity.plistPath, now);
            // The restored file is a new object, so it can match `before` only in its bytes. The
            // second read is compared in full with what the write reported, which also catches a
            // replacement made in between.
            if (restored.data != before.data || !restored.identity
                || m_store.snapshot(m_identity.plistPath) != restored)
                throw Error::verificationFailed();
        } else {
            // There was no file before, so restoring means deleting the one the transaction wrote.
            // Passing `now` as the expectation makes the store refuse a file changed since the
            // snapshot above.
            m_store.removeManagedFile(m_identity.plistPath, now);
            if (!m_store.snapshot(m_identity.plistPath).isNoFile())
                throw Error::verificationFailed();
        }
    }

    // After a failed write: the property list and the logs back. Always throws.
    [[noreturn]] void fileRollback(const std::exception_ptr& cause, const SchedulingFileSnapshot& before,
                                   const std::optional<SchedulingFileSnapshot>& left, const CreatedLogs& logs) const
    {
        // Launchd has not been touched at this stage, so only files are put back.
        bool failed = !succeeds([&] { restorePropertyList(before, left); });
        // The call stands left of `||` so that it runs even when an earlier step failed; swapped
        // round, short-circuiting would leave the logs behind. The same pattern recurs in
        // fullRollback.
        failed = !removeLogs(logs) || failed;
        if (failed)
            throw Error::rollbackFailed();
        // The old state is back, so the caller learns the original reason rather than a rollback
        // error.
        throw asSchedulingError(cause);
    }

    // After a failure once launchd may have changed: the service, the property list and
    // the logs back as they were. Every step runs; always throws.
    [[noreturn]] void fullRollback(const std::exception_ptr& cause, const SchedulingFileSnapshot& before,
                                   const std::optional<SchedulingFileSnapshot>& left, bool absentBefore,
                                   std::optional<bool> disabledBefore, const CreatedLogs& logs) const
    {
        // Whatever the transaction loaded must be unloaded before the old property list can be
        // bootstrapped. The service may never have been loaded or may be gone already, so "not
        // found" is accepted.
        bool failed = !succeeds([&] { m_launchctl.bootout(true); });
        const bool restored = succeeds([&] { restorePropertyList(before, left); });
        failed = failed || !restored;
        // The old service is started again only from the restored file. If restoring failed,
        // bootstrapping could load a definition that is not the old one.
        if (!absentBefore && restored) {
            if (before.isFile()) {
                failed = !succeeds([&] {
                    // A service can be loaded and flagged disabled at the same time, and launchd
                    // refuses to bootstrap a disabled one. It is therefore enabled for the moment,
                    // and the flag is set again further down.
                    if (disabledBefore.value_or(false))
                        m_launchctl.enable();
                    m_launchctl.bootstrap();
                    if (m_launchctl.isAbsent())
                        throw Error::verificationFailed();
                }) || failed;
            } else {
                // The service was loaded but had no file to start it from, so its old state cannot
                // be rebuilt.
                failed = true;
            }
        }
        if (absentBefore) {
            // Checked separately because the bootout's status alone does not prove that launchd
            // has dropped the service.
            failed = !succeeds([&] {
                if (!m_launchctl.isAbsent())
                    throw Error::verificationFailed();
            }) || failed;
        }
        // Comes after the bootstrap, which the flag would block. It also covers an install that
        // enabled the service and then failed.
        if (disabledBefore.value_or(false))
            failed = !succeeds([&] { m_launchctl.disable(); }) || failed;
        failed = !removeLogs(logs) || failed;
        if (failed)
            throw Error::rollbackFailed();
        throw asSchedulingError(cause);
    }

    // Swallows the step's error and gives only success or failure. A rollback has to carry on past
    // a failing step, and it reports the original cause or rollbackFailed, not this error.
    static bool succeeds(const std::function<void()>& step)
    {
        try {
            step();
            return true;
        } catch (...) {
            return false;
        }
    }

private:
    const SchedulingFileStoring& m_store;
    const ValidatedIdentity& m_identity;
    Launchctl m_launchctl;
};

// Runs `body` under the process-wide lock and the transaction lock file, after making
// sure the LaunchAgents folder exists.
void underTransactionLocks(const ValidatedIdentity& identity, const SchedulingEnvironment& environment,
                           const std::function<void()>& body)
{
    const SchedulingFileStoring& store = storeOf(environment);
    // The order is fixed: first the mutex, then the lock file. Threads of this process queue on
    // the mutex without a time limit; the timeout applies only to the lock file, which holds off
    // other processes. `body` must not enter this function again, as the mutex would then be
    // locked twice by one thread.
    const std::lock_guard guard(processWideLock());
    // The lock file lies in this folder, so the folder must exist before the lock can be opened.
    store.ensureDirectory(identity.launchAgentsDirectory, 0700, false);
    store.withTransactionLock(identity.transactionLockPath, SchedulingEnvironment::transactionLockTimeoutSeconds, body);
}

// The configuration's calendar entries as the old numbering wrote them: "Weekday" = the
// day value itself.
PropertyListValue dayValueIntervals(int hour, int minute, const QSet<int>& days)
{
    // A QSet has no defined order, so the days are sorted to give one array for one set. Days {5,
    // 1} at 7:30 give two entries, Hour 7 and Minute 30 in both, with Weekday 1 and then 5.
    QList<int> ordered(days.cbegin(), days.cend());
    std::sort(ordered.begin(), ordered.end());
    PropertyListValue::Array entries;
    for (const int day : ordered) {
        entries.append(PropertyListValue::dictionary({{QStringLiteral("Hour"), PropertyListValue::integer(hour)},
                                                      {QStringLiteral("Minute"), PropertyListValue::integer(minute)},
                                                      {QStringLiteral("Weekday"), PropertyListValue::integer(day)}}));
    }
    return PropertyListValue::array(entries);
}

} // namespace

// The single source of names and paths. For home "/home/u", user id 1000 and the default label,
// the property list is "/home/u/Library/LaunchAgents/com.brenhold.veltrane.plist", the lock
// ".com.brenhold.veltrane.lock" beside it, the domain "gui/1000" and the service
// "gui/1000/com.brenhold.veltrane".
ValidatedIdentity SchedulingService::derivedIdentity(const SchedulingEnvironment& environment)
{
    if (!isFilePath(environment.homeDirectory))
        throw Error::invalidConfiguration();
    const QString home = normalizedFilePath(environment.homeDirectory);
    const QString label = environment.expectedLaunchAgentLabel;
    const QString user = QString::number(environment.ownerUID);
    ValidatedIdentity identity;
    identity.launchAgentsDirectory = normalizedFilePath(joined(home, QStringLiteral("Library/LaunchAgents")));
    identity.plistPath = normalizedFilePath(joined(identity.launchAgentsDirectory, label + QStringLiteral(".plist")));
    identity.transactionLockPath =
        joined(identity.launchAgentsDirectory, QLatin1Char('.') + label + QStringLiteral(".lock"));
    identity.logDirectory = normalizedFilePath(joined(home, QStringLiteral("Library/Logs/Veltrane")));
    identity.standardOutputPath = joined(identity.logDirectory, QStringLiteral("launch-agent.stdout.log"));
    identity.standardErrorPath = joined(identity.logDirectory, QStringLiteral("launch-agent.stderr.log"));
    identity.label = label;
    identity.domain = QStringLiteral("gui/") + user;
    identity.serviceIdentifier = identity.domain + QLatin1Char('/') + label;
    return identity;
}

ValidatedIdentity SchedulingService::validatedIdentity(const SchedulingConfiguration& configuration,
                                                       const SchedulingEnvironment& environment)
{
    if (!configuration.plistPath || !isFilePath(*configuration.plistPath))
        throw Error::invalidConfiguration();
    // The configuration's own strings are only compared; what is returned and used afterwards is
    // derived from the environment. A configuration naming another label, user or file is thus
    // refused instead of followed.
    const ValidatedIdentity identity = derivedIdentity(environment);
    if (configuration.label != identity.label || configuration.domain != identity.domain
        || configuration.serviceIdentifier != identity.serviceIdentifier
        || normalizedFilePath(*configuration.plistPath) != identity.plistPath)
        throw Error::invalidConfiguration();
    return identity;
}

ValidatedConfiguration SchedulingService::validatedConfiguration(const SchedulingConfiguration& configuration,
                                                                 const SchedulingEnvironment& environment)
{
    ValidatedConfiguration validated;
    validated.identity = validatedIdentity(configuration, environment);
    // Both paths must be present and be file paths before they are normalised and compared. An
    // environment that cannot tell its own executable therefore cannot install.
    if (!configuration.appPath || !isFilePath(*configuration.appPath) || !environment.expectedExecutablePath
        || !isFilePath(*environment.expectedExecutablePath))
        throw Error::invalidConfiguration();
    const QString executable = normalizedFilePath(*environment.expectedExecutablePath);
    if (normalizedFilePath(*configuration.appPath) != executable)
        throw Error::invalidConfiguration();
    if (configuration.hour < 0 || configuration.hour > 23 || configuration.minute < 0 || configuration.minute > 59)
        throw Error::invalidConfiguration();
    // Days run from 1 to 7, so 0 and 8 are refused. An empty set passes this check.
    for (const int day : configuration.days) {
        if (day < 1 || day > 7)
            throw Error::invalidConfiguration();
    }
    // The store inspects the program only after the plain value checks, and throws if it will not
    // accept it.
    storeOf(environment).validateExecutable(executable);
    validated.executablePath = executable;
    validated.hour = configuration.hour;
    validated.minute = configuration.minute;
    validated.days = configuration.days;
    return validated;
}

void SchedulingService::installConfiguration(const SchedulingConfiguration& configuration,
                                             const SchedulingEnvironment& environment)
{
    // Validation comes before the locks, so a refused configuration creates neither the
    // LaunchAgents folder nor the lock file.
    const ValidatedConfiguration validated = validatedConfiguration(configuration, environment);
    underTransactionLocks(validated.identity, environment, [&] { apply(validated, validated.identity, environment); });
}

void SchedulingService::removeConfiguration(const SchedulingConfiguration& configuration,
                                            const SchedulingEnvironment& environment)
{
    // Removal checks the identity alone. An agent can be removed even when the configuration's
    // time, days or application path would not pass for an install.
    const ValidatedIdentity identity = validatedIdentity(configuration, environment);
    underTransactionLocks(identity, environment, [&] { apply(std::nullopt, identity, environment); });
}

// No configuration means removal. Must run under the transaction locks.
void SchedulingService::apply(const std::optional<ValidatedConfiguration>& configuration,
                              const ValidatedIdentity& identity, const SchedulingEnvironment& environment)
{
    if (configuration)
        installAgent(*configuration, environment);
    else
        removeAgent(identity, environment);
}

// Must run under the transaction locks with an already validated configuration. Up to the creation
// of the logs it only reads, so a refusal there needs no rollback.
void SchedulingService::installAgent(const ValidatedConfiguration& configuration,
                                     const SchedulingEnvironment& environment)
{
    const ValidatedIdentity& identity = configuration.identity;
    const Transaction transaction(environment, identity);
    const SchedulingFileStoring& store = transaction.store();
    const Launchctl& launchctl = transaction.launchctl();

    // 1-2: what is there now; refuse what is not ours.
    const SchedulingFileSnapshot before = store.snapshot(identity.plistPath);
    if (before.isFile()
        && !LaunchAgentPropertyList::recognizedExecutablePath(*before.data, identity, configuration.executablePath))
        throw Error::unexpectedExistingPlist();
    // Both answers are taken before anything changes, since the rollback needs them to rebuild
    // launchd's state.
    const bool absentBefore = launchctl.isAbsent();
    const std::optional<bool> disabledBefore = launchctl.disabledFlag();
    // A loaded service without a property list could not be started again after a failure, so the
    // install stops before touching it.
    if (!absentBefore && before.isNoFile())
        throw Error::verificationFailed();

    // 3: the logs.
    CreatedLogs logs;
    // Stands outside the try block because no created log is recorded yet. An existing log folder
    // must have exactly mode 0700.
    logs.directory = store.ensureDirectory(identity.logDirectory, 0700, true);
    try {
        // Assigned one by one: if the second call throws, the first log is already recorded and
        // gets removed with the folder, provided this install created them.
        logs.standardOutput = store.ensureLogFile(identity.standardOutputPath);
        logs.standardError = store.ensureLogFile(identity.standardErrorPath);
    } catch (...) {
        const std::exception_ptr cause = std::current_exception();
        if (!transaction.removeLogs(logs))
            throw Error::rollbackFailed();
        throw asSchedulingError(cause);
    }

    // 4-5: the property list.
    const QByteArray data = [&] {
        try {
            return LaunchAgentPropertyList::propertyListData(configuration);
        } catch (...) {
            // Nothing has been written yet, so `before` is also the state left behind. The call
            // never returns, which is why this branch needs no value.
            transaction.fileRollback(std::current_exception(), before, before, logs);
        }
    }();
    // Stays empty if atomicWrite throws. The rollback then accepts only a file still equal to
    // `before` and otherwise reports rollbackFailed, because it cannot tell whose file it sees.
    std::optional<SchedulingFileSnapshot> written;
    try {
        written = store.atomicWrite(data, identity.plistPath, before);
        // Checks the bytes and identity the store reported, then reads the path again, so launchd
        // is not pointed at a file other than the one just written.
        if (written->data != data || !written->identity || store.snapshot(identity.plistPath) != *written)
            throw Error::verificationFailed();
    } catch (...) {
        transaction.fileRollback(std::current_exception(), before, written, logs);
    }

    // 6-9: launchd.
    try {
        // Launchd keeps the definition it loaded and will not bootstrap a label that is still
        // loaded. The old service must therefore be gone before the new file can take effect.
        if (!absentBefore) {
            launchctl.bootout(false);
            if (!launchctl.isAbsent())
                throw Error::verificationFailed();
        }
        // A label that is not listed counts as not disabled. Enabling has to precede the
        // bootstrap, which would fail for a disabled service.
        if (disabledBefore.value_or(false))
            launchctl.enable();
        launchctl.bootstrap();
        if (launchctl.isAbsent())
            throw Error::verificationFailed();
    } catch (...) {
        // From here on launchd may have been altered, so restoring the files alone would not be
        // enough.
        transaction.fullRollback(std::current_exception(), before, written, absentBefore, disabledBefore, logs);
    }
}

// Must run under the transaction locks. The log files and the disabled flag are left as they are.
void SchedulingService::removeAgent(const ValidatedIdentity& identity, const SchedulingEnvironment& environment)
{
    const Transaction transaction(environment, identity);
    const SchedulingFileStoring& store = transaction.store();
    const Launchctl& launchctl = transaction.launchctl();

    const SchedulingFileSnapshot before = store.snapshot(identity.plistPath);
    if (before.isFile()
        && !LaunchAgentPropertyList::recognizedExecutablePath(*before.data, identity,
                                                              environment.expectedExecutablePath))
        throw Error::unexpectedExistingPlist();
    const bool absentBefore = launchctl.isAbsent();
    if (!absentBefore && before.isNoFile())
        throw Error::verificationFailed();
    // Read even when there turns out to be nothing to remove, so an unreadable listing raises an
    // error in that case too.
    const std::optional<bool> disabledBefore = launchctl.disabledFlag();
    if (absentBefore && before.isNoFile())
        return;

    try {
        // The service is unloaded and confirmed absent before its file goes. If unloading fails,
        // the property list is still in place for the rollback to bootstrap from.
        if (!absentBefore) {
            launchctl.bootout(false);
            if (!launchctl.isAbsent())
                throw Error::verificationFailed();
        }
        store.removeManagedFile(identity.plistPath, before);
        if (!store.snapshot(identity.plistPath).isNoFile())
            throw Error::verificationFailed();
    } catch (...) {
        // Two states are expected here: the file is still `before`, which restoring accepts at
        // once, or it is gone, which matches the no-file snapshot and lets the old bytes be
        // written back. The empty log record means no log is deleted.
        transaction.fullRollback(std::current_exception(), before, SchedulingFileSnapshot::noFile(), absentBefore,
                                 disabledBefore, {});
    }
}

// The first flag tells that a recognised property list is in place, the second that launchd has
// the service loaded. No lock is taken, so a query during a transaction may see a state halfway
// through.
SchedulingStatusSnapshot SchedulingService::status(const std::optional<QString>& plistPath,
                                                   const QString& serviceIdentifier,
                                                   const std::optional<QString>& fallbackError,
                                                   const SchedulingEnvironment& environment)
{
    const QString invalid = Error::invalidConfiguration().errorDescription();
    std::optional<ValidatedIdentity> identity;
    try {
        // A failure leaves `identity` empty, and the check below then reports it as an invalid
        // configuration.
        identity = derivedIdentity(environment);
    } catch (...) {
    }
    if (!identity || !plistPath || !isFilePath(*plistPath) || serviceIdentifier != identity->serviceIdentifier
        || normalizedFilePath(*plistPath) != identity->plistPath)
        return {false, false, invalid};

    SchedulingFileSnapshot snapshot;
    try {
        snapshot = storeOf(environment).snapshot(identity->plistPath);
    } catch (...) {
        return {false, false, descriptionOf(std::current_exception())};
    }
    // Without a file launchd is not asked at all; the caller's fallback text is passed on.
    if (snapshot.isNoFile())
        return {false, false, fallbackError};
    if (!snapshot.isFile()
        || !LaunchAgentPropertyList::recognizedExecutablePath(*snapshot.data, *identity,
                                                              environment.expectedExecutablePath))
        return {false, false, Error::unexpectedExistingPlist().errorDescription()};
    try {
        // A launchctl failure still leaves the first flag true, because the file has already been
        // recognised. The fallback text is dropped once the service proves to be loaded.
        if (Launchctl(environment, *identity).isAbsent())
            return {true, false, fallbackError};
        return {true, true, std::nullopt};
    } catch (...) {
        return {true, false, descriptionOf(std::current_exception())};
    }
}

// Reinstalls an agent whose calendar entries still use the old day numbering. Returns nothing both
// after a repair and when none was due; errors come back as text instead of being thrown.
std::optional<QString> SchedulingService::repairInstalledAgent(const SchedulingConfiguration& configuration,
                                                               const SchedulingEnvironment& environment)
{
    if (configuration.days.isEmpty())
        return std::nullopt;
    try {
        const ValidatedIdentity identity = validatedIdentity(configuration, environment);
        // A first look without the locks: when no agent is installed, neither the executable check
        // nor the lock file is needed.
        if (storeOf(environment).snapshot(identity.plistPath).isNoFile())
            return std::nullopt;
        const ValidatedConfiguration validated = validatedConfiguration(configuration, environment);
        underTransactionLocks(identity, environment, [&] {
            const SchedulingFileStoring& store = storeOf(environment);
            // Read again under the locks, because another process may have changed or removed the
            // file since the first look.
            const SchedulingFileSnapshot current = store.snapshot(identity.plistPath);
            if (current.isNoFile())
                return;
            if (!current.isFile()
                || !LaunchAgentPropertyList::recognizedExecutablePath(*current.data, identity,
                                                                      validated.executablePath))
                throw Error::unexpectedExistingPlist();
            const auto parsed = PropertyListReader::read(*current.data);
            if (!parsed || !parsed->isDictionary())
                return;
            const PropertyListValue intervals = parsed->toDictionary().value(QStringLiteral("StartCalendarInterval"));
            // Only an exact match with the old form is rewritten. A list with another time, other
            // days or another numbering is left alone.
            if (intervals != dayValueIntervals(validated.hour, validated.minute, validated.days))
                return;
            const Launchctl launchctl(environment, identity);
            // Installing enables and starts the service, so an agent that is unloaded or disabled
            // is skipped; repairing it would switch it on.
            if (launchctl.isAbsent() || launchctl.disabledFlag().value_or(false))
                return;
            // Called directly because the locks are already held; installConfiguration would try
            // to lock the same mutex again. The snapshot and ownership checks are repeated inside.
            installAgent(validated, environment);
        });
    } catch (...) {
        return descriptionOf(std::current_exception());
    }
    return std::nullopt;
}

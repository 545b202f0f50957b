/*
 * Runs the scheduling file store against real files in throwaway folders, and checks the result or
 * error kind together with what is left on disk. A typical test builds a temporary home, creates a
 * store over it and makes its calls through failureOf, which turns a thrown store error into a
 * value to compare. Races with other processes are replayed by hooks that the store calls in the
 * middle of an operation, so a test can swap, create or fail something at that exact point. Lock
 * contention uses a forked child instead. Ownership cases hand files to another user id, which
 * needs root.
 */
#include "Automation/POSIXSchedulingFileStore.h"
#include "Automation/SchedulingServiceError.h"
#include "Support/TestProgram/TestMain.h"
#include "TemporaryEntries.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using Kind = SchedulingServiceError::Kind;

namespace {

// Used both as user id and as group id, in chown, setuid and setgid; the access-control entries
// spell the same number out. Handing a file to it with chown works only for a privileged process.
constexpr uid_t nobody = 65534;

// How an operation ended: nothing thrown, or the store's error.
std::optional<Kind> failureOf(const std::function<void()>& operation)
{
    // Only the store's own error type is caught; any other exception passes through to the caller.
    // An operation that should fail but succeeds gives nullopt, which is unequal to every Kind, so
    // the comparison fails.
    try {
        operation();
    } catch (const SchedulingServiceError& error) {
        return error.kind();
    }
    return std::nullopt;
}

// Sets the mode with chmod after writing, so the umask has no say: 0755 under umask 0077 still
// ends as 0755. An existing file is truncated in place and keeps its inode, so rewriting it
// changes its bytes but not its identity.
bool writeFile(const QString& path, const QByteArray& bytes, mode_t mode = 0600)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return false;
    file.close();
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

// Gives empty bytes both for an empty file and for one that cannot be opened, so callers compare
// against non-empty contents.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Device and inode together name one file whatever it is called: a rename keeps the pair, while
// another file existing at the same time has a different one. lstat does not follow a link, so a
// link yields its own identity, not that of its target.
SchedulingFileIdentity identityOf(const QString& path)
{
    struct stat status{};
    ::lstat(QFile::encodeName(path).constData(), &status);
    return {std::uint64_t(status.st_dev), std::uint64_t(status.st_ino)};
}

// The mask drops the file type and keeps the permission, setuid, setgid and sticky bits: a regular
// file with st_mode 0100600 gives 0600.
mode_t modeOf(const QString& path)
{
    struct stat status{};
    ::lstat(QFile::encodeName(path).constData(), &status);
    return status.st_mode & 07777;
}

// Waits for the program to end. A program that cannot be started or that crashes gives a negative
// result, so a missing setfacl counts as failure as well.
bool run(const QString& program, const QStringList& arguments)
{
    return QProcess::execute(program, arguments) == 0;
}

// A temporary home with the agent's layout. The folders are made only on request.
struct AgentHome
{
    // Deletes the whole tree when the AgentHome goes out of scope. Each AgentHome has its own
    // path, so tests share no files.
    QTemporaryDir directory;

    QString home() const { return directory.path(); }
    QString launchAgents() const { return home() + QStringLiteral("/Library/LaunchAgents"); }
    QString plist() const { return launchAgents() + QStringLiteral("/com.brenhold.veltrane.plist"); }
    QString lock() const { return launchAgents() + QStringLiteral("/.com.brenhold.veltrane.lock"); }
    QString logs() const { return home() + QStringLiteral("/Library/Logs/Veltrane"); }

    // mkpath leaves modes to the umask; with umask 0002 the folders would be 0775 and refused as
    // group-writable. Setting both levels to 0700 gives each test a starting point that the store
    // accepts.
    bool makeLaunchAgents() const
    {
        return QDir().mkpath(launchAgents()) && ::chmod(QFile::encodeName(home() + "/Library").constData(), 0700) == 0
            && ::chmod(QFile::encodeName(launchAgents()).constData(), 0700) == 0;
    }

    // The hooks are taken by value, so they must be filled in before this call; later changes to
    // the caller's copy do not reach the store. Hooks that capture locals by reference need those
    // locals to outlive the store's use. What one store wrote can be continued by another over the
    // same home, as the tests do when they write without hooks and then reopen with them.
    POSIXSchedulingFileStore store(POSIXSchedulingFileStore::Hooks hooks = {}, uid_t owner = ::getuid()) const
    {
        return POSIXSchedulingFileStore(home(), owner, std::move(hooks));
    }
};

} // namespace

// Qt Test runs the private slots as tests and pairs a slot ending in _data with its namesake,
// which then runs once per row. Each test builds its own folders, so none depends on the order.
class TestPOSIXSchedulingFileStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void snapshotRefusesUnsafeObjects_data();
    void snapshotRefusesUnsafeObjects();
    void missingLaunchAgentsFolder();
    void existingFolderModeIsEnforcedOnlyOnRequest();
    void writesAndReplacesByAtomicSwap();
    void refusesAStaleExpectation();
    void targetReplacedAfterValidationIsPutBack();
    void targetCreatedAfterValidationIsKept();
    void refusesHalfSnapshotsAndOversizedData();
    void failingCommitHookLeavesNothingBehind();
    void failureAfterTheCommitKeepsTheNewFile();
    void objectsMadeByAnotherProcessMeanwhile();
    void removesAManagedFile();
    void fileSwappedInDuringRemovalStays_data();
    void fileSwappedInDuringRemovalStays();
    void removeDirectoryKeepsAFolderThatGainedContent();
    void logFiles();
    void logFileHookFailureRemovesTheNewFile();
    void heldLockTimesOut();
    void releasedLockIsTaken();
    void lockPassesTheBodysErrorAndReleases();
    void validateExecutable_data();
    void validateExecutable();
    void ownershipChecksForAnUnprivilegedUser();
};

// A plist refused by snapshot(at:), whatever is wrong on the way to it or with it.
void TestPOSIXSchedulingFileStore::snapshotRefusesUnsafeObjects_data()
{
    // The string selects the branch in the test that spoils the file or a folder. A row without a
    // matching branch would fail, because the untouched plist is accepted.
    QTest::addColumn<QString>("setup");
    QTest::newRow("link as Library") << "linkedLibrary";
    QTest::newRow("link as LaunchAgents") << "linkedLaunchAgents";
    QTest::newRow("link as the plist") << "linkedPlist";
    QTest::newRow("second hard link") << "hardLink";
    QTest::newRow("owned by 65534") << "foreignOwner";
    QTest::newRow("group-writable") << "groupWritable";
    QTest::newRow("named-group write entry") << "groupWriteEntry";
    QTest::newRow("named-user write entry") << "userWriteEntry";
    QTest::newRow("over 1 MiB") << "oversized";
    QTest::newRow("group-writable folder") << "groupWritableFolder";
    QTest::newRow("foreign folder") << "foreignFolder";
    QTest::newRow("a folder at the plist's name") << "folderAsPlist";
}

void TestPOSIXSchedulingFileStore::snapshotRefusesUnsafeObjects()
{
    QFETCH(QString, setup);
    AgentHome agent;
    QVERIFY(agent.makeLaunchAgents());
    const QByteArray path = QFile::encodeName(agent.plist());
    QVERIFY(writeFile(agent.plist(), "<plist/>"));
    // The same file is accepted before the change.
    QCOMPARE(agent.store().snapshot(agent.plist()).data, QByteArray("<plist/>"));

    // Private like the real folders, so that when something is moved here and linked back, the
    // link is the cause of the refusal and not the mode of its new place. It lies inside the same
    // home, so rename and hard link stay on one filesystem.
    const QString elsewhere = agent.home() + QStringLiteral("/elsewhere");
    QVERIFY(QDir().mkpath(elsewhere));
    QVERIFY(::chmod(QFile::encodeName(elsewhere).constData(), 0700) == 0);
    if (setup == QLatin1String("linkedLibrary")) {
        // The real folder moves away and a link takes its name, so the plist's path still leads to
        // the same bytes. Only the walk through a link has changed.
        QVERIFY(QDir(agent.home()).rename(QStringLiteral("Library"), QStringLiteral("elsewhere/Library")));
        QVERIFY(QFile::link(elsewhere + QStringLiteral("/Library"), agent.home() + QStringLiteral("/Library")));
    } else if (setup == QLatin1String("linkedLaunchAgents")) {
        QVERIFY(QDir().rename(agent.launchAgents(), elsewhere + QStringLiteral("/LaunchAgents")));
        QVERIFY(QFile::link(elsewhere + QStringLiteral("/LaunchAgents"), agent.launchAgents()));
    } else if (setup == QLatin1String("linkedPlist")) {
        QVERIFY(QDir().rename(agent.plist(), elsewhere + QStringLiteral("/real.plist")));
        QVERIFY(QFile::link(elsewhere + QStringLiteral("/real.plist"), agent.plist()));
    } else if (setup == QLatin1String("hardLink")) {
        // Owner, mode and bytes stay as they were; only the link count rises from 1 to 2.
        QVERIFY(::link(path.constData(), QFile::encodeName(elsewhere + "/second").constData()) == 0);
    } else if (setup == QLatin1String("foreignOwner")) {
        QVERIFY(::chown(path.constData(), nobody, nobody) == 0);
    } else if (setup == QLatin1String("groupWritable")) {
        // 0620 adds nothing but the group-write bit to the owner's 0600.
        QVERIFY(::chmod(path.constData(), 0620) == 0);
    } else if (setup == QLatin1String("groupWriteEntry") || setup == QLatin1String("userWriteEntry")) {
        // The mask takes write away again, so the mode bits show no group write: the entry
        // itself must be what refuses the file.
        const QString entry =
            setup == QLatin1String("groupWriteEntry") ? QStringLiteral("g:65534:rw") : QStringLiteral("u:65534:rw");
        // Adding an entry makes setfacl recompute the mask to cover it, so the mask has to be
        // lowered in a second call, after this one.
        QVERIFY(run(QStringLiteral("setfacl"), {QStringLiteral("-m"), entry, agent.plist()}));
        QVERIFY(run(QStringLiteral("setfacl"), {QStringLiteral("-m"), QStringLiteral("m::r"), agent.plist()}));
        // On a file with an access-control list, the group bits of the mode show the mask and not
        // the entry. With the mask at r they read 0040, although the entry itself still says rw.
        QCOMPARE(modeOf(agent.plist()) & 0077, mode_t(0040));
    } else if (setup == QLatin1String("oversized")) {
        // Rewrites the same file with mode 0600, one byte over the limit, so the size is the only
        // thing wrong with it.
        QVERIFY(writeFile(agent.plist(), QByteArray(SchedulingFileSnapshot::maximumBytes + 1, 'x')));
    } else if (setup == QLatin1String("groupWritableFolder")) {
        QVERIFY(::chmod(QFile::encodeName(agent.launchAgents()).constData(), 0770) == 0);
    } else if (setup == QLatin1String("foreignFolder")) {
        QVERIFY(::chown(QFile::encodeName(agent.launchAgents()).constData(), nobody, nobody) == 0);
    } else if (setup == QLatin1String("folderAsPlist")) {
        // The file has to go first, because mkdir fails on a name that is taken.
        QVERIFY(QFile::remove(agent.plist()));
        QVERIFY(QDir().mkdir(agent.plist()));
    }

    const auto store = agent.store();
    QCOMPARE(failureOf([&] { store.snapshot(agent.plist()); }), Kind::unsafeFilesystem);
    // Writing over it is refused the same way, and leaves nothing behind.
    QCOMPARE(failureOf([&] { store.atomicWrite("new", agent.plist(), SchedulingFileSnapshot::noFile()); }),
             Kind::unsafeFilesystem);
    QCOMPARE(temporaryEntries(agent.home()), QStringList());
}

void TestPOSIXSchedulingFileStore::missingLaunchAgentsFolder()
{
    AgentHome agent;
    const auto store = agent.store();
    // A folder missing on the way counts as no file, not as an error.
    QCOMPARE(store.snapshot(agent.plist()), SchedulingFileSnapshot::noFile());
    // Taking the lock does not create the folder for it, as the missing Library confirms
    // afterwards. ensureDirectory therefore has to run before the first withTransactionLock.
    QCOMPARE(failureOf([&] { store.withTransactionLock(agent.lock(), 1, [] {}); }), Kind::notFound);
    QVERIFY(!QFileInfo::exists(agent.home() + QStringLiteral("/Library")));

    // Both missing levels are created in one call, each with mode 0700, and the returned identity
    // is that of the last one.
    const auto created = store.ensureDirectory(agent.launchAgents(), 0700, false);
    QVERIFY(created.has_value());
    QCOMPARE(*created, identityOf(agent.launchAgents()));
    QCOMPARE(modeOf(agent.launchAgents()), mode_t(0700));
    QCOMPARE(modeOf(agent.home() + QStringLiteral("/Library")), mode_t(0700));
    // Existing now: nothing created.
    QCOMPARE(store.ensureDirectory(agent.launchAgents(), 0700, true), std::nullopt);
    bool ran = false;
    store.withTransactionLock(agent.lock(), 1, [&] { ran = true; });
    QVERIFY(ran);
    // The lock file is made by the first use and stays in place after the lock is let go.
    QCOMPARE(modeOf(agent.lock()), mode_t(0600));

    // Paths outside the home folder, or with a step back out of it, are refused.
    QCOMPARE(failureOf([&] { store.ensureDirectory(agent.home() + QStringLiteral("/../other"), 0700, false); }),
             Kind::invalidConfiguration);
    QCOMPARE(failureOf([&] { store.snapshot(QStringLiteral("relative/path.plist")); }), Kind::invalidConfiguration);
}

void TestPOSIXSchedulingFileStore::existingFolderModeIsEnforcedOnlyOnRequest()
{
    AgentHome agent;
    QVERIFY(QDir().mkpath(agent.logs()));
    // mkpath created Library under the current umask. Pinning its mode keeps it from being
    // refused, so the checks below depend on the log folder alone.
    QVERIFY(::chmod(QFile::encodeName(agent.home() + "/Library").constData(), 0700) == 0);
    QVERIFY(::chmod(QFile::encodeName(agent.logs()).constData(), 0755) == 0);
    const auto store = agent.store();
    // 0755 differs from the requested 0700 but gives nobody else write access. With the last
    // argument false that is accepted, and nullopt says that nothing was created.
    QCOMPARE(store.ensureDirectory(agent.logs(), 0700, false), std::nullopt);
    // With the last argument true, the same existing folder must match the mode exactly, and the
    // mismatch is reported as an error.
    QCOMPARE(failureOf([&] { store.ensureDirectory(agent.logs(), 0700, true); }), Kind::unsafeFilesystem);

    // A folder created with enforcement gets exactly the mode, whatever the umask.
    const mode_t previous = ::umask(0077);
    // Under umask 0077 a plain mkdir with 0750 would give 0700, so reading 0750 back proves that
    // the umask does not decide. The umask belongs to the whole process, so it is put back before
    // any check that could leave the test early.
    const auto created = store.ensureDirectory(agent.home() + QStringLiteral("/Library/Logs/Other"), 0750, true);
    ::umask(previous);
    QVERIFY(created.has_value());
    QCOMPARE(modeOf(agent.home() + QStringLiteral("/Library/Logs/Other")), mode_t(0750));
}

void TestPOSIXSchedulingFileStore::writesAndReplacesByAtomicSwap()
{
    AgentHome agent;
    QVERIFY(agent.makeLaunchAgents());
    const auto store = agent.store();
    // The last argument is what the caller believes is at the path now. The returned snapshot
    // describes the file just written, and serves as that expectation for the next write.
    const SchedulingFileSnapshot first = store.atomicWrite("first", agent.plist(), SchedulingFileSnapshot::noFile());
    QCOMPARE(first.data, QByteArray("first"));
    QCOMPARE(first.identity, identityOf(agent.plist()));
    QCOMPARE(store.snapshot(agent.plist()), first);
    QCOMPARE(modeOf(agent.plist()), mode_t(0600));

    const SchedulingFileSnapshot second = store.atomicWrite("second", agent.plist(), first);
    QCOMPARE(store.snapshot(agent.plist()), second);
    // A different identity shows that another file took over the name, rather than new bytes being
    // written into the old one.
    QVERIFY(second.identity != first.identity);
    QCOMPARE(readFile(agent.plist()), QByteArray("second"));
    // The old file is gone: nothing else in the folder holds its bytes.
    const QStringList names = QDir(agent.launchAgents()).entryList(QDir::Files | QDir::Hidden);
    // entryList leaves out names starting with a dot unless QDir::Hidden is given, so a hidden
    // leftover would show up here too.
    QCOMPARE(names, QStringList{QStringLiteral("com.brenhold.veltrane.plist")});
}

void TestPOSIXSchedulingFileStore::refusesAStaleExpectation()
{
    AgentHome agent;
    QVERIFY(agent.makeLaunchAgents());
    const auto store = agent.store();
    const SchedulingFileSnapshot first = store.atomicWrite("first", agent.plist(), SchedulingFileSnapshot::noFile());
    // The caller expects no file, but one is there.
    QCOMPARE(failureOf([&] { store.atomicWrite("again", agent.plist(), SchedulingFileSnapshot::noFile()); }),
             Kind::unexpectedExistingPlist);
    // The identity is right and only the bytes differ, so this shows that a matching identity
    // alone is not enough: both halves of the expectation have to match.
    const SchedulingFileSnapshot stale{QByteArray("other bytes"), first.identity};
    QCOMPARE(failureOf([&] { store.atomicWrite("again", agent.plist(), stale); }), Kind::unexpectedExistingPlist);
    // Comparing the whole snapshot shows that neither refused write changed the bytes or replaced
    // the file.
    QCOMPARE(store.snapshot(agent.plist()), first);
    QCOMPARE(temporaryEntries(agent.home()), QStringList());
}

void TestPOSIXSchedulingFileStore::targetReplacedAfterValidationIsPutBack()
{
    AgentHome agent;
    QVERIFY(agent.makeLaunchAgents());
    const SchedulingFileSnapshot ours =
        agent.store().atomicWrite("ours", agent.plist(), SchedulingFileSnapshot::noFile());
    const QString foreign = agent.launchAgents() + QStringLiteral("/foreign");
    POSIXSchedulingFileStore::Hooks hooks;
    // Runs once the store has matched the target against the expectation, so that check can no
    // longer notice the change. The rename puts another inode under the plist's name. A failing
    // QVERIFY in a hook marks the test as failed but returns only from the lambda, so the store's
    // operation carries on.
    hooks.afterAtomicCommitValidation = [&] {
        QVERIFY(writeFile(foreign, "foreign"));
        QVERIFY(::rename(QFile::encodeName(foreign).constData(), QFile::encodeName(agent.plist()).constData()) == 0);
    };
    const auto store = agent.store(hooks);
    QCOMPARE(failureOf([&] { store.atomicWrite("new", agent.plist(), ours); }), Kind::unexpectedExistingPlist);
    // The other process's file must be back under its name, holding neither the old bytes nor the
    // new ones.
    QCOMPARE(readFile(agent.plist()), QByteArray("foreign"));
    QVERIFY(identityOf(agent.plist()) != *ours.identity);
    QCOMPARE(temporaryEntries(agent.home()), QStringList());
}

void TestPOSIXSchedulingFileStore::targetCreatedAfterValidationIsKept()
{
    AgentHome agent;
    QVERIFY(agent.makeLaunchAgents());
    POSIXSchedulingFileStore::Hooks hooks;
    // The plist was absent when checked and appears just before the commit. A plain rename over
    // the name would destroy it, so the store has to commit in a way that notices an existing
    // target.
    hooks.afterAtomicCommitValidation = [&] { QVERIFY(writeFile(agent.plist(), "foreign")); };
    const auto store = agent.store(hooks);
    QCOMPARE(failureOf([&] { store.atomicWrite("new", agent.plist(), SchedulingFileSnapshot::noFile()); }),
             Kind::unexpectedExistingPlist);
    QCOMPARE(readFile(agent.plist()), QByteArray("foreign"));
    QCOMPARE(temporaryEntries(agent.home()), QStringList());
}

void TestPOSIXSchedulingFileStore::refusesHalfSnapshotsAndOversizedData()
{
    AgentHome agent;
    QVERIFY(agent.makeLaunchAgents());
    const auto store = agent.store();
    // A snapshot carries bytes and identity together, or neither. One with bytes but no identity
    // is refused even though no plist exists here.
    const SchedulingFileSnapshot bytesOnly{QByteArray("x"), std::nullopt};
    QCOMPARE(failureOf([&] { store.atomicWrite("new", agent.plist(), bytesOnly); }), Kind::unsafeFilesystem);
    QCOMPARE(failureOf([&] {
                 store.atomicWrite(QByteArray(SchedulingFileSnapshot::maximumBytes + 1, 'x'), agent.plist(),
                                   SchedulingFileSnapshot::noFile());
             }),
             Kind::unsafeFilesystem);
    // Removal needs a snapshot of an actual file. Passing the no-file value is an error of its own
    // kind, not a removal that quietly does nothing.
    QCOMPARE(failureOf([&] { store.removeManagedFile(agent.plist(), SchedulingFileSnapshot::noFile()); }),
             Kind::invalidConfiguration);
    // Exactly the limit is fine.
    const QByteArray largest(SchedulingFileSnapshot::maximumBytes, 'y');
    // Expecting no file succeeds here, which also shows that the refused calls above created none.
    QCOMPARE(store.atomicWrite(largest, agent.plist(), SchedulingFileSnapshot::noFile()).data, largest);
    QCOMPARE(store.snapshot(agent.plist()).data, largest);
    QCOMPARE(temporaryEntries(agent.home()), QStringList());
}

void TestPOSIXSchedulingFileStore::failingCommitHookLeavesNothingBehind()
{
    AgentHome agent;
    QVERIFY(agent.makeLaunchAgents());
    POSIXSchedulingFileStore::Hooks hooks;
    // An error thrown before the commit reaches the caller with its kind unchanged, and the
    // prepared data must be cleared away on the way out.
    hooks.beforeAtomicCommit = [] { throw SchedulingServiceError::commandFailed(QStringLiteral("stop")); };
    const auto store = agent.store(hooks);
    QCOMPARE(failureOf([&] { store.atomicWrite("new", agent.plist(), SchedulingFileSnapshot::noFile()); }),
             Kind::commandFailed);
    QVERIFY(!QFileInfo::exists(agent.plist()));
    QCOMPARE(temporaryEntries(agent.home()), QStringList());
}

void TestPOSIXSchedulingFileStore::failureAfterTheCommitKeepsTheNewFile()
{
    AgentHome agent;
    QVERIFY(agent.makeLaunchAgents());
    POSIXSchedulingFileStore::Hooks hooks;
    // At this point the new file already has its final name. The error still reaches the caller,
    // but the write is not undone, so an error from atomicWrite does not prove that the old state
    // is still there.
    hooks.afterAtomicCommit = [] { throw SchedulingServiceError::verificationFailed(); };
    const auto store = agent.store(hooks);
    QCOMPARE(failureOf([&] { store.atomicWrite("new", agent.plist(), SchedulingFileSnapshot::noFile()); }),
             Kind::verificationFailed);
    QCOMPARE(readFile(agent.plist()), QByteArray("new"));
    QCOMPARE(temporaryEntries(agent.home()), QStringList());
}

// Another process creates the folder or the lock file between the check and the creation.
void TestPOSIXSchedulingFileStore::objectsMadeByAnotherProcessMeanwhile()
{
    AgentHome agent;
    POSIXSchedulingFileStore::Hooks hooks;
    QStringList created;
    // Called with the bare name of each folder about to be created. Library is left for the store
    // to make; LaunchAgents is made here first, so the store's own attempt finds it present.
    hooks.beforeDirectoryCreate = [&](const QString& name) {
        created.append(name);
        if (name == QLatin1String("LaunchAgents"))
            QVERIFY(::mkdir(QFile::encodeName(agent.launchAgents()).constData(), 0700) == 0);
    };
    std::optional<SchedulingFileIdentity> theirLock;
    // writeFile leaves the planted lock file at 0600, the mode that the store gives its own, so it
    // is acceptable as it stands.
    hooks.beforeInitialLockOpen = [&] {
        QVERIFY(writeFile(agent.lock(), QByteArray()));
        theirLock = identityOf(agent.lock());
    };
    const auto store = agent.store(hooks);
    // Not made by this call, so no identity to remove it by later.
    QCOMPARE(store.ensureDirectory(agent.launchAgents(), 0700, false), std::nullopt);
    // The hook sees the folders from the outside in, one call for each missing level.
    QCOMPARE(created, (QStringList{"Library", "LaunchAgents"}));
    bool ran = false;
    store.withTransactionLock(agent.lock(), 1, [&] { ran = true; });
    QVERIFY(ran);
    // The store has to lock the other process's file and not replace it: two processes exclude
    // each other only when they lock the same inode.
    QCOMPARE(identityOf(agent.lock()), theirLock);
}

void TestPOSIXSchedulingFileStore::removesAManagedFile()
{
    AgentHome agent;
    QVERIFY(agent.makeLaunchAgents());
    const auto store = agent.store();
    const SchedulingFileSnapshot written = store.atomicWrite("ours", agent.plist(), SchedulingFileSnapshot::noFile());
    // The snapshot returned by the write is the expectation for the removal, so the file goes only
    // if it is still the one written.
    store.removeManagedFile(agent.plist(), written);
    QCOMPARE(store.snapshot(agent.plist()), SchedulingFileSnapshot::noFile());
    QCOMPARE(temporaryEntries(agent.home()), QStringList());
}

void TestPOSIXSchedulingFileStore::fileSwappedInDuringRemovalStays_data()
{
    // Chooses which of the two hooks swaps the foreign file in.
    QTest::addColumn<bool>("atIdentityBoundStep");
    QTest::newRow("between the two checks") << false;
    QTest::newRow("after the move aside") << true;
}

void TestPOSIXSchedulingFileStore::fileSwappedInDuringRemovalStays()
{
    QFETCH(bool, atIdentityBoundStep);
    AgentHome agent;
    QVERIFY(agent.makeLaunchAgents());
    const SchedulingFileSnapshot written =
        agent.store().atomicWrite("ours", agent.plist(), SchedulingFileSnapshot::noFile());
    const QString foreign = agent.launchAgents() + QStringLiteral("/foreign");
    // Made ahead of the removal so that its identity is known. A rename keeps the inode, so
    // finding this identity under the plist's name at the end means the very same file survived,
    // not a copy of its bytes.
    QVERIFY(writeFile(foreign, "foreign"));
    const SchedulingFileIdentity foreignIdentity = identityOf(foreign);
    POSIXSchedulingFileStore::Hooks hooks;
    // Takes a name inside LaunchAgents, because at the later step the store passes in the name it
    // is working on, and the foreign file has to land exactly there.
    const auto swapIn = [&](const QString& name) {
        const QByteArray target = QFile::encodeName(agent.launchAgents() + QLatin1Char('/') + name);
        QVERIFY(::rename(QFile::encodeName(foreign).constData(), target.constData()) == 0);
    };
    // Only one hook is set in each row: the foreign file can be moved just once, and a second
    // rename would find it gone.
    if (atIdentityBoundStep)
        hooks.beforeIdentityBoundRemoval = [&](const QString& name) { swapIn(name); };
    else
        hooks.beforeManagedRemoval = [&] { swapIn(QStringLiteral("com.brenhold.veltrane.plist")); };
    const auto store = agent.store(hooks);
    QCOMPARE(failureOf([&] { store.removeManagedFile(agent.plist(), written); }), Kind::unexpectedExistingPlist);
    // In both rows the foreign file must end up under the plist's own name, even when it was
    // swapped in under another name.
    QCOMPARE(readFile(agent.plist()), QByteArray("foreign"));
    QCOMPARE(identityOf(agent.plist()), foreignIdentity);
    QCOMPARE(temporaryEntries(agent.home()), QStringList());
}

void TestPOSIXSchedulingFileStore::removeDirectoryKeepsAFolderThatGainedContent()
{
    AgentHome agent;
    const auto store = agent.store();
    const auto created = store.ensureDirectory(agent.logs(), 0700, true);
    QVERIFY(created.has_value());
    QVERIFY(writeFile(agent.logs() + QStringLiteral("/someone-elses.log"), "x"));
    // A folder that is no longer empty gives false and no error, and it must still be the same
    // folder under the same name afterwards.
    QCOMPARE(store.removeDirectory(agent.logs(), *created), false);
    QCOMPARE(identityOf(agent.logs()), *created);
    QVERIFY(QFileInfo::exists(agent.logs() + QStringLiteral("/someone-elses.log")));
    QCOMPARE(temporaryEntries(agent.home()), QStringList());

    QVERIFY(QFile::remove(agent.logs() + QStringLiteral("/someone-elses.log")));
    // The inode is off by one, so the identity does not match. That raises an error, unlike the
    // false given for content.
    QCOMPARE(failureOf([&] { store.removeDirectory(agent.logs(), {created->device, created->inode + 1}); }),
             Kind::unsafeFilesystem);
    // Only an empty folder with the right identity is removed, and only then is the result true.
    QCOMPARE(store.removeDirectory(agent.logs(), *created), true);
    QVERIFY(!QFileInfo::exists(agent.logs()));
    // Its parent gone too: nothing to remove.
    QCOMPARE(store.removeDirectory(agent.home() + QStringLiteral("/Missing/Folder"), *created), false);
}

void TestPOSIXSchedulingFileStore::logFiles()
{
    AgentHome agent;
    const auto store = agent.store();
    QVERIFY(store.ensureDirectory(agent.logs(), 0700, true));
    const QString log = agent.logs() + QStringLiteral("/launch-agent.stdout.log");
    // With umask 0 the mode asked for at creation arrives unchanged, so a file requested as 0666
    // would show 0666. The 0600 read back therefore comes from the store.
    const mode_t previous = ::umask(0);
    const auto created = store.ensureLogFile(log);
    ::umask(previous);
    QVERIFY(created.has_value());
    QCOMPARE(*created, identityOf(log));
    QCOMPARE(modeOf(log), mode_t(0600));
    // The log exists now, so there is no identity to return. A caller can tell by this which logs
    // it made and may remove.
    QCOMPARE(store.ensureLogFile(log), std::nullopt);

    // Someone else's identity is refused; the right one removes the file.
    QCOMPARE(failureOf([&] { store.removeLogFile(log, {created->device, created->inode + 1}); }),
             Kind::unsafeFilesystem);
    store.removeLogFile(log, *created);
    QVERIFY(!QFileInfo::exists(log));

    // An existing log with a wider mode, or a second link, is refused and left alone.
    QVERIFY(writeFile(log, "kept", 0644));
    // 0644 lets others only read, and is refused all the same.
    QCOMPARE(failureOf([&] { store.ensureLogFile(log); }), Kind::unsafeFilesystem);
    QCOMPARE(readFile(log), QByteArray("kept"));
    // Back to 0600, so that the second link is the only thing left to refuse.
    QVERIFY(::chmod(QFile::encodeName(log).constData(), 0600) == 0);
    QVERIFY(::link(QFile::encodeName(log).constData(), QFile::encodeName(log + ".2").constData()) == 0);
    QCOMPARE(failureOf([&] { store.ensureLogFile(log); }), Kind::unsafeFilesystem);
    QCOMPARE(temporaryEntries(agent.home()), QStringList());
}

void TestPOSIXSchedulingFileStore::logFileHookFailureRemovesTheNewFile()
{
    AgentHome agent;
    POSIXSchedulingFileStore::Hooks hooks;
    // Thrown once the new log has been opened. Unlike a failure after an atomic commit, this one
    // is undone: the file just created is removed again.
    hooks.afterLogFileOpen = [] { throw SchedulingServiceError::verificationFailed(); };
    const auto store = agent.store(hooks);
    QVERIFY(store.ensureDirectory(agent.logs(), 0700, true));
    const QString log = agent.logs() + QStringLiteral("/launch-agent.stderr.log");
    QCOMPARE(failureOf([&] { store.ensureLogFile(log); }), Kind::verificationFailed);
    QVERIFY(!QFileInfo::exists(log));
    QCOMPARE(temporaryEntries(agent.home()), QStringList());
}

namespace {

// A child process that holds the lock of `path` with lockf until a byte arrives on its
// pipe. Record locks never conflict within one process, so the holder must be another.
class LockHolder
{
public:
    // Returns only after the child has reported whether it holds the lock, so a test can rely on
    // isLocked straight away. The ready pipe carries that report to the parent, and m_release
    // carries the signal to let go to the child. If a pipe cannot be made, m_locked stays false.
    explicit LockHolder(const QString& path)
    {
        int ready[2];
        if (::pipe(m_release) != 0 || ::pipe(ready) != 0)
            return;
        // Encoded before the fork, so that the child has little more to do than make system calls.
        const QByteArray file = QFile::encodeName(path);
        m_child = ::fork();
        if (m_child == 0) {
            ::close(m_release[1]);
            ::close(ready[0]);
            // lockf needs a descriptor open for writing. There is no O_CREAT, so the lock file
            // must already exist; the tests run withTransactionLock once beforehand for that.
            const int fd = ::open(file.constData(), O_RDWR);
            // F_LOCK waits until the lock is free. A length of 0 covers everything from the
            // current offset onwards, including bytes beyond the end, so it works on an empty
            // file.
            const char state = fd >= 0 && ::lockf(fd, F_LOCK, 0) == 0 ? 'L' : 'E';
            (void)!::write(ready[1], &state, 1);
            // The child waits here while holding the lock. The read also ends when the parent's
            // end of the pipe closes, so the child does not outlive the parent for long. Leaving
            // with _exit drops the lock and skips the destructors and exit handlers copied from
            // the parent.
            char byte = 0;
            (void)!::read(m_release[0], &byte, 1);
            ::_exit(0);
        }
        ::close(m_release[0]);
        ::close(ready[1]);
        char state = 0;
        // The parent has closed its own writing end, so if the child dies before reporting, the
        // read returns 0 instead of waiting, and the lock counts as not held.
        m_locked = ::read(ready[0], &state, 1) == 1 && state == 'L';
        ::close(ready[0]);
    }
    ~LockHolder()
    {
        // The child must be told to stop before it is waited for, otherwise waitpid would block on
        // a child that is itself waiting.
        release();
        if (m_child > 0)
            ::waitpid(m_child, nullptr, 0);
    }
    bool isLocked() const { return m_locked; }
    // Can be called more than once: the descriptor is set to -1 after the first time, so the
    // destructor does nothing further when a test has already released the lock.
    void release()
    {
        if (m_release[1] >= 0) {
            const char byte = 'x';
            (void)!::write(m_release[1], &byte, 1);
            ::close(m_release[1]);
            m_release[1] = -1;
        }
    }

private:
    pid_t m_child = -1;
    int m_release[2] = {-1, -1};
    bool m_locked = false;
};

} // namespace

void TestPOSIXSchedulingFileStore::heldLockTimesOut()
{
    AgentHome agent;
    QVERIFY(agent.makeLaunchAgents());
    const auto store = agent.store();
    // Creates the lock file, which the holder opens but does not create, and lets the lock go
    // again.
    store.withTransactionLock(agent.lock(), 1, [] {});
    LockHolder holder(agent.lock());
    QVERIFY(holder.isLocked());
    bool ran = false;
    // The timeout is reported as an error, and the body must not run without the lock.
    QCOMPARE(failureOf([&] { store.withTransactionLock(agent.lock(), 0.2, [&] { ran = true; }); }),
             Kind::transactionLockTimedOut);
    QVERIFY(!ran);
}

void TestPOSIXSchedulingFileStore::releasedLockIsTaken()
{
    AgentHome agent;
    QVERIFY(agent.makeLaunchAgents());
    const auto store = agent.store();
    store.withTransactionLock(agent.lock(), 1, [] {});
    LockHolder holder(agent.lock());
    QVERIFY(holder.isLocked());
    // With the interval at 10 ms, a release after 100 ms comes about ten intervals into the wait.
    QCOMPARE(POSIXSchedulingFileStore::lockRetryInterval, std::chrono::milliseconds(10));
    // The holder lets go while the store is already waiting for it.
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        holder.release();
    });
    bool ran = false;
    // The outcome is kept and compared only after the join. A failing QCOMPARE returns from the
    // test at once, and destroying a thread that is still joinable ends the program.
    const auto failure = failureOf([&] { store.withTransactionLock(agent.lock(), 30, [&] { ran = true; }); });
    releaser.join();
    QCOMPARE(failure, std::nullopt);
    QVERIFY(ran);
}

void TestPOSIXSchedulingFileStore::lockPassesTheBodysErrorAndReleases()
{
    AgentHome agent;
    QVERIFY(agent.makeLaunchAgents());
    const auto store = agent.store();
    QCOMPARE(failureOf([&] {
                 store.withTransactionLock(agent.lock(), 1, [] { throw SchedulingServiceError::rollbackFailed(); });
             }),
             Kind::rollbackFailed);
    // Released: another process can take it at once.
    LockHolder holder(agent.lock());
    // If the store still held the lock, the child would wait inside lockf and the holder's
    // constructor would not return.
    QVERIFY(holder.isLocked());
    holder.release();

    // A lock file that is not ours to trust is refused.
    QVERIFY(::chmod(QFile::encodeName(agent.lock()).constData(), 0644) == 0);
    QCOMPARE(failureOf([&] { store.withTransactionLock(agent.lock(), 1, [] {}); }), Kind::unsafeFilesystem);
    QVERIFY(QFile::remove(agent.lock()));
    // No plist is written in this test, so the link points at nothing. The store must refuse it
    // rather than create a lock file at the other end.
    QVERIFY(QFile::link(agent.plist(), agent.lock()));
    QCOMPARE(failureOf([&] { store.withTransactionLock(agent.lock(), 1, [] {}); }), Kind::unsafeFilesystem);
}

namespace {

// A folder for executables inside the build tree (not below /tmp, whose mode is 1777).
QString executableFolderTemplate()
{
    // Call this only while the application object exists, since applicationDirPath depends on it.
    // QTemporaryDir replaces the X characters with a unique ending.
    return QCoreApplication::applicationDirPath() + QStringLiteral("/agent-executables-XXXXXX");
}

} // namespace

void TestPOSIXSchedulingFileStore::validateExecutable_data()
{
    QTest::addColumn<QString>("setup");
    // Uses the form that failureOf returns, so the two compare directly; an empty value means that
    // the executable is accepted.
    QTest::addColumn<std::optional<Kind>>("expected");
    QTest::newRow("0755 binary") << "plain" << std::optional<Kind>();
    QTest::newRow("group-writable") << "groupWritable" << std::optional(Kind::unsafeFilesystem);
    QTest::newRow("two links") << "twoLinks" << std::optional(Kind::unsafeFilesystem);
    QTest::newRow("no execute bit") << "notExecutable" << std::optional(Kind::unsafeFilesystem);
    QTest::newRow("reached through a link") << "linkedFolder" << std::optional(Kind::unsafeFilesystem);
    QTest::newRow("a link itself") << "linkedFile" << std::optional(Kind::unsafeFilesystem);
    QTest::newRow("group-writable folder") << "groupWritableFolder" << std::optional(Kind::unsafeFilesystem);
    QTest::newRow("named-user write entry on the folder") << "folderEntry" << std::optional(Kind::unsafeFilesystem);
    // Has its own kind because the spelling of the path is refused, not what it leads to.
    QTest::newRow("a step back") << "dotDot" << std::optional(Kind::invalidConfiguration);
    QTest::newRow("a folder") << "folder" << std::optional(Kind::unsafeFilesystem);
}

void TestPOSIXSchedulingFileStore::validateExecutable()
{
    QFETCH(QString, setup);
    QFETCH(std::optional<Kind>, expected);
    QTemporaryDir folder(executableFolderTemplate());
    QVERIFY(folder.isValid());
    // QTemporaryDir creates its folder as 0700; 0755 is an ordinary program folder that nobody but
    // the owner can write to.
    QVERIFY(::chmod(QFile::encodeName(folder.path()).constData(), 0755) == 0);
    const QString program = folder.path() + QStringLiteral("/Veltrane");
    QVERIFY(writeFile(program, "#!/bin/sh\n", 0755));
    const POSIXSchedulingFileStore store(folder.path(), ::getuid());
    // Tries the untouched program first. Should that fail, the cause lies in the folders above,
    // and every row expecting unsafeFilesystem would then pass for the wrong reason, so the row is
    // skipped.
    if (const auto failure = failureOf([&] { store.validateExecutable(program); }))
        QSKIP("A folder above the build tree fails the executable checks (owner, group or other write, "
              "or an access-control entry), so no executable in it can pass.");

    QString path = program;
    if (setup == QLatin1String("groupWritable")) {
        QVERIFY(::chmod(QFile::encodeName(program).constData(), 0775) == 0);
    } else if (setup == QLatin1String("twoLinks")) {
        QVERIFY(::link(QFile::encodeName(program).constData(), QFile::encodeName(program + "2").constData()) == 0);
    } else if (setup == QLatin1String("notExecutable")) {
        // Owned by this user (root here) with neither execute bit.
        QVERIFY(::chmod(QFile::encodeName(program).constData(), 0644) == 0);
    } else if (setup == QLatin1String("linkedFolder")) {
        // The link sits inside the folder and points back at it, so the path reaches the same
        // valid program and differs only in passing through a link.
        QVERIFY(QFile::link(folder.path(), folder.path() + QStringLiteral("/via")));
        path = folder.path() + QStringLiteral("/via/Veltrane");
    } else if (setup == QLatin1String("linkedFile")) {
        QVERIFY(QFile::link(program, folder.path() + QStringLiteral("/Linked")));
        path = folder.path() + QStringLiteral("/Linked");
    } else if (setup == QLatin1String("groupWritableFolder")) {
        QVERIFY(::chmod(QFile::encodeName(folder.path()).constData(), 0775) == 0);
    } else if (setup == QLatin1String("folderEntry")) {
        // Here the mask is not lowered afterwards. setfacl widens it to rwx to cover the entry, so
        // the folder's mode reads 0775 as well.
        QVERIFY(run(QStringLiteral("setfacl"), {QStringLiteral("-m"), QStringLiteral("u:65534:rwx"), folder.path()}));
    } else if (setup == QLatin1String("dotDot")) {
        // Steps out of the folder and straight back in, so it names the same valid program.
        path =
            folder.path() + QStringLiteral("/../") + QFileInfo(folder.path()).fileName() + QStringLiteral("/Veltrane");
    } else if (setup == QLatin1String("folder")) {
        // A folder with mode 0755 has its execute bits set, so its type is what must refuse it.
        path = folder.path();
    }
    QCOMPARE(failureOf([&] { store.validateExecutable(path); }), expected);
}

// Running as root merges "root" and "the user"; here the owner is someone else, so a
// root-owned object in the user's tree is foreign and the execute rules split.
void TestPOSIXSchedulingFileStore::ownershipChecksForAnUnprivilegedUser()
{
    if (::getuid() != 0)
        QSKIP("Handing a tree to user 65534 needs root.");
    AgentHome agent;
    QVERIFY(agent.makeLaunchAgents());
    QVERIFY(writeFile(agent.plist(), "<plist/>"));
    // Each level from the home down to the plist changes hands, so later refusals come only from
    // what is changed below.
    for (const QString& path :
         {agent.home(), agent.home() + QStringLiteral("/Library"), agent.launchAgents(), agent.plist()})
        QVERIFY(::chown(QFile::encodeName(path).constData(), nobody, nobody) == 0);
    // The expected owner is separate from the user running the process: this store judges files
    // for user 65534 while the test itself stays root.
    const auto store = agent.store({}, nobody);
    QCOMPARE(store.snapshot(agent.plist()).data, QByteArray("<plist/>"));
    // Writing as that user: the new file is theirs, and reads back.
    const pid_t child = ::fork();
    if (child == 0) {
        // The group has to be dropped first, since after setuid the process may no longer change
        // it.
        if (::setgid(nobody) != 0 || ::setuid(nobody) != 0)
            ::_exit(2);
        // Nothing may escape from the child, or it would go on running the remaining tests as a
        // second process. The exit codes tell the parent what went wrong: 2 for dropping
        // privileges, 3 for a snapshot that differs from the one written, 4 for any exception.
        try {
            const SchedulingFileSnapshot written =
                store.atomicWrite("new", agent.plist(), store.snapshot(agent.plist()));
            ::_exit(store.snapshot(agent.plist()) == written ? 0 : 3);
        } catch (...) {
            ::_exit(4);
        }
    }
    int status = -1;
    QCOMPARE(::waitpid(child, &status, 0), child);
    // A child killed by a signal has no exit code, so this is checked before the code is read.
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
    QCOMPARE(readFile(agent.plist()), QByteArray("new"));
    // Written by this (root) process, the new file would be someone else's to that user:
    // refused, and since the store cannot remove by identity a file it does not accept as
    // the user's, it says so (rollbackFailed) instead of deleting it blindly.
    QCOMPARE(failureOf([&] { store.atomicWrite("again", agent.plist(), store.snapshot(agent.plist())); }),
             Kind::rollbackFailed);
    QCOMPARE(readFile(agent.plist()), QByteArray("new"));
    // Unlike in the other tests, a leftover is expected after rollbackFailed, so it is cleared by
    // hand before the next checks.
    for (const QString& entry : temporaryEntries(agent.home()))
        QVERIFY(QFile::remove(entry));

    // A root-owned plist or folder is someone else's now.
    QVERIFY(::chown(QFile::encodeName(agent.plist()).constData(), 0, 0) == 0);
    QCOMPARE(failureOf([&] { store.snapshot(agent.plist()); }), Kind::unsafeFilesystem);
    // The plist goes back to its user, so that in the next check only the folder has the wrong
    // owner.
    QVERIFY(::chown(QFile::encodeName(agent.plist()).constData(), nobody, nobody) == 0);
    QVERIFY(::chown(QFile::encodeName(agent.launchAgents()).constData(), 0, 0) == 0);
    QCOMPARE(failureOf([&] { store.snapshot(agent.plist()); }), Kind::unsafeFilesystem);

    // Executables: the user's own needs u+x, root's needs o+x.
    QTemporaryDir folder(executableFolderTemplate());
    QVERIFY(folder.isValid());
    QVERIFY(::chmod(QFile::encodeName(folder.path()).constData(), 0755) == 0);
    QVERIFY(::chown(QFile::encodeName(folder.path()).constData(), nobody, nobody) == 0);
    const QString program = folder.path() + QStringLiteral("/Veltrane");
    QVERIFY(writeFile(program, "#!/bin/sh\n", 0700));
    QVERIFY(::chown(QFile::encodeName(program).constData(), nobody, nobody) == 0);
    if (failureOf([&] { store.validateExecutable(program); }))
        QSKIP("A folder above the build tree fails the executable checks.");
    // 0601 lets others execute but not the owner. The file belongs to user 65534, for whom the
    // owner bits count, so it is refused.
    QVERIFY(::chmod(QFile::encodeName(program).constData(), 0601) == 0);
    QCOMPARE(failureOf([&] { store.validateExecutable(program); }), Kind::unsafeFilesystem);
    // Now the program belongs to root, so user 65534 is judged by the bits for others: 0755 grants
    // them execute, while 0750 below does not.
    QVERIFY(::chown(QFile::encodeName(program).constData(), 0, 0) == 0);
    QVERIFY(::chmod(QFile::encodeName(program).constData(), 0755) == 0);
    QCOMPARE(failureOf([&] { store.validateExecutable(program); }), std::nullopt);
    QVERIFY(::chmod(QFile::encodeName(program).constData(), 0750) == 0);
    QCOMPARE(failureOf([&] { store.validateExecutable(program); }), Kind::unsafeFilesystem);
    // Someone else's file.
    QVERIFY(::chown(QFile::encodeName(program).constData(), 1234, 1234) == 0);
    // 0755 would satisfy either rule, so only the owner, who is neither root nor the user, is left
    // to refuse.
    QVERIFY(::chmod(QFile::encodeName(program).constData(), 0755) == 0);
    QCOMPARE(failureOf([&] { store.validateExecutable(program); }), Kind::unsafeFilesystem);
    QVERIFY(::chown(QFile::encodeName(folder.path()).constData(), 0, 0) == 0);
}

// The test class is declared in this source file, so its generated meta-object code is included
// after it; Qt Test finds the slots through that code.
VELTRANE_GUILESS_TEST_MAIN(TestPOSIXSchedulingFileStore)
#include "tst_posixschedulingfilestore.moc"

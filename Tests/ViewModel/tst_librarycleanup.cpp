// The application model deleting library files, clearing superseded builds and checking a
// download's destination: real files under a temporary home (its Trash included), the
// recording library upkeep of the harness and injected destination reports.

#include "Model/LockedByteCountFormatter.h"
#include "Support/Fixtures/TaskOutcome.h"
#include "Support/Fixtures/TemporaryHome.h"
#include "Support/L10n/L10n.h"
#include "Support/TestProgram/TestMain.h"
#include "Transfers/TransferSummary.h"
#include "ViewModelHarness.h"

#include <QDir>
#include <QFile>

#include <cstdio>

namespace {

// The LL factor makes the product 64-bit from the first step, so multiples such as 12 * GB
// (12,000,000,000) do not overflow a 32-bit int.
constexpr qint64 GB = 1000LL * 1000 * 1000;
const QString deviceId = QStringLiteral("iPhone15,2");

// Expected messages go through the shared formatter instead of spelling out sizes, so the
// assertions hold whatever unit and precision it picks.
QString bytes(qint64 count)
{
    return FirmwareStorage::byteCountFormatter().string(count);
}

// Only the version varies: "17.1" gives iPhone15,2_17.1_21X00_Restore.ipsw. Library files and the
// catalogue entries of build() take their names from here, so the two stay in step; the build
// number is the same for all of them.
QString fileNameFor(const QString& version)
{
    return QStringLiteral("iPhone15,2_%1_21X00_Restore.ipsw").arg(version);
}

// WriteOnly truncates, so an existing file is replaced rather than appended to. A short write
// counts as failure, and the file closes when the local QFile goes out of scope.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A file that cannot be opened reads as empty, the same as an empty file. The callers compare with
// non-empty content, so a missing file still fails their check.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Each test sets the preferences in the harness, calls makeModel(), fills the model with records
// and tasks, and then triggers a removal or a destination check. Outcomes are read from four
// places: the activity log, the model's lists, the recorded library calls and the disk. Removals
// finish asynchronously, so tests wait for the log entry first and assert the rest afterwards. The
// members below are shared with the callbacks installed by makeModel() and are reset before each
// test.
class TestLibraryCleanup : public QObject
{
    Q_OBJECT

private:
    // Declared before the harness, so it would also be destroyed after it: the model must not
    // outlive the directories it works in.
    std::unique_ptr<TemporaryHome> m_home;
    std::unique_ptr<ViewModelHarness> m_harness;
    // The reporter callback returns a copy of this at call time, so a test may fill it in after
    // makeModel().
    FirmwareDestinationReport m_report;
    // One entry per report request, in call order; an empty list therefore proves that no report
    // was asked for.
    QStringList m_reportedFolders;
    QStringList m_reportedScratch;
    // Looked up when the removal hook fires, so it can be assigned after the model exists. Empty
    // means the hook does nothing.
    std::function<void()> m_beforeRemoval;

    // Lies one level below the custom download directory that makeModel() configures, which is the
    // root "Firmware".
    QString folder() const { return m_home->filePath(QStringLiteral("Firmware/iPhone Software Updates")); }
    // Follows the freedesktop Trash layout, where the files themselves sit in Trash/files under
    // the data home.
    QString trashed(const QString& name) const { return m_home->dataHome() + QStringLiteral("/Trash/files/") + name; }

    // Wires a model to the harness and the temporary home. The harness owns the result, so the
    // reference is valid until cleanup() or another makeModel() call replaces the model.
    IPSWViewModel& makeModel()
    {
        IPSWViewModel::Dependencies dependencies = modelDependencies(std::make_shared<ScriptedStateStore>());
        dependencies.scheduler = m_harness->scheduler;
        // One recording object serves all four roles, so calls made through any of them land in
        // the same list and can be counted together.
        dependencies.downloads = m_harness->families;
        dependencies.library = m_harness->families;
        dependencies.plans = m_harness->families;
        dependencies.presentation = m_harness->families;
        FirmwareFolderEnvironment folders;
        // The path is copied into the closure when it is created, so the callback does not reach
        // back into the fixture.
        folders.customDownloadDirectory = [path = m_home->filePath(QStringLiteral("Firmware"))] {
            return std::optional<QString>(path);
        };
        folders.hasFullDiskAccess = [] { return false; };
        folders.home = [path = m_home->path()] { return path; };
        dependencies.firmwareFolders = folders;
        dependencies.transferFolder = m_home->filePath(QStringLiteral("Caches/Veltrane/Transfers"));
        // Records both paths before answering. The third argument is ignored, so the answer
        // depends on m_report alone.
        dependencies.destinationReporter = [this](const QString& destination, const QString& scratch,
                                                  std::optional<qint64>) {
            m_reportedFolders.append(destination);
            m_reportedScratch.append(scratch);
            return m_report;
        };
        // The check is needed because calling an empty std::function throws
        // std::bad_function_call.
        dependencies.beforeFirmwareRemoval = [this] {
            if (m_beforeRemoval)
                m_beforeRemoval();
        };
        // Has to come before the next statement, which moves the dependencies into the model.
        giveNoDownloader(dependencies);
        m_harness->model = std::make_unique<IPSWViewModel>(*m_harness->settings, std::move(dependencies));
        // mkpath also succeeds when the folder already exists. The folder must be real because one
        // test compares against its canonical path, and canonicalFilePath() is empty for a path
        // that does not exist.
        if (!QDir().mkpath(folder()))
            qFatal("cannot make the library folder");
        // Drops whatever was recorded during construction, so the tests count the calls of their
        // own actions.
        m_harness->families->calls.clear();
        return *m_harness->model;
    }

    // Never touches the disk: the name is cut from the path as text and the size is taken on
    // trust. That lets tests describe vanished files or paths such as /x/. The id equals the path,
    // which is why the tests pass file.id to file functions.
    LocalFirmwareRecord record(const QString& path, qint64 size) const
    {
        LocalFirmwareRecord result;
        result.id = path;
        result.fileName = QFileInfo(path).fileName();
        result.location = QUrl::fromLocalFile(path);
        result.deviceIdentifier = deviceId;
        result.fileSize = size;
        return result;
    }
    // A library file of the device named for `version`; `size` is what its record says.
    LocalFirmwareRecord libraryFile(const QString& version, qint64 size = 0, const QByteArray& content = "ipsw")
    {
        const QString path = QDir(folder()).filePath(fileNameFor(version));
        // qFatal instead of QVERIFY, because QVERIFY returns without a value on failure and cannot
        // be used in a function that returns one.
        if (!writeFile(path, content))
            qFatal("cannot write %s", qPrintable(path));
        // A size of 0 means "use the content length", so the content "17.1" yields a record of 4
        // bytes.
        return record(path, size > 0 ? size : content.size());
    }

    IPSWFirmware build(const QString& version, qint64 size = 6 * GB) const
    {
        IPSWFirmware firmware;
        firmware.identifier = deviceId;
        firmware.version = version;
        firmware.buildid = QStringLiteral("21X00");
        firmware.filename = fileNameFor(version);
        // The host matters: the test for a build that cannot be planned changes nothing but this
        // URL.
        firmware.url = QStringLiteral("https://updates.cdn-apple.com/2024/ios/") + fileNameFor(version);
        firmware.sha1 = QString(40, QLatin1Char('a'));
        firmware.filesize = size;
        return firmware;
    }

    // The attempt count and progress are deliberately not at their defaults, so a test can tell
    // which fields a reset clears (progress) and which it keeps (attempts).
    DeviceDownloadTask completedTask(const QString& id, const LocalFirmwareRecord& file) const
    {
        DeviceDownloadTask task = testTask(id, DownloadState::completed(file.location));
        task.attemptCount = 2;
        task.progressDetails = DownloadProgressDetails{1, 4, 4, 0};
        return task;
    }

    // Hands over one complete map, keyed by task id, so tasks set earlier are replaced rather than
    // merged.
    void setTasks(IPSWViewModel& model, const QList<DeviceDownloadTask>& tasks)
    {
        DownloadTaskMap map;
        for (const DeviceDownloadTask& task : tasks)
            map.insert(task.id, task);
        model.setDownloadTasks(map);
    }

private Q_SLOTS:
    // Localised strings come back as their key followed by the arguments, so the expected texts
    // below are keys and do not depend on the language.
    void initTestCase() { L10n::setKeyEchoMode(true); }
    // Runs before every test function and every data row, so each row gets a new home, new
    // settings and an empty report.
    void init()
    {
        m_home = std::make_unique<TemporaryHome>();
        QVERIFY(m_home->isValid());
        m_harness = std::make_unique<ViewModelHarness>();
        m_report = {};
        m_reportedFolders.clear();
        m_reportedScratch.clear();
        // A hook left over from an earlier test would hold references to that test's local
        // variables.
        m_beforeRemoval = nullptr;
    }
    void cleanup()
    {
        // The harness goes first because it owns the model, which works on files inside the home.
        m_harness.reset();
        m_home.reset();
    }

    // --- Deletion -----------------------------------------------------------------------

    void deletingAFileFailsTheCompletedTaskThatPointsToIt_data()
    {
        QTest::addColumn<DeleteMode>("mode");
        QTest::newRow("to the Trash") << DeleteMode::trash;
        QTest::newRow("permanently") << DeleteMode::permanent;
    }
    // Two files with one completed task each: deleting the first must reset its own task and leave
    // the other file's record and task alone.
    void deletingAFileFailsTheCompletedTaskThatPointsToIt()
    {
        QFETCH(DeleteMode, mode);
        m_harness->settings->setDeleteMode(mode);
        IPSWViewModel& model = makeModel();
        const LocalFirmwareRecord file = libraryFile(QStringLiteral("17.1"));
        const LocalFirmwareRecord other = libraryFile(QStringLiteral("17.0"));
        model.setDownloadedFirmware({file, other});
        setTasks(model, {completedTask(deviceId, file), completedTask(QStringLiteral("iPad1,1"), other)});

        // Cleared again because setting up the lists and tasks may record calls as well.
        m_harness->families->calls.clear();
        model.deleteLocalFirmware(file);
        // Runs the event loop until the entry appears or the wait times out. The assertions below
        // rely on the removal being over by then.
        QTRY_COMPARE(model.activityLog().size(), 1);

        const bool permanent = mode == DeleteMode::permanent;
        const ActivityLogEntry& entry = model.activityLog().first();
        QCOMPARE(entry.kind, ActivityLogKind::success);
        QCOMPARE(entry.deviceIdentifier, std::optional(deviceId));
        QCOMPARE(entry.title,
                 permanent ? QStringLiteral("activity.local_firmware_deleted_permanently.title")
                           : QStringLiteral("activity.local_firmware_deleted.title"));
        QCOMPARE(entry.message,
                 (permanent ? QStringLiteral("activity.local_firmware_deleted_permanently.message %1")
                            : QStringLiteral("activity.local_firmware_deleted.message %1"))
                     .arg(file.fileName));
        const DeviceDownloadTask task = model.downloadTasks().value(deviceId);
        // A removal the user asked for is no failure: the transfer is ready again and the
        // failed count does not see it.
        QCOMPARE(task.state, DownloadState::idle());
        QVERIFY(!task.lastErrorDescription);
        QVERIFY(!task.progressDetails);
        QCOMPARE(model.transferSummary().failedDownloadBadgeCount(), 0);
        QCOMPARE(task.attemptCount, 2);
        QVERIFY(model.downloadTasks().value(QStringLiteral("iPad1,1")).state.is(DownloadState::Kind::completed));
        QCOMPARE(model.downloadedFirmware(), QList<LocalFirmwareRecord>{other});
        // The exact count shows the deleted file was forgotten once; the prefix count on the next
        // line shows that no other file was.
        QCOMPARE(m_harness->families->count(QStringLiteral("forget ") + file.id), 1);
        QCOMPARE(m_harness->families->countPrefix(QStringLiteral("forget ")), 1);
        QCOMPARE(m_harness->families->count(QStringLiteral("rescan 350")), 1);
        QVERIFY(!QFileInfo::exists(file.id));
        // Both rows remove the original; finding the file in the Trash is what separates one mode
        // from the other.
        QCOMPARE(QFileInfo::exists(trashed(file.fileName)), !permanent);
    }

    // The record claims 5 GB but no file is ever written. The deletion still counts as a success,
    // the record goes, and the library total drops to 0.
    void aVanishedFileIsRemovedWithNoBytes()
    {
        IPSWViewModel& model = makeModel();
        const LocalFirmwareRecord gone = record(QDir(folder()).filePath(fileNameFor(QStringLiteral("16.0"))), 5 * GB);
        model.setDownloadedFirmware({gone});
        model.deleteLocalFirmware(gone);
        QTRY_COMPARE(model.activityLog().size(), 1);
        QCOMPARE(model.activityLog().first().kind, ActivityLogKind::success);
        QVERIFY(model.downloadedFirmware().isEmpty());
        QCOMPARE(model.libraryTotalBytes(), 0);
        QVERIFY(m_harness->families->calls.contains(QStringLiteral("rescan 350")));
    }

    void aFileOutsideTheFoldersLogsOneErrorAndNothingElse()
    {
        IPSWViewModel& model = makeModel();
        // Directly in the temporary home, beside the "Firmware" directory and not inside it.
        const QString path = m_home->filePath(fileNameFor(QStringLiteral("17.1")));
        QVERIFY(writeFile(path, "outside"));
        const LocalFirmwareRecord outside = record(path, 7);
        model.setDownloadedFirmware({outside});
        setTasks(model, {completedTask(deviceId, outside)});
        // Snapshot for the later comparison, which covers the whole map and so catches a change to
        // any task.
        const DownloadTaskMap tasks = model.downloadTasks();
        m_harness->families->calls.clear();

        model.deleteLocalFirmware(outside);
        QTRY_COMPARE(model.activityLog().size(), 1);
        const ActivityLogEntry& entry = model.activityLog().first();
        QCOMPARE(entry.kind, ActivityLogKind::error);
        QCOMPARE(entry.title, QStringLiteral("activity.local_firmware_delete_failed.title"));
        QVERIFY(!entry.message.isEmpty());
        QCOMPARE(model.downloadedFirmware(), QList<LocalFirmwareRecord>{outside});
        QCOMPARE(model.downloadTasks(), tasks);
        QVERIFY(m_harness->families->calls.isEmpty()); // no list, task or cache change, no rescan
        QCOMPARE(readFile(path), QByteArray("outside"));
    }

    // The hook replaces the file after it was checked and before it is removed. The path stays the
    // same but a different file is behind it, and that file must survive.
    void aPermanentDeleteOfAFileSwappedAfterItsCheckRefuses()
    {
        m_harness->settings->setDeleteMode(DeleteMode::permanent);
        IPSWViewModel& model = makeModel();
        const LocalFirmwareRecord file = libraryFile(QStringLiteral("17.1"), 0, "old");
        model.setDownloadedFirmware({file});
        // Captures local variables by reference, so the removal has to finish before this test
        // returns; the wait below sees to that.
        m_beforeRemoval = [&] {
            const QString fresh = QDir(folder()).filePath(QStringLiteral("fresh.tmp"));
            // POSIX rename() replaces an existing target in one step, whereas QFile::rename()
            // refuses to overwrite. "old" and "new" are both three bytes long, so the size alone
            // cannot give the swap away.
            if (!writeFile(fresh, "new")
                || ::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(file.id).constData()) != 0)
                qFatal("cannot swap the file");
        };
        model.deleteLocalFirmware(file);
        QTRY_COMPARE(model.activityLog().size(), 1);
        QCOMPARE(model.activityLog().first().kind, ActivityLogKind::error);
        QCOMPARE(model.activityLog().first().title,
                 QStringLiteral("activity.local_firmware_delete_permanently_failed.title"));
        QCOMPARE(readFile(file.id), QByteArray("new"));
        // A refused deletion must keep the record listed, since a file still exists at that path.
        QCOMPARE(model.downloadedFirmware(), QList<LocalFirmwareRecord>{file});
    }

    // --- Superseded builds after a download -----------------------------------------------

    void supersededBuildsGoAfterADownload_data()
    {
        QTest::addColumn<SupersededCleanupPolicy>("policy");
        QTest::newRow("off") << SupersededCleanupPolicy::off;
        QTest::newRow("to the Trash") << SupersededCleanupPolicy::trash;
        QTest::newRow("permanently") << SupersededCleanupPolicy::permanent;
    }
    // With a retention count of 1 the new 17.2 takes the only place, so 17.1 and 16.7 are both
    // superseded.
    void supersededBuildsGoAfterADownload()
    {
        QFETCH(SupersededCleanupPolicy, policy);
        m_harness->settings->setSupersededCleanup(policy);
        m_harness->settings->setFirmwareRetentionCount(1);
        IPSWViewModel& model = makeModel();
        const LocalFirmwareRecord newer = libraryFile(QStringLiteral("17.2"));
        // The contents differ in length on purpose: 4 bytes here and 5 for "16.7!" add up to the 9
        // bytes expected in the message.
        const LocalFirmwareRecord older = libraryFile(QStringLiteral("17.1"), 0, "17.1");
        const LocalFirmwareRecord oldest = libraryFile(QStringLiteral("16.7"), 0, "16.7!");
        model.setDownloadedFirmware({newer, older, oldest});
        setTasks(model, {completedTask(deviceId, newer), completedTask(QStringLiteral("older"), older)});

        model.removeSupersededFirmware(deviceId, build(QStringLiteral("17.2")), newer.location);
        if (policy == SupersededCleanupPolicy::off) {
            // There is no entry to wait for when the policy is off, so pending events are
            // processed once before checking that nothing happened.
            QCoreApplication::processEvents();
            QVERIFY(model.activityLog().isEmpty());
            QVERIFY(QFileInfo::exists(older.id) && QFileInfo::exists(oldest.id));
            return;
        }
        QTRY_COMPARE(model.activityLog().size(), 1);
        const bool permanent = policy == SupersededCleanupPolicy::permanent;
        const ActivityLogEntry& entry = model.activityLog().first();
        QCOMPARE(entry.kind, ActivityLogKind::success);
        QCOMPARE(entry.title,
                 permanent ? QStringLiteral("activity.superseded_firmware_deleted.title")
                           : QStringLiteral("activity.superseded_firmware_trashed.title"));
        // A single entry covers the whole cleanup, naming the files from newer to older followed
        // by their combined size.
        QCOMPARE(entry.message,
                 QStringLiteral("activity.superseded_firmware.message %1, %2 %3")
                     .arg(older.fileName, oldest.fileName, bytes(9)));
        QCOMPARE(model.downloadedFirmware(), QList<LocalFirmwareRecord>{newer});
        QVERIFY(QFileInfo::exists(newer.id));
        QVERIFY(!QFileInfo::exists(older.id) && !QFileInfo::exists(oldest.id));
        QCOMPARE(QFileInfo::exists(trashed(older.fileName)), !permanent);
        // The task of a removed build becomes ready again, while the one for the build just
        // downloaded stays completed.
        QCOMPARE(model.downloadTasks().value(QStringLiteral("older")).state, DownloadState::idle());
        QVERIFY(model.downloadTasks().value(deviceId).state.is(DownloadState::Kind::completed));
        QVERIFY(m_harness->families->calls.contains(QStringLiteral("rescan 350")));
    }

    // One removable file and one refused file in the same run: the refusal must not stop the other
    // removal. The retention count is not set here, so the test relies on the harness settings
    // keeping just the new build.
    void aFailedSupersededRemovalLogsEachFailureBelowTheSuccess()
    {
        m_harness->settings->setSupersededCleanup(SupersededCleanupPolicy::trash);
        IPSWViewModel& model = makeModel();
        const LocalFirmwareRecord newer = libraryFile(QStringLiteral("17.2"));
        const LocalFirmwareRecord older = libraryFile(QStringLiteral("17.1"));
        // Listed under the device but lying outside the managed folders: refused.
        const QString outsidePath = m_home->filePath(fileNameFor(QStringLiteral("16.0")));
        QVERIFY(writeFile(outsidePath, "x"));
        model.setDownloadedFirmware({newer, older, record(outsidePath, 1)});
        model.removeSupersededFirmware(deviceId, build(QStringLiteral("17.2")), newer.location);
        // Waits for both entries; stopping at the first could read the log before it is complete.
        QTRY_COMPARE(model.activityLog().size(), 2);
        QCOMPARE(model.activityLog().at(0).title, QStringLiteral("activity.superseded_firmware_trashed.title"));
        QCOMPARE(model.activityLog().at(1).kind, ActivityLogKind::error);
        QCOMPARE(model.activityLog().at(1).title, QStringLiteral("activity.superseded_firmware_failed.title"));
        QVERIFY(QFileInfo::exists(outsidePath));
    }

    // --- Storage preflight ---------------------------------------------------------------

    void theWarningNamesWhatTheCleanupCouldFree_data()
    {
        QTest::addColumn<SupersededCleanupPolicy>("policy");
        QTest::addColumn<bool>("reclaimable");
        QTest::newRow("off never") << SupersededCleanupPolicy::off << false;
        QTest::newRow("trash") << SupersededCleanupPolicy::trash << true;
        QTest::newRow("permanent") << SupersededCleanupPolicy::permanent << true;
    }
    // The records point to paths under /x/ that are never created, so the reclaimable amount has
    // to come from the recorded sizes: 5 GB + 5 GB = 10 GB.
    void theWarningNamesWhatTheCleanupCouldFree()
    {
        QFETCH(SupersededCleanupPolicy, policy);
        QFETCH(bool, reclaimable);
        m_harness->settings->setSupersededCleanup(policy);
        m_harness->settings->setFirmwareRetentionCount(1);
        IPSWViewModel& model = makeModel();
        model.setDownloadedFirmware({record(QStringLiteral("/x/") + fileNameFor(QStringLiteral("17.1")), 5 * GB),
                                     record(QStringLiteral("/x/") + fileNameFor(QStringLiteral("16.7")), 5 * GB)});
        // The two numbers reappear in this order in the message, 12 GB first and 10 GB second.
        m_report.destinationShortfall = FirmwareDestinationReport::Shortfall{12 * GB, 10 * GB};

        const DownloadDestinationCheck check =
            model.checkDownloadDestination(testDevice(deviceId), build(QStringLiteral("17.2")));
        // A shortfall alone is a warning: it is reported to the caller but does not refuse the
        // download.
        QVERIFY(!check.refusal);
        QVERIFY(check.reportedShortfall);
        // The canonical form is compared because a temporary directory may be reached through a
        // symbolic link.
        QCOMPARE(m_reportedFolders, QStringList{QFileInfo(folder()).canonicalFilePath()});
        // Transfers write straight into the destination: no scratch volume is asked about.
        QCOMPARE(m_reportedScratch, QStringList{QString()});
        // No waiting here: the check writes its entry before it returns.
        QCOMPARE(model.activityLog().size(), 1);
        const ActivityLogEntry& entry = model.activityLog().first();
        QCOMPARE(entry.kind, ActivityLogKind::warning);
        QCOMPARE(entry.deviceIdentifier, std::optional(deviceId));
        QCOMPARE(entry.title, QStringLiteral("activity.storage.insufficient.title"));
        QString message =
            QStringLiteral("activity.storage.insufficient.message %1 %2 activity.storage.staging_overhead")
                .arg(bytes(12 * GB), bytes(10 * GB));
        // The extra sentence appears only when the policy permits a cleanup; with the policy off,
        // the same two old builds go unmentioned.
        if (reclaimable)
            message += QStringLiteral(" activity.storage.reclaimable.message %1").arg(bytes(10 * GB));
        QCOMPARE(entry.message, message);
        QVERIFY(QFileInfo::exists(folder())); // nothing is removed by the check itself
    }

    void aRefusalIsAnErrorEntryAndAStagingFailure()
    {
        IPSWViewModel& model = makeModel();
        // 5 GB is 5,000,000,000 bytes, above the ceiling of 4,294,967,295, so the file cannot fit
        // whatever space is free.
        m_report.filesystemCeiling = FirmwareDestinationReport::Shortfall{5 * GB, 4294967295LL};
        m_report.filesystemType = QStringLiteral("msdos");
        // A second reason to refuse is set at the same time. The expected fileTooLarge shows that
        // the ceiling takes precedence over the blocker.
        m_report.blocker = StagingFailureReason::readOnlyVolume;
        const DownloadDestinationCheck check =
            model.checkDownloadDestination(testDevice(deviceId), build(QStringLiteral("17.2"), 5 * GB));
        // Must precede the next line, which dereferences the optional; a failed QVERIFY leaves the
        // test here.
        QVERIFY(check.refusal);
        QCOMPARE(*check.refusal, IPSWError::stagingFailure(StagingFailureReason::fileTooLarge));
        QVERIFY(!check.reportedShortfall);
        QCOMPARE(model.activityLog().size(), 1);
        QCOMPARE(model.activityLog().first().kind, ActivityLogKind::error);
        QCOMPARE(model.activityLog().first().title, QStringLiteral("activity.storage.filesystem_limit.title"));
        // The filesystem type given as "msdos" closes the message in upper case.
        QVERIFY(model.activityLog().first().message.endsWith(QStringLiteral(" MSDOS")));
    }

    // With another host in the URL the check gives up before asking for a report: no folder is
    // recorded, nothing is logged and the download is not held back.
    void aBuildThatCannotBePlannedPasses()
    {
        IPSWViewModel& model = makeModel();
        IPSWFirmware unplanned = build(QStringLiteral("17.2"));
        unplanned.url = QStringLiteral("https://example.com/firmware.ipsw");
        const DownloadDestinationCheck check = model.checkDownloadDestination(testDevice(deviceId), unplanned);
        QVERIFY(!check.refusal && !check.reportedShortfall);
        QVERIFY(m_reportedFolders.isEmpty());
        QVERIFY(model.activityLog().isEmpty());
    }

    // Removal needs three things at once: a shortfall, the trash policy and a fresh transfer. One
    // row meets them all, and the other four each break a single condition.
    void olderBuildsGoBeforeATransferOnlyOnAShortfallToTheTrash_data()
    {
        QTest::addColumn<bool>("shortfall");
        QTest::addColumn<SupersededCleanupPolicy>("policy");
        QTest::addColumn<bool>("resuming");
        QTest::addColumn<bool>("removed");
        QTest::newRow("enough space") << false << SupersededCleanupPolicy::trash << false << false;
        QTest::newRow("shortfall, trash") << true << SupersededCleanupPolicy::trash << false << true;
        QTest::newRow("shortfall, trash, resumed") << true << SupersededCleanupPolicy::trash << true << false;
        QTest::newRow("shortfall, permanent") << true << SupersededCleanupPolicy::permanent << false << false;
        QTest::newRow("shortfall, off") << true << SupersededCleanupPolicy::off << false << false;
    }
    void olderBuildsGoBeforeATransferOnlyOnAShortfallToTheTrash()
    {
        QFETCH(bool, shortfall);
        QFETCH(SupersededCleanupPolicy, policy);
        QFETCH(bool, resuming);
        QFETCH(bool, removed);
        m_harness->settings->setSupersededCleanup(policy);
        m_harness->settings->setFirmwareRetentionCount(1);
        IPSWViewModel& model = makeModel();
        const LocalFirmwareRecord older = libraryFile(QStringLiteral("17.1"));
        const LocalFirmwareRecord oldest = libraryFile(QStringLiteral("16.7"));
        model.setDownloadedFirmware({older, oldest});
        // Otherwise the report stays as init() left it, without a shortfall.
        if (shortfall)
            m_report.destinationShortfall = FirmwareDestinationReport::Shortfall{12 * GB, 10 * GB};

        const auto outcome = finish(model.libraryCleanup().prepareDownloadDestination(
            testDevice(deviceId), build(QStringLiteral("17.2")), resuming));
        // Two optionals are nested here: the outer one says that the operation delivered a result,
        // the inner one would hold a refusal. The outer must be checked before it is dereferenced
        // on the next line.
        QVERIFY(outcome->value);
        QVERIFY(!*outcome->value); // never refused here
        // Done by the time the worker would start the transfer.
        QCOMPARE(QFileInfo::exists(older.id), !removed);
        QCOMPARE(QFileInfo::exists(oldest.id), !removed);
        QCOMPARE(QFileInfo::exists(trashed(older.fileName)), removed);
        // Works in both directions: the list must be empty after a removal and must still hold
        // records when the files were kept.
        QCOMPARE(model.downloadedFirmware().isEmpty(), removed);
    }
};

// The moc include that follows is required because a class with Q_OBJECT is defined in this source
// file and not in a header.
VELTRANE_GUILESS_TEST_MAIN(TestLibraryCleanup)
#include "tst_librarycleanup.moc"

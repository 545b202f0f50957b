// The plan engine of the application model: the plan tables with their debounced refresh
// and ledger write-back, the template previews, and the cleanup of files plans no longer
// need. Real files under a temporary home (its Trash included), a manual scheduler and
// clock, settings over user defaults that count their writes.

#include "Model/LockedByteCountFormatter.h"
#include "PlanEngine/PlanEngine.h"
#include "Support/Async/ManualClock.h"
#include "Support/Doubles/RecordingLocalNotifier.h"
#include "Support/Fixtures/TaskOutcome.h"
#include "Support/Fixtures/TemporaryHome.h"
#include "Support/L10n/L10n.h"
#include "Support/TestProgram/TestMain.h"
#include "ViewModel/WebhookEventSending.h"
#include "ViewModelHarness.h"

#include <QDir>
#include <QFile>
#include <QSemaphore>
#include <QSignalSpy>

namespace {

// The LL suffix makes the arithmetic 64-bit. The tests go up to 8 * GB, or 8,000,000,000, which
// does not fit a 32-bit int.
constexpr qint64 MB = 1000LL * 1000;
constexpr qint64 GB = 1000 * MB;

// For example "iPhone15,2", "17.0" and "21A1" give "iPhone15,2_17.0_21A1_Restore.ipsw". Catalogue,
// library files and ledger entries meet through this name, so all of them are built with it.
QString fileNameFor(const QString& identifier, const QString& version, const QString& build)
{
    return QStringLiteral("%1_%2_%3_Restore.ipsw").arg(identifier, version, build);
}

// The default size of 4 equals the default of libraryFile(), so a build and a file made with
// defaults match and the file counts as present. An empty size stands for a catalogue that does
// not tell it.
IPSWFirmware build(const QString& identifier, const QString& version, const QString& buildID,
                   std::optional<qint64> size = 4, bool isSigned = true, const QString& fileName = {})
{
    IPSWFirmware firmware;
    firmware.identifier = identifier;
    firmware.version = version;
    firmware.buildid = buildID;
    firmware.filename = fileName.isEmpty() ? fileNameFor(identifier, version, buildID) : fileName;
    firmware.url = QStringLiteral("https://updates.cdn-apple.com/2025/ios/") + *firmware.filename;
    firmware.sha1 = QString(40, QLatin1Char('a'));
    firmware.filesize = size;
    firmware.isSigned = isSigned;
    return firmware;
}

// Uses the same formatter as the model, so the expected log messages do not fix a number format of
// their own.
QString bytes(qint64 count)
{
    return FirmwareStorage::byteCountFormatter().string(count);
}

// Counts the writes of every key.
class CountingDefaults final : public InMemoryUserDefaults
{
public:
    bool setValue(const QString& key, const QVariant& value) override
    {
        // The key is recorded before the value is stored and without comparing it, so writing an
        // unchanged value counts too. The tests for passes that must write nothing depend on that.
        writes.append(key);
        return InMemoryUserDefaults::setValue(key, value);
    }
    QStringList writes;
};

// The library upkeep as the plans see it: whether a scan has completed, and the rescans asked for.
class FakeLibrary final : public LocalLibraryOperations
{
public:
    // Stays true in all tests of this class, so the engine works on a library that has been
    // scanned.
    bool scanned = true;
    QStringList calls;

    void watchLibraryFolders() override {}
    // Records the request and does nothing else. The list of downloaded files therefore changes
    // through the test or the engine, not through a scan behind their backs.
    void refreshLocalLibrary(std::chrono::milliseconds delay) override
    {
        calls.append(QStringLiteral("rescan %1").arg(delay.count()));
    }
    void scheduleLocalFirmwareRevalidation(std::chrono::milliseconds) override {}
    // Ends without suspending, as checkLocalFirmware() does, so awaiting either costs no time on
    // the clock.
    QCoro::Task<void> revalidateCompletedDownloads(bool, Async::CancellationToken) override { co_return; }
    QCoro::Task<LocalFirmwareCheck> checkLocalFirmware(IPSWFirmware, QUrl, bool, Async::CancellationToken) override
    {
        co_return LocalFirmwareCheck::inconclusive();
    }
    void forgetVerifiedFile(const QString&) override {}
    int localFirmwareScanGeneration() const override { return 0; }
    bool hasScannedLibrary() const override { return scanned; }
};

// Keeps each event with its message and sends nothing. The settings are ignored, so a test sees
// what the engine passed on and not what a channel would make of it.
class RecordingWebhooks final : public WebhookEventSending
{
public:
    QList<std::pair<WebhookEvent, QString>> sent;
    void send(const QString& message, WebhookEvent event, const WebhookSettings&) override
    {
        sent.append({event, message});
    }
};

} // namespace

// Most tests load a catalogue, list library files, store a plan with its ledger in the settings
// and then call the engine. Tables are read back from the model, while ledgers and run records
// come from the settings. Debounced work moves with m_scheduler and the settling limit with
// m_clock. Removals run on another thread and report back through the event loop, so their end is
// awaited with QTRY_VERIFY.
class TestPlanEngine : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TemporaryHome> m_home;
    // m_settings holds references to this object and to m_gate, so both must outlive it. cleanup()
    // resets them in that order.
    std::unique_ptr<CountingDefaults> m_defaults;
    std::unique_ptr<ScriptedModalPanelRunner> m_panels;
    std::unique_ptr<WorkspaceLoadGate> m_gate;
    std::unique_ptr<AppSettings> m_settings;
    std::shared_ptr<Async::ManualScheduler> m_scheduler;
    std::shared_ptr<Async::ManualClock> m_clock;
    // One object takes both the downloads and the presentation role. Its recorded "enqueue ..."
    // lines show which downloads a run has started.
    std::shared_ptr<RecordingFamilies> m_families;
    std::shared_ptr<FakeLibrary> m_library;
    std::shared_ptr<RecordingLocalNotifier> m_notifier;
    std::shared_ptr<RecordingWebhooks> m_webhooks;
    std::unique_ptr<IPSWViewModel> m_model;
    // Called on the removal's thread, not on the test's, so a test may block in it to hold a
    // removal half way. It has to be set before the removal starts.
    std::function<void()> m_beforeRemoval;

    QString folder() const { return m_home->filePath(QStringLiteral("Firmware/iPhone Software Updates")); }
    // The freedesktop layout: trashed files lie in Trash/files under the data home. The data home
    // is the temporary one, so the user's own Trash is not touched.
    QString trashed(const QString& name) const { return m_home->dataHome() + QStringLiteral("/Trash/files/") + name; }
    IPSWViewModel& model() { return *m_model; }
    // Dereferences without a check. init() verifies that the model has an engine before a test
    // uses this.
    PlanEngine& engine() { return *m_model->planEngine(); }
    AppSettings& settings() { return *m_settings; }
    int planWrites() const { return int(m_defaults->writes.count(QStringLiteral("downloadPlans"))); }

    // A catalogue of `builds` (one device per identifier, named after it), loaded.
    void loadCatalogue(const QList<IPSWFirmware>& builds, const QStringList& names = {})
    {
        QList<IPSWDevice> devices;
        FirmwareCatalog catalog;
        // The map sorts by identifier, so `names` are matched in that order and not in the order
        // of `builds`. With builds for iPhone15,2 and iPad14,1, the first name goes to the iPad.
        // Devices beyond the end of `names` are named after their identifier.
        QMap<QString, QList<IPSWFirmware>> byDevice;
        for (const IPSWFirmware& firmware : builds)
            byDevice[firmware.identifier].append(firmware);
        for (auto it = byDevice.cbegin(); it != byDevice.cend(); ++it) {
            const qsizetype index = devices.size();
            devices.append(testDevice(it.key(), index < names.size() ? names.at(index) : it.key()));
            catalog.update(it.key(), it.value(), Date::now(), FirmwareCatalog::Source::device);
        }
        model().setDevices(devices);
        model().setFirmwareCatalog(catalog);
        // Separate from the catalogue itself: a load may complete and bring nothing, which
        // emptyCatalogueGivesEmptyTables() sets up by setting this flag alone.
        model().setHasCompletedCatalogLoad(true);
    }

    // Describes a file without looking at the disk. Tests use that for files that are listed but
    // gone, and for sizes of gigabytes. The id is the path, so `id` can be handed to
    // QFile::exists().
    LocalFirmwareRecord record(const QString& path, qint64 size) const
    {
        LocalFirmwareRecord result;
        result.id = path;
        result.fileName = QFileInfo(path).fileName();
        result.location = QUrl::fromLocalFile(path);
        result.fileSize = size;
        return result;
    }
    // A file of `size` bytes in the iPhone folder; its record.
    LocalFirmwareRecord libraryFile(const QString& name, qint64 size = 4)
    {
        const QString path = QDir(folder()).filePath(name);
        QFile file(path);
        // Ends the program on failure, because QVERIFY returns without a value and so cannot be
        // used in a function that returns one. The file is really filled with `size` bytes, so
        // keep sizes small; the largest here is 7 MB.
        if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(int(size), 'x')) != size)
            qFatal("cannot write %s", qPrintable(path));
        return record(path, size);
    }

    // The returned value is a copy that the engine does not update. What the engine changes later
    // has to be read back with storedPlan().
    DownloadPlan plan(const QStringList& devices, PlanCleanup cleanup = PlanCleanup::deletePermanently,
                      const QList<PlanLedgerEntry>& ledger = {})
    {
        DownloadPlan result = DownloadPlan::make(PlanTemplate::latestIPhone, Date::fromUnixSeconds(1'700'000'000));
        result.devices = devices;
        result.cleanup = cleanup;
        result.ledger = ledger;
        return result;
    }
    // Version and build are the same whatever the file name says. An entry for a 16.0 file still
    // carries 17.0, which does no harm where entries are looked up by name.
    static PlanLedgerEntry entry(const QString& fileName, const QStringList& devices)
    {
        return PlanLedgerEntry{fileName, devices, QStringLiteral("17.0"), QStringLiteral("21A1"),
                               Date::fromUnixSeconds(1'690'000'000)};
    }
    // Reads from the settings, where the engine writes its changes. An id that is not stored gives
    // a default-constructed plan instead of a failure.
    DownloadPlan storedPlan(const QUuid& id) const
    {
        for (const DownloadPlan& stored : m_settings->downloadPlans())
            if (stored.id == id)
                return stored;
        return {};
    }
    // The log has its newest entry first. Prepending turns that round, so the result is oldest
    // first and last() is the latest message of this kind.
    QStringList entries(ActivityLogKind kind) const
    {
        QStringList messages;
        for (const ActivityLogEntry& entry : m_model->activityLog())
            if (entry.kind == kind)
                messages.prepend(entry.message);
        return messages;
    }

    // One device whose old file a plan brought in and whose new file is present: the
    // old one is removable.
    DownloadPlan supersededSetup(PlanCleanup cleanup, LocalFirmwareRecord* old = nullptr)
    {
        const QString device = QStringLiteral("iPhone15,2");
        loadCatalogue({build(device, QStringLiteral("17.1"), QStringLiteral("21B80"))});
        const LocalFirmwareRecord oldFile =
            libraryFile(fileNameFor(device, QStringLiteral("17.0"), QStringLiteral("21A1")));
        const LocalFirmwareRecord newFile =
            libraryFile(fileNameFor(device, QStringLiteral("17.1"), QStringLiteral("21B80")));
        model().setDownloadedFirmware({oldFile, newFile});
        if (old)
            *old = oldFile;
        // The ledger names the old file alone. The new one is present but not recorded yet, so the
        // first trusted pass has an entry to add: one before the pass, two after it under `keep`.
        const DownloadPlan result = plan({device}, cleanup, {entry(oldFile.fileName, {device})});
        settings().setDownloadPlans({result});
        return result;
    }

private Q_SLOTS:
    void initTestCase() { L10n::setKeyEchoMode(true); }
    // The echo mode is global to the process, so it is put back when the class is done.
    void cleanupTestCase() { L10n::setKeyEchoMode(false); }

    void init()
    {
        m_home = std::make_unique<TemporaryHome>();
        m_defaults = std::make_unique<CountingDefaults>();
        m_panels = std::make_unique<ScriptedModalPanelRunner>();
        m_gate = std::make_unique<WorkspaceLoadGate>(*m_panels);
        // Takes references to the defaults and the gate, which is why both are made before it.
        m_settings = std::make_unique<AppSettings>(
            AppSettings::Dependencies{*m_defaults, std::make_shared<InMemorySecretStore>(), *m_gate,
                                      std::make_shared<InertSchedulingOperations>(), 4, false,
                                      DestinationCheckProbing::live(), [] { return QDateTime::currentDateTime(); }});
        m_scheduler = std::make_shared<Async::ManualScheduler>();
        m_clock = std::make_shared<Async::ManualClock>();
        m_families = std::make_shared<RecordingFamilies>();
        m_library = std::make_shared<FakeLibrary>();
        m_notifier = std::make_shared<RecordingLocalNotifier>();
        m_webhooks = std::make_shared<RecordingWebhooks>();
        // The same test object serves all test functions, so a hook left by the previous test
        // would otherwise run, with references to semaphores that no longer exist.
        m_beforeRemoval = nullptr;

        IPSWViewModel::Dependencies dependencies = modelDependencies(std::make_shared<ScriptedStateStore>());
        dependencies.scheduler = m_scheduler;
        dependencies.clock = m_clock;
        dependencies.downloads = m_families;
        // Replaces the live upkeep. Without it a real scan could overwrite the file lists that the
        // tests set by hand.
        dependencies.library = m_library;
        dependencies.presentation = m_families;
        dependencies.libraryOutputs.notifier = m_notifier;
        dependencies.libraryOutputs.webhooks = m_webhooks;
        FirmwareFolderEnvironment folders;
        folders.customDownloadDirectory = [path = m_home->filePath(QStringLiteral("Firmware"))] {
            return std::optional<QString>(path);
        };
        folders.hasFullDiskAccess = [] { return false; };
        folders.home = [path = m_home->path()] { return path; };
        dependencies.firmwareFolders = folders;
        // Looks the member up at the time of the call, so a test can install its hook after the
        // model has been built.
        dependencies.beforeFirmwareRemoval = [this] {
            if (m_beforeRemoval)
                m_beforeRemoval();
        };
        giveNoDownloader(dependencies);
        m_model = std::make_unique<IPSWViewModel>(*m_settings, std::move(dependencies));
        QVERIFY(m_model->planEngine());
        QVERIFY(QDir().mkpath(folder()));
        m_library->calls.clear(); // the model's own rescan at construction
    }

    void cleanup()
    {
        // The model goes first because it uses the settings, and the settings go before the gate
        // and the defaults they refer to. The shared doubles are replaced by the next init().
        m_model.reset();
        m_settings.reset();
        m_gate.reset();
        m_panels.reset();
        m_defaults.reset();
        m_home.reset();
    }

    // --- Tables -----------------------------------------------------------------------------

    void emptyCatalogueGivesEmptyTables()
    {
        const QString device = QStringLiteral("iPhone15,2");
        model().setDownloadedFirmware(
            {libraryFile(fileNameFor(device, QStringLiteral("17.0"), QStringLiteral("21A1")))});
        const DownloadPlan stored =
            plan({device}, PlanCleanup::deletePermanently,
                 {entry(fileNameFor(device, QStringLiteral("17.0"), QStringLiteral("21A1")), {device})});
        settings().setDownloadPlans({stored});
        // The load counts as completed although it brought no devices. The engine must not
        // conclude from the empty catalogue that the ledger's file is no longer needed.
        model().setHasCompletedCatalogLoad(true);
        // Storing the plan was itself a write, so the record is cleared before the part under
        // test.
        m_defaults->writes.clear();

        engine().resolvePlans();
        engine().applyAutomaticPlanCleanup();

        QCOMPARE(model().planResolutions().value(stored.id), PlanResolution::empty());
        const PlanStatus status = model().planStatuses().value(stored.id);
        QVERIFY(status.files.isEmpty());
        // The ledger is what ties files to a plan. Were it emptied by an empty catalogue, a later
        // good load could not tell which files the plan brought in.
        QCOMPARE(status.ledger, stored.ledger);
        QVERIFY(status.removable.isEmpty() && status.orphaned.isEmpty() && status.waiting.isEmpty());
        QVERIFY(model().templatePreviews().isEmpty());
        QCOMPARE(planWrites(), 0);
        QCOMPARE(engine().plansNeedingAttentionCount(), 0);
        QVERIFY(engine().planCleanupInFlight().isEmpty());
    }

    // A planned name of another size is missing; without a catalogue size any file of that name is present.
    void presenceFollowsTheCatalogueSize_data()
    {
        QTest::addColumn<std::optional<qint64>>("catalogueSize");
        QTest::addColumn<qint64>("librarySize");
        QTest::addColumn<bool>("present");
        QTest::newRow("same size") << std::optional<qint64>(6) << qint64(6) << true;
        // Six bytes expected and five found: the name matches, yet the file counts as missing and
        // the plan asks for attention.
        QTest::newRow("other size") << std::optional<qint64>(6) << qint64(5) << false;
        QTest::newRow("no catalogue size") << std::optional<qint64>() << qint64(5) << true;
    }
    void presenceFollowsTheCatalogueSize()
    {
        QFETCH(std::optional<qint64>, catalogueSize);
        QFETCH(qint64, librarySize);
        QFETCH(bool, present);
        const IPSWFirmware firmware =
            build(QStringLiteral("iPhone15,2"), QStringLiteral("17.1"), QStringLiteral("21B80"), catalogueSize);
        loadCatalogue({firmware});
        model().setDownloadedFirmware({libraryFile(*firmware.filename, librarySize)});
        const DownloadPlan stored = plan({firmware.identifier});
        settings().setDownloadPlans({stored});

        engine().resolvePlans();

        // The three checks look at one decision from three sides. A file that is present is not
        // missing, and with nothing missing the plan needs no attention.
        QCOMPARE(engine().planStatus(stored).present.contains(*firmware.filename), present);
        QCOMPARE(engine().missingPlanFiles(stored).size(), present ? 0 : 1);
        QCOMPARE(engine().plansNeedingAttentionCount(), present ? 0 : 1);
    }

    // A ledger file the first plan no longer plans but a second one does is dropped from the
    // first plan's ledger, not offered for removal.
    void ledgerFilePlannedElsewhereIsDropped_data()
    {
        QTest::addColumn<bool>("secondPlan");
        QTest::newRow("planned by a second plan") << true;
        QTest::newRow("planned by no other plan") << false;
    }
    void ledgerFilePlannedElsewhereIsDropped()
    {
        QFETCH(bool, secondPlan);
        const QString mine = QStringLiteral("iPhone15,2");
        const QString theirs = QStringLiteral("iPhone15,3");
        const IPSWFirmware current = build(mine, QStringLiteral("17.1"), QStringLiteral("21B80"));
        const IPSWFirmware shared = build(theirs, QStringLiteral("17.0"), QStringLiteral("21A1"));
        loadCatalogue({current, shared});
        model().setDownloadedFirmware({libraryFile(*current.filename), libraryFile(*shared.filename)});
        // The ledger claims the other device's file for this plan, although the plan covers `mine`
        // alone. Whether the file is still wanted then depends on the second plan. With `keep` for
        // both plans, the result rests on the resolving and not on a cleanup.
        const DownloadPlan first = plan({mine}, PlanCleanup::keep, {entry(*shared.filename, {mine})});
        QList<DownloadPlan> plans{first};
        if (secondPlan)
            plans.append(plan({theirs}, PlanCleanup::keep));
        settings().setDownloadPlans(plans);

        engine().resolvePlans();

        const PlanStatus status = engine().planStatus(first);
        QCOMPARE(status.removable.size(), secondPlan ? 0 : 1);
        QStringList ledger;
        for (const PlanLedgerEntry& kept : storedPlan(first.id).ledger)
            ledger.append(kept.fileName);
        // The current file is added to the ledger in both rows, as it is planned and present. The
        // shared file stays in front of it when no plan wants it, because it still has to be
        // offered for removal.
        QCOMPARE(ledger,
                 secondPlan ? QStringList{*current.filename} : QStringList({*shared.filename, *current.filename}));
    }

    // Denied access: statuses fill, but no ledger is written back and nothing is cleaned.
    void deniedAccessWritesNothingBack()
    {
        LocalFirmwareRecord old;
        const DownloadPlan stored = supersededSetup(PlanCleanup::deletePermanently, &old);
        // Set after the setup, so files, ledger and plan are the same as in the tests where the
        // old file is removable. The denied access is the one difference.
        model().setLibraryAccessDenied(true);
        m_defaults->writes.clear();

        engine().resolvePlans();
        engine().applyAutomaticPlanCleanup();

        const PlanStatus status = engine().planStatus(stored);
        // The present set is still filled, with the new file alone. The cast is needed because
        // QCOMPARE wants both sides of the same type and this container counts in size_t.
        QCOMPARE(status.present.size(), size_t(1));
        QCOMPARE(status.ledger, stored.ledger);
        QVERIFY(status.removable.isEmpty());
        QVERIFY(!engine().plansCanRun());
        QCOMPARE(planWrites(), 0);
        QVERIFY(engine().planCleanupInFlight().isEmpty());
        QVERIFY(QFile::exists(old.id));
    }

    void previewsCountDevicesAndFiles()
    {
        // Two iPhones share one universal file; the iPad has no signed build.
        const QString shared = QStringLiteral("iPhone_6.1_17.1_21B80_Restore.ipsw");
        loadCatalogue(
            {build(QStringLiteral("iPhone15,2"), QStringLiteral("17.1"), QStringLiteral("21B80"), 7 * MB, true, shared),
             build(QStringLiteral("iPhone15,3"), QStringLiteral("17.1"), QStringLiteral("21B80"), 7 * MB, true, shared),
             build(QStringLiteral("iPad14,1"), QStringLiteral("17.1"), QStringLiteral("21B80"), 5 * MB, false)});
        model().setDownloadedFirmware({libraryFile(shared, 7 * MB)});

        engine().resolvePlans();

        const PlanPreviewMap previews = model().templatePreviews();
        // value() returns an empty preview for an absent key too, so the comparisons with
        // PlanPreview{} below would also pass on a shorter map. The size check shows that
        // templates without builds have entries.
        QCOMPARE(previews.size(), 5);
        // Two devices, one file, and 7 MB instead of 14 MB: the size of a shared file is counted
        // once and not once per device.
        const PlanPreview iPhone{QStringLiteral("17.1"), 2, 1, 7 * MB, 1, 0};
        QCOMPARE(previews.value(PlanTemplate::latestIPhone), iPhone);
        QCOMPARE(previews.value(PlanTemplate::latestIPad), PlanPreview{});
        // The mobile template takes in the iPad as well, but the iPad's build is unsigned, so the
        // count stays at the two iPhones.
        QCOMPARE(previews.value(PlanTemplate::latestMobile).devices, 2);
        QCOMPARE(previews.value(PlanTemplate::latestMac), PlanPreview{});
    }

    // Three requests 0.2 s apart give one pass, 0.6 s after the third.
    void refreshRequestsAreDebounced()
    {
        // Taken as a base because the model may have made passes before this point.
        const int passes = engine().passCount();
        engine().schedulePlanRefresh();
        m_scheduler->advance(200ms);
        engine().schedulePlanRefresh();
        m_scheduler->advance(200ms);
        engine().schedulePlanRefresh();
        QVERIFY(engine().isPlanRefreshPending());
        // The requests came at 0, 200 and 400 ms, due at 600, 800 and 1000 ms. This advance ends
        // at 999 ms, so a pass here would mean that an earlier request had not been replaced.
        m_scheduler->advance(599ms);
        QCOMPARE(engine().passCount(), passes);
        m_scheduler->advance(1ms);
        QCOMPARE(engine().passCount(), passes + 1);
        QVERIFY(!engine().isPlanRefreshPending());
        // Goes far beyond the delay to show that no replaced request fires later.
        m_scheduler->advance(10s);
        QCOMPARE(engine().passCount(), passes + 1);
    }

    // A pass whose inputs did not change assigns no table and writes no plan list.
    void unchangedPassChangesNothing()
    {
        supersededSetup(PlanCleanup::keep);
        engine().resolvePlans();
        QVERIFY(planWrites() > 0); // the first trusted pass records the new file in the ledger
        m_defaults->writes.clear();
        // The spies are made after the first pass, which does change the tables, so they see the
        // repeated passes alone.
        QSignalSpy changes(&model(), &IPSWViewModel::publishedValueChanged);
        QSignalSpy willChange(&model(), &IPSWViewModel::objectWillChange);

        engine().resolvePlans();
        engine().resolvePlans();

        QCOMPARE(changes.count(), 0);
        QCOMPARE(willChange.count(), 0);
        // Looks at all keys and not just the plan list: an unchanged pass must leave the settings
        // alone altogether.
        QVERIFY(m_defaults->writes.isEmpty());
    }

    void transferringFilesNeedNoAttention_data()
    {
        QTest::addColumn<DownloadState>("state");
        QTest::addColumn<int>("attention");
        QTest::newRow("downloading") << DownloadState::downloading(0.5) << 0;
        QTest::newRow("paused") << DownloadState::paused() << 0;
        QTest::newRow("failed") << DownloadState::failed(QStringLiteral("boom")) << 1;
        QTest::newRow("idle") << DownloadState::idle() << 1;
    }
    // No file is put into the library, so the planned file is missing in each row and the state of
    // the download alone decides. A paused transfer counts as under way, while a failed or idle
    // one leaves the plan needing attention.
    void transferringFilesNeedNoAttention()
    {
        QFETCH(DownloadState, state);
        QFETCH(int, attention);
        const IPSWFirmware firmware =
            build(QStringLiteral("iPhone15,2"), QStringLiteral("17.1"), QStringLiteral("21B80"));
        loadCatalogue({firmware});
        settings().setDownloadPlans({plan({firmware.identifier})});
        DownloadTaskMap tasks;
        tasks.insert(firmware.identifier, testTask(firmware.identifier, state));
        model().setDownloadTasks(tasks);

        engine().resolvePlans();

        QCOMPARE(engine().plansNeedingAttentionCount(), attention);
    }

    void existingPlanIgnoresNarrowedPlans()
    {
        DownloadPlan narrowed = DownloadPlan::make(PlanTemplate::latestIPad, Date::now());
        // An explicit device list makes the plan narrowed. The second plan leaves the list unset
        // and so stands for its whole template.
        narrowed.devices = QStringList{QStringLiteral("iPad14,1")};
        const DownloadPlan wide = DownloadPlan::make(PlanTemplate::latestIPad, Date::now());
        settings().setDownloadPlans({narrowed});
        QVERIFY(!engine().existingPlan(PlanTemplate::latestIPad));
        // The narrowed plan is stored first, so a search by template alone would return the wrong
        // one here.
        settings().setDownloadPlans({narrowed, wide});
        QCOMPARE(engine().existingPlan(PlanTemplate::latestIPad)->id, wide.id);
    }

    // --- Cleanup ----------------------------------------------------------------------------

    // Three candidates, one already gone and one refused: one error entry, a summary of two
    // with the size of the file actually removed, a ledger shorter by two, a rescan.
    void removalReportsWhatWent()
    {
        const QString device = QStringLiteral("iPhone15,2");
        loadCatalogue({build(device, QStringLiteral("17.1"), QStringLiteral("21B80"))});
        // The three sizes differ, so the total in the summary tells which files were counted: 3000
        // alone, not 5000 with the file already gone and not 6000 with all of them.
        const LocalFirmwareRecord removed = libraryFile(QStringLiteral("iPhone15,2_16.0_20A1_Restore.ipsw"), 3000);
        const LocalFirmwareRecord gone =
            record(QDir(folder()).filePath(QStringLiteral("iPhone15,2_16.1_20B1_Restore.ipsw")), 2000);
        QVERIFY(QDir().mkpath(m_home->filePath(QStringLiteral("Elsewhere"))));
        // Lies outside the library folder, which is why its removal is refused. It is created on
        // disk below, because a file that does not exist would count as gone and not as refused.
        const LocalFirmwareRecord outside =
            record(m_home->filePath(QStringLiteral("Elsewhere/iPhone15,2_16.2_20C1_Restore.ipsw")), 1000);
        QFile outsideFile(outside.id);
        QVERIFY(outsideFile.open(QIODevice::WriteOnly));
        outsideFile.close();
        model().setDownloadedFirmware({removed, gone, outside});
        const DownloadPlan stored = plan(
            {device}, PlanCleanup::deletePermanently,
            {entry(removed.fileName, {device}), entry(gone.fileName, {device}), entry(outside.fileName, {device})});
        settings().setDownloadPlans({stored});
        int completions = 0;

        engine().cleanupPlanFiles({removed.fileName, gone.fileName, outside.fileName}, stored, true,
                                  PlanRemovalReason::superseded, [&] { ++completions; });
        // The plan is marked as in flight before the call returns. This check can come before the
        // event loop runs, and the wait after it cannot pass too early.
        QVERIFY(engine().planCleanupInFlight().contains(stored.id));
        QTRY_VERIFY(engine().planCleanupInFlight().isEmpty());

        QCOMPARE(completions, 1);
        QCOMPARE(entries(ActivityLogKind::error).size(), 1);
        // Two files are reported because one that was already gone needs no further work and
        // leaves the ledger as well. Its size is not added, since nothing was freed by it.
        QCOMPARE(entries(ActivityLogKind::success),
                 QStringList{QStringLiteral("plan.activity.deleted 2 ") + bytes(3000)});
        QCOMPARE(model().activityLog().first().title, stored.name);
        // The refused file keeps its ledger entry, so the plan still knows about it and a later
        // cleanup can try again.
        QCOMPARE(storedPlan(stored.id).ledger, QList<PlanLedgerEntry>{entry(outside.fileName, {device})});
        QVERIFY(!QFile::exists(removed.id));
        QVERIFY(QFile::exists(outside.id));
        QCOMPARE(model().downloadedFirmware(), QList<LocalFirmwareRecord>{outside});
        QCOMPARE(m_library->calls, QStringList{QStringLiteral("rescan 350")});
    }

    // A file an active download writes to is never removed, even when it is named.
    void activeDownloadKeepsItsFile()
    {
        const IPSWFirmware firmware =
            build(QStringLiteral("iPhone15,2"), QStringLiteral("17.1"), QStringLiteral("21B80"));
        loadCatalogue({firmware});
        const LocalFirmwareRecord file = libraryFile(*firmware.filename);
        model().setDownloadedFirmware({file});
        // Verifying counts as active although the transfer itself has ended, since the file is
        // still being read. The task gets the firmware, so the file name can be matched to it.
        DeviceDownloadTask task = testTask(firmware.identifier, DownloadState::verifying());
        task.firmware = firmware;
        DownloadTaskMap tasks;
        tasks.insert(firmware.identifier, task);
        model().setDownloadTasks(tasks);
        const DownloadPlan stored = plan({firmware.identifier});
        int completions = 0;

        engine().cleanupPlanFiles({file.fileName}, stored, true, PlanRemovalReason::replaced, [&] { ++completions; });

        // Checked without a wait: with no file left to remove, the completion runs before
        // cleanupPlanFiles() returns and the plan is not marked as in flight.
        QCOMPARE(completions, 1);
        QVERIFY(engine().planCleanupInFlight().isEmpty());
        QVERIFY(QFile::exists(file.id));
    }

    // A second removal for a plan while its first runs only calls its completion; a removal
    // that finishes during a catalogue load asks for no rescan but re-resolves.
    void secondRemovalWhileOneRunsOnlyCompletes()
    {
        LocalFirmwareRecord old;
        const DownloadPlan stored = supersededSetup(PlanCleanup::deletePermanently, &old);
        // `entered` tells the test that the removal's thread has reached the hook, and `gate`
        // holds it there. Both are locals, so the gate has to be released and the removal awaited
        // before the test ends.
        QSemaphore entered;
        QSemaphore gate;
        m_beforeRemoval = [&] {
            entered.release();
            gate.acquire();
        };
        engine().cleanupPlanFiles({old.fileName}, stored, true, PlanRemovalReason::superseded);
        QVERIFY(entered.tryAcquire(1, 10000));

        int completions = 0;
        engine().cleanupPlanFiles({old.fileName}, stored, true, PlanRemovalReason::superseded, [&] { ++completions; });
        // The first removal is still held, so this completion did not wait for it. The second call
        // neither queues behind the first nor starts work of its own.
        QCOMPARE(completions, 1);

        CatalogLoadProgress progress;
        // Set after the removal has started, so what counts is the state at the end of a removal,
        // not at its beginning.
        model().setCatalogLoadProgress(progress);
        const int passes = engine().passCount();
        gate.release();
        QTRY_VERIFY(engine().planCleanupInFlight().isEmpty());
        QVERIFY(!QFile::exists(old.id));
        // The plans are still resolved once, as the file list and the ledger have changed. The
        // rescan of the folders is what gets left out.
        QVERIFY(m_library->calls.isEmpty());
        QCOMPARE(engine().passCount(), passes + 1);
        // A single summary shows that the second call removed and reported nothing.
        QCOMPARE(entries(ActivityLogKind::success).size(), 1);
    }

    // The automatic pass: keep is never cleaned, the Trash is the freedesktop Trash, and a
    // permanent cleanup deletes.
    void automaticCleanupFollowsThePlan_data()
    {
        QTest::addColumn<PlanCleanup>("cleanup");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<bool>("inTrash");
        QTest::addColumn<QString>("summary");
        QTest::newRow("keep") << PlanCleanup::keep << true << false << QString();
        QTest::newRow("trash") << PlanCleanup::moveToTrash << false << true
                               << QStringLiteral("plan.activity.trashed 1 ");
        QTest::newRow("delete") << PlanCleanup::deletePermanently << false << false
                                << QStringLiteral("plan.activity.deleted 1 ");
    }
    void automaticCleanupFollowsThePlan()
    {
        QFETCH(PlanCleanup, cleanup);
        QFETCH(bool, kept);
        QFETCH(bool, inTrash);
        QFETCH(QString, summary);
        LocalFirmwareRecord old;
        supersededSetup(cleanup, &old);

        // Goes through the debounced refresh instead of calling the cleanup directly, so the test
        // also shows that the delayed pass ends with it.
        engine().schedulePlanRefresh();
        m_scheduler->advance(PlanEngine::refreshDelay);
        // Passes at once under `keep`, where no removal is started.
        QTRY_VERIFY(engine().planCleanupInFlight().isEmpty());

        QCOMPARE(QFile::exists(old.id), kept);
        QCOMPARE(QFile::exists(trashed(old.fileName)), inTrash);
        QCOMPARE(entries(ActivityLogKind::success),
                 summary.isEmpty() ? QStringList() : QStringList{summary + bytes(old.fileSize)});
        // The pass records the new file beside the old one, which makes two entries under `keep`.
        // Once the old file is removed or trashed its entry goes too, and one is left.
        QCOMPARE(storedPlan(settings().downloadPlans().first().id).ledger.size(), kept ? 2 : 1);
    }

    // The card's orphan removal under `keep` deletes; under `moveToTrash` it trashes.
    void orphanRemovalDeletesUnderKeep_data()
    {
        QTest::addColumn<PlanCleanup>("cleanup");
        QTest::addColumn<bool>("inTrash");
        QTest::newRow("keep") << PlanCleanup::keep << false;
        QTest::newRow("trash") << PlanCleanup::moveToTrash << true;
    }
    void orphanRemovalDeletesUnderKeep()
    {
        QFETCH(PlanCleanup, cleanup);
        QFETCH(bool, inTrash);
        const IPSWFirmware firmware =
            build(QStringLiteral("iPhone15,2"), QStringLiteral("17.1"), QStringLiteral("21B80"));
        loadCatalogue({firmware});
        // This device is not in the catalogue, so its file is neither planned nor replaced by a
        // newer one. That makes it an orphan instead of a superseded file.
        const LocalFirmwareRecord orphan = libraryFile(QStringLiteral("iPhone9,9_15.0_19A1_Restore.ipsw"));
        model().setDownloadedFirmware({orphan});
        const DownloadPlan stored =
            plan({firmware.identifier}, cleanup, {entry(orphan.fileName, {QStringLiteral("iPhone9,9")})});
        settings().setDownloadPlans({stored});
        engine().resolvePlans();
        // Resolving reports the orphan and leaves it in place. It goes when
        // removeOrphanedPlanFiles() is called, and until then the plan needs attention.
        QCOMPARE(engine().planStatus(stored).orphaned.size(), 1);
        QCOMPARE(engine().plansNeedingAttentionCount(), 1);

        engine().removeOrphanedPlanFiles(stored.id);
        QTRY_VERIFY(engine().planCleanupInFlight().isEmpty());

        QVERIFY(!QFile::exists(orphan.id));
        QCOMPARE(QFile::exists(trashed(orphan.fileName)), inTrash);
        QCOMPARE(entries(ActivityLogKind::success),
                 QStringList{QStringLiteral("plan.activity.orphans_removed 1 ") + bytes(orphan.fileSize)});
        // Empty because the plan's own file is not in the library either, so there was nothing to
        // record besides the orphan.
        QVERIFY(storedPlan(stored.id).ledger.isEmpty());
    }

    // --- Editing and runs -------------------------------------------------------------------

    // All files present: a manual run records a run of nothing, an automatic one records nothing.
    void runWithNothingMissing_data()
    {
        QTest::addColumn<PlanTrigger>("trigger");
        QTest::addColumn<bool>("recorded");
        QTest::newRow("manual") << PlanTrigger::manual << true;
        QTest::newRow("automatic") << PlanTrigger::automatic << false;
    }
    void runWithNothingMissing()
    {
        QFETCH(PlanTrigger, trigger);
        QFETCH(bool, recorded);
        const IPSWFirmware firmware =
            build(QStringLiteral("iPhone15,2"), QStringLiteral("17.1"), QStringLiteral("21B80"));
        loadCatalogue({firmware});
        model().setDownloadedFirmware({libraryFile(*firmware.filename)});
        const DownloadPlan stored = plan({firmware.identifier}, PlanCleanup::keep);
        settings().setDownloadPlans({stored});

        // The outcome is the same for both triggers. They differ in the run record alone, so an
        // automatic check that found nothing to do does not replace the record of the last real
        // run.
        QCOMPARE(engine().runPlan(stored, trigger), PlanRunOutcome::nothing());

        const std::optional<PlanRunRecord> lastRun = storedPlan(stored.id).lastRun;
        QCOMPARE(lastRun.has_value(), recorded);
        if (recorded)
            QCOMPARE(lastRun->queued, 0);
        QCOMPARE(m_families->countPrefix(QStringLiteral("enqueue")), 0);
    }

    // The free-space rule of runs the user did not start: 5 GB free, 8 GB needed and 4 GB of
    // permanently deletable ledger files go on; 2 GB free stops.
    void runChecksFreeSpace_data()
    {
        QTest::addColumn<PlanTrigger>("trigger");
        QTest::addColumn<qint64>("available");
        QTest::addColumn<bool>("stops");
        // Free space and deletable files are added up: 5 + 4 = 9 GB covers the 8 GB needed, while
        // 2 + 4 = 6 GB in the next row does not. The manual row has nothing free and still goes
        // on.
        QTest::newRow("automatic, enough with the cleanup") << PlanTrigger::automatic << 5 * GB << false;
        QTest::newRow("scheduled, too little") << PlanTrigger::scheduled << 2 * GB << true;
        QTest::newRow("manual, full volume") << PlanTrigger::manual << qint64(0) << false;
    }
    void runChecksFreeSpace()
    {
        QFETCH(PlanTrigger, trigger);
        QFETCH(qint64, available);
        QFETCH(bool, stops);
        const QString a = QStringLiteral("iPhone15,2");
        const QString b = QStringLiteral("iPhone15,3");
        loadCatalogue({build(a, QStringLiteral("17.1"), QStringLiteral("21B80"), 4 * GB),
                       build(b, QStringLiteral("17.1"), QStringLiteral("21B80"), 4 * GB)});
        // The old files are listed (the volume is not really that full) but not on disk.
        const LocalFirmwareRecord oldA =
            record(QDir(folder()).filePath(fileNameFor(a, QStringLiteral("17.0"), QStringLiteral("21A1"))), 2 * GB);
        const LocalFirmwareRecord oldB =
            record(QDir(folder()).filePath(fileNameFor(b, QStringLiteral("17.0"), QStringLiteral("21A1"))), 2 * GB);
        model().setDownloadedFirmware({oldA, oldB});
        const DownloadPlan stored =
            plan({a, b}, PlanCleanup::deletePermanently, {entry(oldA.fileName, {a}), entry(oldB.fileName, {b})});
        settings().setDownloadPlans({stored});
        QStringList measured;
        // Takes the place of the real volume and notes each folder asked about, so the test can
        // tell "measured and enough" from "not measured at all".
        engine().setCapacityReader([&](const QString& folder) {
            measured.append(folder);
            return std::optional<qint64>(available);
        });

        const PlanRunOutcome outcome = engine().runPlan(stored, trigger);

        if (stops) {
            // Reports the 2 GB that are free and not the 6 GB reached with the cleanup. The
            // message therefore names the space the user can see on the volume.
            QCOMPARE(outcome, PlanRunOutcome::insufficientSpace(8 * GB, 2 * GB));
            QCOMPARE(entries(ActivityLogKind::warning),
                     QStringList{QStringLiteral("plan.activity.no_space ") + bytes(8 * GB) + QLatin1Char(' ')
                                 + bytes(2 * GB)});
            // A stopped run leaves no trace in the plan. With a run record it would look as if the
            // downloads had been queued.
            QVERIFY(!storedPlan(stored.id).lastRun);
            QVERIFY(engine().planQueuedDevices().isEmpty());
            return;
        }
        QCOMPARE(outcome, PlanRunOutcome::queued(2));
        // A manual run does not measure at all. The other triggers ask once, for the custom
        // directory itself with its trailing slash and not for the device folder below it.
        QCOMPARE(measured,
                 trigger == PlanTrigger::manual ? QStringList()
                                                : QStringList{m_home->filePath(QStringLiteral("Firmware/"))});
        // The run is recorded at once, while its downloads still wait for the removal to end.
        QCOMPARE(storedPlan(stored.id).lastRun->queued, 2);
        QCOMPARE(storedPlan(stored.id).lastRun->trigger, trigger);
        // The replaced files go first; the downloads are queued when that removal has ended.
        QVERIFY(engine().planStartsInFlight().contains(stored.id));
        // A second run during the start queues nothing, otherwise the same files would be
        // downloaded twice.
        QCOMPARE(engine().runPlan(stored, trigger), PlanRunOutcome::queued(0));
        QTRY_VERIFY(engine().planStartsInFlight().isEmpty());
        QCOMPARE(m_families->countPrefix(QStringLiteral("enqueue")), 2);
        QCOMPARE(entries(ActivityLogKind::info).last(), QStringLiteral("plan.activity.queued 2 ") + bytes(8 * GB));
    }

    // Devices sharing one file make one download, for the file's primary device; a device
    // downloading already is not queued again, a failed one is.
    void runQueuesOneDownloadPerFile()
    {
        const QString shared = QStringLiteral("iPhone_6.1_17.1_21B80_Restore.ipsw");
        loadCatalogue(
            {build(QStringLiteral("iPhone15,2"), QStringLiteral("17.1"), QStringLiteral("21B80"), 7, true, shared),
             build(QStringLiteral("iPhone15,3"), QStringLiteral("17.1"), QStringLiteral("21B80"), 7, true, shared),
             build(QStringLiteral("iPhone16,1"), QStringLiteral("17.1"), QStringLiteral("21B81")),
             build(QStringLiteral("iPhone16,2"), QStringLiteral("17.1"), QStringLiteral("21B82"))});
        // The two tasks separate the cases. iPhone16,1 is being transferred and must be left
        // alone, while the failed task of iPhone16,2 does not stand in the way of a new try.
        DownloadTaskMap tasks;
        tasks.insert(QStringLiteral("iPhone16,1"),
                     testTask(QStringLiteral("iPhone16,1"), DownloadState::downloading(0.1)));
        tasks.insert(QStringLiteral("iPhone16,2"),
                     testTask(QStringLiteral("iPhone16,2"), DownloadState::failed(QStringLiteral("x"))));
        model().setDownloadTasks(tasks);
        const DownloadPlan stored = plan({QStringLiteral("iPhone15,2"), QStringLiteral("iPhone15,3"),
                                          QStringLiteral("iPhone16,1"), QStringLiteral("iPhone16,2")},
                                         PlanCleanup::keep);
        settings().setDownloadPlans({stored});

        // Four devices need three files. One of those is already on its way, so two downloads are
        // left: the shared one and that of iPhone16,2.
        QCOMPARE(engine().runPlan(stored, PlanTrigger::manual), PlanRunOutcome::queued(2));

        // Checked without a wait. The plan keeps its old files, so no removal has to end before
        // the downloads are queued.
        QCOMPARE(m_families->countPrefix(QStringLiteral("enqueue")), 2);
        QCOMPARE(m_families->count(QStringLiteral("enqueue iPhone15,2 iPhone15,2 21B80")), 1);
        QCOMPARE(m_families->count(QStringLiteral("enqueue iPhone16,2 iPhone16,2 21B82")), 1);
        // The map holds plan ids as text. Parsing the text before the comparison makes its braces
        // and letter case irrelevant.
        QCOMPARE(QUuid::fromString(engine().planQueuedDevices().value(QStringLiteral("iPhone15,2"))), stored.id);
    }

    // A plan deleted while its run waits for the removal step queues nothing afterwards.
    void deletedPlanQueuesNothingAfterItsRemoval()
    {
        LocalFirmwareRecord old;
        const QString device = QStringLiteral("iPhone15,2");
        // Set up by hand, because supersededSetup() also adds the new file. Here that file has to
        // be missing, or the run would have nothing to queue.
        loadCatalogue({build(device, QStringLiteral("17.1"), QStringLiteral("21B80"))});
        old = libraryFile(fileNameFor(device, QStringLiteral("17.0"), QStringLiteral("21A1")));
        model().setDownloadedFirmware({old});
        const DownloadPlan stored = plan({device}, PlanCleanup::deletePermanently, {entry(old.fileName, {device})});
        settings().setDownloadPlans({stored});
        QSemaphore entered;
        QSemaphore gate;
        m_beforeRemoval = [&] {
            entered.release();
            gate.acquire();
        };

        // The count is given before anything has been queued: the download still waits for the
        // removal that the hook is holding.
        QCOMPARE(engine().runPlan(stored, PlanTrigger::manual), PlanRunOutcome::queued(1));
        QVERIFY(entered.tryAcquire(1, 10000));
        engine().deletePlan(stored);
        // The mark on the device goes with the plan at once and does not wait for the held
        // removal.
        QVERIFY(engine().planQueuedDevices().isEmpty());
        gate.release();
        QTRY_VERIFY(engine().planStartsInFlight().isEmpty());
        QCOMPARE(m_families->countPrefix(QStringLiteral("enqueue")), 0);
        // Deleting the plan does not call back a removal that has begun. The file goes and the log
        // says so, while the download that was to follow is dropped.
        QVERIFY(!QFile::exists(old.id));
        QCOMPARE(entries(ActivityLogKind::success),
                 QStringList{QStringLiteral("plan.activity.replaced_deleted 1 ") + bytes(old.fileSize)});
    }

    void recordedRunRaisesTheKnownRelease_data()
    {
        QTest::addColumn<std::optional<QString>>("known");
        QTest::addColumn<std::optional<QString>>("release");
        QTest::addColumn<std::optional<QString>>("expected");
        const auto v = [](const char* text) { return std::optional<QString>(QString::fromLatin1(text)); };
        // Versions are compared part by part as numbers: 10 is above 9. Compared as text, "17.10"
        // would sort before "17.9" and the newer release would be lost.
        QTest::newRow("17.10 after 17.9") << v("17.9") << v("17.10") << v("17.10");
        QTest::newRow("17.2 after 17.9") << v("17.9") << v("17.2") << v("17.9");
        QTest::newRow("none after 17.9") << v("17.9") << std::optional<QString>() << v("17.9");
        QTest::newRow("first") << std::optional<QString>() << v("17.2") << v("17.2");
    }
    void recordedRunRaisesTheKnownRelease()
    {
        QFETCH(std::optional<QString>, known);
        QFETCH(std::optional<QString>, release);
        QFETCH(std::optional<QString>, expected);
        DownloadPlan stored = plan({});
        stored.knownReleaseVersion = known;
        settings().setDownloadPlans({stored});

        engine().recordPlanRun(stored.id, PlanTrigger::scheduled, release, 3);

        const DownloadPlan after = storedPlan(stored.id);
        QCOMPARE(after.knownReleaseVersion, expected);
        QCOMPARE(after.lastRun->queued, 3);
        // The record keeps the release as it was passed in, even when the known one stays higher.
        // In the second row the run says 17.2 while the plan still knows 17.9.
        QCOMPARE(after.lastRun->releaseVersion, release);
        // Recording a run does not count as news of a release; that date is set by the pass after
        // a catalogue load.
        QVERIFY(!after.releaseChangedAt);
    }

    void editingPlans()
    {
        loadCatalogue({build(QStringLiteral("iPad14,1"), QStringLiteral("17.1"), QStringLiteral("21B80"))});
        const QUuid created = engine().createPlan(PlanTemplate::latestIPad);
        // A second call for the same template gives back the existing plan's id, so repeated
        // clicks do not pile up equal plans. The single log entry below shows that nothing was
        // created again.
        QCOMPARE(engine().createPlan(PlanTemplate::latestIPad), created);
        QCOMPARE(settings().downloadPlans().size(), 1);
        QCOMPARE(entries(ActivityLogKind::info),
                 QStringList{QStringLiteral("plan.activity.created.message ") + storedPlan(created).name
                             + QStringLiteral(" 1")});

        DownloadPlan renamed = storedPlan(created);
        renamed.name = QStringLiteral("Tablets");
        engine().updatePlan(renamed);
        QCOMPARE(storedPlan(created).name, QStringLiteral("Tablets"));

        // addPlan() does not look for an existing id, so the list now holds two plans with the
        // same one. deletePlan() removes by id and takes both.
        engine().addPlan(renamed); // the same id twice
        QCOMPARE(settings().downloadPlans().size(), 2);
        engine().deletePlan(renamed);
        QVERIFY(settings().downloadPlans().isEmpty());
        QVERIFY(!model().planStatuses().contains(created));
        // The message carries the new name, so the rename had reached the plan before it was
        // deleted.
        QCOMPARE(entries(ActivityLogKind::info).last(), QStringLiteral("plan.activity.deleted.message Tablets"));
    }

    void selectingDevices()
    {
        // No catalogue is loaded yet, so the template has no devices to select.
        QCOMPARE(engine().selectTemplateDevices(PlanTemplate::latestIPhone), 0);
        const IPSWFirmware present =
            build(QStringLiteral("iPhone15,2"), QStringLiteral("17.1"), QStringLiteral("21B80"));
        const IPSWFirmware missing =
            build(QStringLiteral("iPhone15,3"), QStringLiteral("17.1"), QStringLiteral("21B81"));
        loadCatalogue({present, missing});
        model().setDownloadedFirmware({libraryFile(*present.filename)});

        // Returns how many devices were newly selected. The one whose file is already there is
        // left out, and a repeated call gives 0 because the other is selected by then.
        QCOMPARE(engine().selectTemplateDevices(PlanTemplate::latestIPhone), 1);
        QCOMPARE(model().selectedDeviceIDs(), QSet<QString>{missing.identifier});
        QCOMPARE(engine().selectTemplateDevices(PlanTemplate::latestIPhone), 0);
    }

    // --- After a catalogue load -------------------------------------------------------------

    // A first load records the release only; a newer one is recorded, announced and, for a
    // plan that keeps up to date and has run, run with the load's trigger.
    void catalogueLoadTracksReleases_data()
    {
        QTest::addColumn<std::optional<QString>>("known");
        QTest::addColumn<bool>("failedLoad");
        QTest::addColumn<std::optional<QString>>("expected");
        QTest::addColumn<bool>("announced");
        const auto v = [](const char* text) { return std::optional<QString>(QString::fromLatin1(text)); };
        QTest::newRow("first load") << std::optional<QString>() << false << v("18.0") << false;
        QTest::newRow("newer") << v("17.6") << false << v("18.0") << true;
        // The catalogue offers 18.0 after 18.1 was known. The known release is not lowered, so the
        // return of 18.1 would not be announced a second time.
        QTest::newRow("pulled") << v("18.1") << false << v("18.1") << false;
        QTest::newRow("failed load") << v("17.6") << true << v("17.6") << false;
    }
    void catalogueLoadTracksReleases()
    {
        QFETCH(std::optional<QString>, known);
        QFETCH(bool, failedLoad);
        QFETCH(std::optional<QString>, expected);
        QFETCH(bool, announced);
        loadCatalogue({build(QStringLiteral("iPhone15,2"), QStringLiteral("18.0"), QStringLiteral("22A1")),
                       build(QStringLiteral("iPhone15,3"), QStringLiteral("18.0"), QStringLiteral("22A2")),
                       build(QStringLiteral("iPhone15,4"), QStringLiteral("18.0"), QStringLiteral("22A3"))});
        DownloadPlan stored =
            plan({QStringLiteral("iPhone15,2"), QStringLiteral("iPhone15,3"), QStringLiteral("iPhone15,4")},
                 PlanCleanup::keep);
        stored.knownReleaseVersion = known;
        // Gives the plan an earlier run, without which it would not be run automatically. The
        // manual trigger stored here is what the check of the last run's trigger is later told
        // apart from.
        stored.lastRun = PlanRunRecord{Date::now(), PlanTrigger::manual, known, 0};
        settings().setDownloadPlans({stored});
        // Both channels are switched on in all rows, so an empty recorder means that nothing was
        // announced and not that the channel was off.
        settings().setNotifyOnDownloadComplete(true);
        WebhookSettings channels;
        channels.notifyGeneric = true;
        channels.genericWebhookURL = QStringLiteral("https://hooks.example/x");
        settings().setWebhookSettings(channels);
        // The catalogue loaded above stays in place, as after a failed reload. The error alone has
        // to keep its releases from being taken as news.
        if (failedLoad)
            model().setDeviceLoadError(QStringLiteral("offline"));

        engine().refreshPlansAfterCatalogLoad(PlanTrigger::scheduled);

        const DownloadPlan after = storedPlan(stored.id);
        QCOMPARE(after.knownReleaseVersion, expected);
        QCOMPARE(after.releaseChangedAt.has_value(), announced);
        QCOMPARE(entries(ActivityLogKind::info)
                     .contains(QStringLiteral("plan.activity.release ") + stored.name + QStringLiteral(" 18.0 3")),
                 announced);
        // Every loaded case has missing files and a run before: it runs, unless the load failed.
        QCOMPARE(m_families->countPrefix(QStringLiteral("enqueue")), failedLoad ? 0 : 3);
        if (!failedLoad)
            QCOMPARE(after.lastRun->trigger, PlanTrigger::scheduled);
        QCOMPARE(m_notifier->requests.size(), announced ? 1 : 0);
        QCOMPARE(m_webhooks->sent.size(), announced ? 1 : 0);
        if (!announced)
            return;
        // The identifier is made of the plan's id in upper case and the release, so another plan
        // or a later release gets a notification of its own.
        QCOMPARE(m_notifier->requests.first().identifier,
                 QStringLiteral("plan-release-") + stored.id.toString(QUuid::WithoutBraces).toUpper()
                     + QStringLiteral("-18.0"));
        QCOMPARE(m_webhooks->sent.first().first, WebhookEvent::planUpdated);
    }

    // The settling waits for a hanging removal at most 120 s on the clock.
    void settlingGivesUpOnAHangingRemoval()
    {
        LocalFirmwareRecord old;
        supersededSetup(PlanCleanup::deletePermanently, &old);
        QSemaphore entered;
        QSemaphore gate;
        m_beforeRemoval = [&] {
            entered.release();
            gate.acquire();
        };

        // track() starts the settling and keeps its outcome, so the test can look at it between
        // steps without awaiting it.
        const auto settled = track(engine().settleLibraryAndPlans());
        // The rescan is asked for without a delay, unlike the 350 ms after a removal, since the
        // settling waits for its result.
        QCOMPARE(m_library->calls, QStringList{QStringLiteral("rescan 0")});
        QVERIFY(entered.tryAcquire(1, 10000));
        QVERIFY(!settled->finished());
        // The limit is met exactly: not finished at 119 s, finished at 120 s. The second check
        // needs no event loop, because the advance itself wakes the sleeper.
        m_clock->advance(119s);
        QVERIFY(!settled->finished());
        m_clock->advance(1s);
        QVERIFY(settled->finished());
        // Giving up ends the waiting and not the removal. The removal is still marked as in flight
        // and finishes in its own time once the gate opens.
        QVERIFY(!engine().planCleanupInFlight().isEmpty());

        gate.release();
        QTRY_VERIFY(engine().planCleanupInFlight().isEmpty());
        QVERIFY(!QFile::exists(old.id));
    }

    // The old file is superseded here too, but under `keep` no removal starts. The settling
    // therefore ends without a single advance of the clock.
    void settlingReturnsAtOnceWithoutRemovals()
    {
        supersededSetup(PlanCleanup::keep);
        const auto settled = track(engine().settleLibraryAndPlans());
        QVERIFY(settled->finished());
        QVERIFY(!settled->error);
    }

    // A model destroyed while a removal runs: the file still goes, nothing else happens.
    void modelDestroyedDuringRemoval()
    {
        LocalFirmwareRecord old;
        const DownloadPlan stored = supersededSetup(PlanCleanup::deletePermanently, &old);
        QSemaphore entered;
        QSemaphore gate;
        m_beforeRemoval = [&] {
            entered.release();
            gate.acquire();
        };
        bool completed = false;
        engine().cleanupPlanFiles({old.fileName}, stored, true, PlanRemovalReason::superseded,
                                  [&] { completed = true; });
        QVERIFY(entered.tryAcquire(1, 10000));
        // The removal's thread is still held at this point, so the destructor must not wait for
        // it. If it did, the gate below would not be reached and the test would hang.
        m_model.reset();
        gate.release();
        QTRY_VERIFY(!QFile::exists(old.id));
        // Runs the event loop for a moment after the file has gone, so a late callback to the
        // destroyed model would have its chance to show.
        QTest::qWait(50);
        QVERIFY(!completed);
        // The settings outlive the model and still hold the old entry: the ledger is shortened by
        // the model when a removal reports back, and there was no model left to do so.
        QCOMPARE(storedPlan(stored.id).ledger, stored.ledger);
    }
};

VELTRANE_GUILESS_TEST_MAIN(TestPlanEngine)
#include "tst_planengine.moc"

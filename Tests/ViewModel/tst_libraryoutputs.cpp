// What the application model concludes from the library: the version index, the update
// check, the unsigned-file announcement, the badge, the widget snapshot and the companion
// index, over recording fakes and a manual scheduler.

#include "ViewModelHarness.h"

#include "Platform/InMemoryUserDefaults.h"
#include "Support/Doubles/RecordingDockTileBadge.h"
#include "Support/Doubles/RecordingLocalNotifier.h"
#include "Support/L10n/L10n.h"
#include "Support/TestProgram/TestMain.h"
#include "ViewModel/CatalogPresenter.h"
#include "ViewModel/CompanionIndexExporting.h"
#include "ViewModel/FirmwarePresenceChecking.h"
#include "ViewModel/LibraryOutputs.h"
#include "ViewModel/TransferSummaryReading.h"
#include "ViewModel/WebhookEventSending.h"
#include "ViewModel/WidgetSnapshotPublishing.h"

#include <QCoro/QCoroSignal>

namespace {

// Answers every presence check with one kind, and records the builds asked about.
class ScriptedPresence final : public QObject, public FirmwarePresenceChecking
{
    Q_OBJECT

public:
    // A test that sets no answer gets inconclusive, which the update check treats like a missing
    // file: the newest signed build is then offered as an update.
    LocalFirmwareCheck answer = LocalFirmwareCheck::inconclusive();
    QStringList asked;
    bool holds = false; // waits for release() before answering

    // The question is recorded before any wait, so a test can count it while the answer is still
    // held back. The answer is read after the wait, so a test may still change it before calling
    // release(). The cancellation token is ignored, and cancelling does not end a held check.
    QCoro::Task<LocalFirmwareCheck> checkPlannedFile(IPSWFirmware firmware, bool verifyDigest,
                                                     Async::CancellationToken) override
    {
        asked.append(firmware.buildid + (verifyDigest ? QStringLiteral(" verify") : QString()));
        if (holds)
            co_await qCoro(this, &ScriptedPresence::released);
        co_return answer;
    }
    // Wakes the checks that are already waiting on the signal. A release() before the check has
    // reached its wait is lost, and because holds stays true, the next check waits for a release
    // of its own.
    void release() { Q_EMIT released(); }

Q_SIGNALS:
    void released();
};

class RecordingWebhooks final : public WebhookEventSending
{
public:
    QStringList messages;
    // QVERIFY returns from this function when it fails, so an event of another kind marks the test
    // as failed and its message is not recorded. The settings are ignored here; whether a message
    // should be sent at all has to be decided before this call.
    void send(const QString& message, WebhookEvent event, const WebhookSettings&) override
    {
        QVERIFY(event == WebhookEvent::firmwareUnsigned);
        messages.append(message);
    }
};

class RecordingSnapshots final : public WidgetSnapshotPublishing
{
public:
    QList<WidgetSnapshot> snapshots;
    void publish(const WidgetSnapshot& snapshot) override { snapshots.append(snapshot); }
};

class RecordingCompanionIndex final : public CompanionIndexExporting
{
public:
    QStringList writes;
    // Keeps path, app version and number of records as one text, for example
    // "/index/mac-firmware.json 2.4 0", so a test compares the number of writes and their content
    // in one step. The catalogue and the time are not recorded.
    void scheduleWrite(const QList<LocalFirmwareRecord>& records, const FirmwareCatalog&, const QString& appVersion,
                       const QDateTime&, const QString& path) override
    {
        writes.append(QStringLiteral("%1 %2 %3").arg(path, appVersion).arg(records.size()));
    }
};

// The values are read at each call, so a test can change them after the fixture is built and the
// next badge or snapshot pass sees the new numbers.
class FixedTransfers final : public TransferSummaryReading
{
public:
    int active = 0;
    int failed = 0;
    QStringList titles;
    int activeTransferCount() const override { return active; }
    int failedDownloadBadgeCount() const override { return failed; }
    QStringList activeTransferTitles() const override { return titles; }
};

// The one "now" of these tests: the fixture's clock returns it and entry() counts ages back from
// it. Ages are therefore exact, and a limit such as 43200 s can be tested on the second.
const Date checkTime = Date::fromUnixSeconds(1'800'000'000);

// "17.1/21B80/s" or "17.0/21A329/u": version, build, signed; file "<id>_<version>_<build>_Restore.ipsw".
IPSWFirmware build(const QString& identifier, const QString& line)
{
    const QStringList parts = line.split(QLatin1Char('/'));
    IPSWFirmware firmware;
    firmware.identifier = identifier;
    firmware.version = parts.at(0);
    firmware.buildid = parts.at(1);
    // Any third part other than "s" makes the build unsigned. The line must have all three parts,
    // since at() does not accept an index past the end.
    firmware.isSigned = parts.at(2) == QLatin1String("s");
    firmware.filename = QStringLiteral("%1_%2_%3_Restore.ipsw").arg(identifier, firmware.version, firmware.buildid);
    return firmware;
}

// The id is the path, and the announcement remembers files by id, so two records with the same
// file name count as the same file there. The default size of 1 lets a total in bytes be worked
// out from the number of files.
LocalFirmwareRecord record(const std::optional<QString>& identifier, const QString& fileName, qint64 size = 1)
{
    LocalFirmwareRecord record;
    record.id = QStringLiteral("/lib/") + fileName;
    record.fileName = fileName;
    record.deviceIdentifier = identifier;
    record.fileSize = size;
    return record;
}

// Uses the same name pattern as build(), so a library file and a catalogue build given the same
// identifier, version and build match by file name. A test that wants no match passes a build that
// the catalogue lacks.
LocalFirmwareRecord restoreFile(const QString& identifier, const QString& version, const QString& buildID)
{
    return record(identifier, QStringLiteral("%1_%2_%3_Restore.ipsw").arg(identifier, version, buildID));
}

// The age is subtracted from checkTime: 60 means fetched one minute before the check, and a
// negative age puts the fetch in the future.
FirmwareCatalog::Entry entry(QList<IPSWFirmware> firmwares, double ageSeconds,
                             FirmwareCatalog::Source source = FirmwareCatalog::Source::device)
{
    return {std::move(firmwares), checkTime.addingSeconds(-ageSeconds), source};
}

// Gives one text per update, such as "iPhone15,2 17.0>17.2", in the order of the model's list, so
// comparing the texts also checks the order.
QStringList updateTexts(const IPSWViewModel& model)
{
    QStringList texts;
    for (const FirmwareUpdateAvailability& update : model.firmwareUpdatesAvailable())
        texts.append(
            QStringLiteral("%1 %2>%3").arg(update.device.identifier, update.localVersion, update.latestVersion));
    return texts;
}

QStringList unsignedNames(const IPSWViewModel& model)
{
    QStringList names;
    for (const UnsignedLocalFirmware& file : model.unsignedLocalFirmware())
        names.append(file.fileName);
    return names;
}

// Titles and messages of the log, oldest first.
QStringList logLines(const IPSWViewModel& model)
{
    // The model lists the newest entry first and prepend() turns that round. In the tests, last()
    // on this list is therefore the line written most recently.
    QStringList lines;
    for (const ActivityLogEntry& entry : model.activityLog())
        lines.prepend(entry.title + QStringLiteral(": ") + entry.message);
    return lines;
}

} // namespace

// A model over the harness whose outputs are the real LibraryOutputs with recording services.
class OutputsFixture
{
public:
    // The members are initialised in the order of their declaration before this body runs, so the
    // fakes, the defaults and the harness all exist here. The model is made at the very end
    // because it takes the finished dependencies by move.
    OutputsFixture()
    {
        LibraryOutputServices services;
        services.presence = presence;
        services.notifier = notifier;
        services.webhooks = webhooks;
        // A plain pointer to a member, unlike the shared pointers around it. It stays valid for
        // the model because the harness, which owns the model, is declared after the defaults and
        // so is destroyed before them.
        services.defaults = &defaults;
        services.badge = badge;
        services.widgetSnapshots = snapshots;
        services.companionIndex = companion;
        services.transfers = transfers;
        services.now = [] { return checkTime; };
        services.appVersion = [] { return QStringLiteral("2.4"); };
        IPSWViewModel::Dependencies dependencies = modelDependencies(std::make_shared<ScriptedStateStore>());
        // The model's delays run on the harness's manual scheduler, so they elapse through
        // harness.advance() and the tests can check the millisecond before and the millisecond of
        // a write.
        dependencies.scheduler = harness.scheduler;
        // One fake serves both downloads and plans, so "plans" and "enqueue" calls land in a
        // single list and their order and number can be compared together.
        dependencies.downloads = harness.families;
        dependencies.plans = harness.families;
        dependencies.companionIndexPath = QStringLiteral("/index/mac-firmware.json");
        dependencies.libraryOutputs = services;
        giveNoDownloader(dependencies);
        harness.model = std::make_unique<IPSWViewModel>(*harness.settings, std::move(dependencies));
    }

    IPSWViewModel& model() { return *harness.model; }
    // Runs the event loop until the check has finished, so the results are in the model on return.
    // With presence->holds set, a check that gets as far as asking about a file would not return
    // from here.
    void check(bool verify = false) { QCoro::waitFor(model().checkFirmwareUpdates(verify)); }

    std::shared_ptr<ScriptedPresence> presence = std::make_shared<ScriptedPresence>();
    std::shared_ptr<RecordingLocalNotifier> notifier = std::make_shared<RecordingLocalNotifier>();
    std::shared_ptr<RecordingWebhooks> webhooks = std::make_shared<RecordingWebhooks>();
    std::shared_ptr<RecordingDockTileBadge> badge = std::make_shared<RecordingDockTileBadge>();
    std::shared_ptr<RecordingSnapshots> snapshots = std::make_shared<RecordingSnapshots>();
    std::shared_ptr<RecordingCompanionIndex> companion = std::make_shared<RecordingCompanionIndex>();
    std::shared_ptr<FixedTransfers> transfers = std::make_shared<FixedTransfers>();
    InMemoryUserDefaults defaults;
    // Last: the model goes before the services it was given.
    ViewModelHarness harness;
};

class LibraryOutputsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // In key echo mode a text is its key followed by its arguments, such as
    // "activity.updates_available.message 1". The expected texts below depend on this and not on a
    // translation.
    void initTestCase() { L10n::setKeyEchoMode(true); }

    // --- Local versions ---

    void libraryChangeRebuildsTheIndexAndSchedulesTheRefreshes()
    {
        OutputsFixture fixture;
        // Drops the calls made while the model was built, so that the calls checked below come
        // from the library change.
        fixture.harness.families->calls.clear();
        fixture.model().setDownloadedFirmware({
            restoreFile(QStringLiteral("iPhone15,2"), QStringLiteral("17.1"), QStringLiteral("21B80")),
            restoreFile(QStringLiteral("iPhone15,2"), QStringLiteral("17.1"), QStringLiteral("21B80")),
            restoreFile(QStringLiteral("iPhone15,2"), QStringLiteral("17.2"), QStringLiteral("21C5029g")),
            record(QStringLiteral("iPhone15,2"), QStringLiteral("iPhone15,2_17.3_Restore.ipsw")),
            record(std::nullopt, QStringLiteral("iPhone15,3_17.0_21A329_Restore.ipsw"), 5),
            record(QStringLiteral("iPad7,1"), QStringLiteral("iPad_17_21A329_Restore.ipsw")),
        });
        // Two equal 17.1 files give two entries, so the index does not remove duplicates between
        // files. The 17.3 file counts although its name has no build. The 21C5029g file, the file
        // without a device identifier and the iPad file leave no entry.
        QCOMPARE(
            fixture.model().libraryOutputs().localVersionsByIdentifier(),
            (QHash<QString, QStringList>{{QStringLiteral("iPhone15,2"),
                                          {QStringLiteral("17.1"), QStringLiteral("17.1"), QStringLiteral("17.3")}}}));
        // All six files count towards the size, also those left out of the index: five of the
        // default 1 byte and one of 5 bytes make 10.
        QCOMPARE(fixture.model().libraryTotalBytes(), qint64(10));
        QVERIFY(fixture.harness.families->calls.contains(QStringLiteral("plans")));

        fixture.harness.families->calls.clear();
        fixture.model().setDownloadedFirmware({});
        QVERIFY(fixture.model().libraryOutputs().localVersionsByIdentifier().isEmpty());
        QCOMPARE(fixture.model().libraryTotalBytes(), qint64(0));
        // Emptying the library asks for the plans exactly once; a second request would fail this
        // comparison.
        QCOMPARE(fixture.harness.families->calls, QStringList{QStringLiteral("plans")});
    }

    // One file made for three models is in the library for each of them, however the scan
    // matched it; a model named twice counts once, and the model's row reads "in library".
    void aSharedFileCountsForEveryModelItNames()
    {
        OutputsFixture fixture;
        // The name lists iPhone11,4 twice, and the record below is matched to iPhone11,2 alone.
        // The other two models can get into the index only through the file name.
        const QString shared = QStringLiteral("iPhone11,2,iPhone11,4,iPhone11,6,iPhone11,4_17.1_21B80_Restore.ipsw");
        QList<IPSWFirmware> builds{build(QStringLiteral("iPhone11,6"), "17.1/21B80/s")};
        fixture.model().setFirmwareCatalog(FirmwareCatalog({{QStringLiteral("iPhone11,6"), entry(builds, 60)}}));
        fixture.model().setDownloadedFirmware({record(QStringLiteral("iPhone11,2"), shared)});
        const QStringList once{QStringLiteral("17.1")};
        QCOMPARE(fixture.model().libraryOutputs().localVersionsByIdentifier(),
                 (QHash<QString, QStringList>{{QStringLiteral("iPhone11,2"), once},
                                              {QStringLiteral("iPhone11,4"), once},
                                              {QStringLiteral("iPhone11,6"), once}}));
        // iPhone11,6 is not the record's own identifier, so the row's status shows that rows too
        // go by the models in the file name and not by the scan's match.
        QCOMPARE(fixture.model().catalog().rowState(testDevice(QStringLiteral("iPhone11,6"))).status,
                 CatalogRowState::Status::current(QStringLiteral("17.1")));
    }

    // --- Update check ---

    // One library device, iPhone15,2, holding local version `local` (file names), against a
    // fresh device list of builds "version/build/s|u".
    void comparesTheLocalVersionNumerically_data()
    {
        QTest::addColumn<QString>("local");
        QTest::addColumn<QStringList>("builds");
        QTest::addColumn<QStringList>("updates");
        // The trailing space is part of the expected text: id + "17.1>17.1.1" gives "iPhone15,2
        // 17.1>17.1.1", the form updateTexts() produces.
        const QString id = QStringLiteral("iPhone15,2 ");
        QTest::newRow("same") << "17.1" << QStringList{"17.1/21B80/s"} << QStringList{};
        QTest::newRow("point release") << "17.1" << QStringList{"17.1.1/21B91/s", "17.1/21B80/s"}
                                       << QStringList{id + "17.1>17.1.1"};
        // Compared as text, "17.10" sorts before "17.9", because '1' is less than '9', and the
        // update would be missed. The next row is the reverse case, where a text comparison would
        // offer the older 17.9 as an update.
        QTest::newRow("17.10 after 17.9") << "17.9" << QStringList{"17.10/21X1/s"} << QStringList{id + "17.9>17.10"};
        QTest::newRow("library newer") << "17.10" << QStringList{"17.9/21W1/s"} << QStringList{};
        // Only signed builds are candidates. The unsigned 17.2 is passed over, the newest signed
        // build is 17.1, and that equals the local version. In the next row no candidate is left,
        // so 17.0 gets no update although 17.2 exists.
        QTest::newRow("newest unsigned") << "17.1" << QStringList{"17.2/21C62/u", "17.1/21B80/s"} << QStringList{};
        QTest::newRow("nothing signed") << "17.0" << QStringList{"17.2/21C62/u"} << QStringList{};
    }
    void comparesTheLocalVersionNumerically()
    {
        QFETCH(QString, local);
        QFETCH(QStringList, builds);
        QFETCH(QStringList, updates);
        OutputsFixture fixture;
        const QString id = QStringLiteral("iPhone15,2");
        QList<IPSWFirmware> firmwares;
        for (const QString& line : builds)
            firmwares.append(build(id, line));
        fixture.model().setDevices({testDevice(id)});
        fixture.model().setFirmwareCatalog(FirmwareCatalog({{id, entry(firmwares, 60)}}));
        // No catalogue build is called X1, so the file matches none by name. That leaves the
        // version in the file name to decide, and no file is reported as unsigned beside the
        // result.
        fixture.model().setDownloadedFirmware({restoreFile(id, local, QStringLiteral("X1"))});
        fixture.check();
        QCOMPARE(updateTexts(fixture.model()), updates);
        // When the local version is readable and no verification is asked for, the versions alone
        // decide and no file is looked at.
        QVERIFY(fixture.presence->asked.isEmpty());
        QCOMPARE(logLines(fixture.model()).last(),
                 updates.isEmpty()
                     ? QStringLiteral("library.updates.check.title: library.updates.check.up_to_date")
                     : QStringLiteral("activity.updates_available.title: activity.updates_available.message 1"));
    }

    // A library that holds the newest build by name: a verifying check looks at that file, and
    // a damaged copy is reported as the newest build missing, never as "up to date".
    void verifyingCheckLooksAtTheNewestBuildsFile_data()
    {
        QTest::addColumn<bool>("verify");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("reason"); // of an incomplete answer; empty: complete
        QTest::addColumn<QStringList>("asked");
        QTest::addColumn<bool>("upToDate");
        const QString newest = QStringLiteral("iPhone15,2_17.1_21B80_Restore.ipsw");
        const QStringList asked{QStringLiteral("21B80 verify")};
        QTest::newRow("intact") << true << newest << QString() << asked << true;
        QTest::newRow("damaged") << true << newest << QStringLiteral("checksum") << asked << false;
        // The library file is matched to the newest build ignoring case; otherwise this copy would
        // not be asked about and the damage would go unseen.
        QTest::newRow("damaged, name in other case")
            << true << newest.toUpper() << QStringLiteral("checksum") << asked << false;
        // This reason says that nothing lies at the planned path, while the library does hold the
        // file by name. It is therefore not taken as damage, unlike the checksum reason above, and
        // the device stays up to date.
        QTest::newRow("held elsewhere than planned")
            << true << newest << QStringLiteral("download.local_file_missing") << asked << true;
        // The scripted answer would report damage, but without verification the question is not
        // asked, and the equal version 17.1 is enough.
        QTest::newRow("interactive check does not hash")
            << false << newest << QStringLiteral("checksum") << QStringList{} << true;
        // The library file has the newest version but another build, so its name is not that of
        // the newest build's file. There is nothing to verify, and the equal version again means
        // up to date.
        QTest::newRow("same version, other file") << true << QStringLiteral("iPhone15,2_17.1_21B79_Restore.ipsw")
                                                  << QStringLiteral("checksum") << QStringList{} << true;
    }
    void verifyingCheckLooksAtTheNewestBuildsFile()
    {
        QFETCH(bool, verify);
        QFETCH(QString, fileName);
        QFETCH(QString, reason);
        QFETCH(QStringList, asked);
        QFETCH(bool, upToDate);
        OutputsFixture fixture;
        fixture.presence->answer =
            reason.isEmpty() ? LocalFirmwareCheck::complete({}) : LocalFirmwareCheck::incomplete(reason);
        const QString id = QStringLiteral("iPhone15,2");
        fixture.model().setDevices({testDevice(id)});
        fixture.model().setFirmwareCatalog(
            FirmwareCatalog({{id, entry({build(id, QStringLiteral("17.1/21B80/s"))}, 60)}}));
        fixture.model().setDownloadedFirmware({record(id, fileName)});
        fixture.check(verify);
        QCOMPARE(fixture.presence->asked, asked);
        // A damaged copy does not count as a local version, so the update reads "?>17.1" although
        // the file name says 17.1. With the version from the name it would read 17.1>17.1.
        QCOMPARE(updateTexts(fixture.model()),
                 upToDate ? QStringList{} : QStringList{QStringLiteral("iPhone15,2 ?>17.1")});
        QCOMPARE(logLines(fixture.model()).last(),
                 upToDate ? QStringLiteral("library.updates.check.title: library.updates.check.up_to_date")
                          : QStringLiteral("activity.updates_available.title: activity.updates_available.message 1"));
    }

    // Fresh means a per-device list fetched less than 43200 s ago, not in the future.
    void notComparedDevicesKeepTheirEarlierResults_data()
    {
        QTest::addColumn<double>("age");
        QTest::addColumn<int>("source");
        QTest::addColumn<bool>("compared");
        QTest::newRow("fresh") << 60.0 << int(FirmwareCatalog::Source::device) << true;
        QTest::newRow("just now") << 0.0 << int(FirmwareCatalog::Source::device) << true;
        // The limit itself is already stale: an age of 43200 s is not compared, anything below it
        // down to 0 is.
        QTest::newRow("stale") << 43200.0 << int(FirmwareCatalog::Source::device) << false;
        QTest::newRow("future") << -5.0 << int(FirmwareCatalog::Source::device) << false;
        // A recent fetch is not enough. The bulk and fallback rows have the same age as the fresh
        // one and differ from it in the source alone.
        QTest::newRow("bulk") << 60.0 << int(FirmwareCatalog::Source::bulk) << false;
        QTest::newRow("fallback") << 60.0 << int(FirmwareCatalog::Source::fallback) << false;
    }
    void notComparedDevicesKeepTheirEarlierResults()
    {
        QFETCH(double, age);
        QFETCH(int, source);
        QFETCH(bool, compared);
        OutputsFixture fixture;
        IPSWViewModel& model = fixture.model();
        const QString a = QStringLiteral("iPhone15,2");
        const QString b = QStringLiteral("iPad7,1");
        model.setDevices({testDevice(a), testDevice(b)});
        model.setDownloadedFirmware({restoreFile(a, QStringLiteral("17.0"), QStringLiteral("21A1")),
                                     restoreFile(b, QStringLiteral("16.0"), QStringLiteral("20A1"))});
        // Results of an earlier check: an update and an unsigned file of each device.
        const IPSWFirmware oldA = build(a, QStringLiteral("17.5/21F1/s"));
        const IPSWFirmware oldB = build(b, QStringLiteral("16.5/20F1/s"));
        // The earlier results name 17.5 and 16.5, while the catalogue below offers 17.2 and 16.2,
        // so each result shows whether it was carried over or newly found. The list starts with b,
        // so that an order taken over from it would show.
        model.setFirmwareUpdatesAvailable({{testDevice(b), QStringLiteral("16.0"), QStringLiteral("16.5"), oldB},
                                           {testDevice(a), QStringLiteral("17.0"), QStringLiteral("17.5"), oldA}});
        // Neither file is in the library or the catalogue. They can remain in the result only by
        // being carried over for a device that was not compared.
        model.setUnsignedLocalFirmware({{QStringLiteral("/lib/z"), QStringLiteral("z"), a, a, {}, {}, {}},
                                        {QStringLiteral("/lib/y"), QStringLiteral("y"), b, b, {}, {}, {}}});
        // Dismissed before the check, so that the false expected at the end shows that a check
        // with updates brings the banner back.
        model.setIsUpdateBannerDismissed(true);
        // a: fresh (newer build 17.2); b: as the row says (newer build 16.2).
        model.setFirmwareCatalog(FirmwareCatalog(
            {{a, entry({build(a, QStringLiteral("17.2/21C1/s"))}, 60)},
             {b, entry({build(b, QStringLiteral("16.2/20C1/s"))}, age, FirmwareCatalog::Source(source))}}));
        fixture.check();

        if (compared) {
            QCOMPARE(updateTexts(model),
                     (QStringList{QStringLiteral("iPhone15,2 17.0>17.2"), QStringLiteral("iPad7,1 16.0>16.2")}));
            QVERIFY(unsignedNames(model).isEmpty());
            // One line means that there was neither a warning about devices left out nor an
            // announcement of unsigned files.
            QCOMPARE(int(logLines(model).size()), 1);
            QCOMPARE(logLines(model).last(),
                     QStringLiteral("activity.updates_available.title: activity.updates_available.message 2"));
        } else {
            // New elements first, then the carried ones in their earlier order.
            QCOMPARE(updateTexts(model),
                     (QStringList{QStringLiteral("iPhone15,2 17.0>17.2"), QStringLiteral("iPad7,1 16.0>16.5")}));
            // The file z belonged to iPhone15,2, which was compared and has no unsigned file now,
            // so its old entry goes. The file y stays because nothing new is known about iPad7,1.
            QCOMPARE(unsignedNames(model), QStringList{QStringLiteral("y")});
            // The carried unsigned file is announced (for the first time here).
            QCOMPARE(logLines(model),
                     (QStringList{QStringLiteral("library.updates.check.title: library.updates.check.partial 1"),
                                  QStringLiteral("activity.unsigned.title: activity.unsigned.message 1"),
                                  QStringLiteral("activity.updates_available.title: "
                                                 "activity.updates_available.message 1")}));
        }
        QCOMPARE(model.isUpdateBannerDismissed(), false);
        QCOMPARE(model.isCheckingFirmwareUpdates(), false);
    }

    void noComparedDeviceWarnsAndReportsUpToDate()
    {
        OutputsFixture fixture;
        const QString a = QStringLiteral("iPhone15,2");
        fixture.model().setDevices({testDevice(a)});
        fixture.model().setDownloadedFirmware({restoreFile(a, QStringLiteral("17.0"), QStringLiteral("21A1"))});
        // No catalogue is set, so the one library device has no list to be compared with. The
        // check still runs to its end and logs both the warning and the result.
        fixture.check();
        QCOMPARE(logLines(fixture.model()),
                 (QStringList{QStringLiteral("library.updates.check.title: library.updates.check.partial 1"),
                              QStringLiteral("library.updates.check.title: library.updates.check.up_to_date")}));
    }

    void emptyLibraryOrDeviceListHasNothingToCompare_data()
    {
        QTest::addColumn<bool>("withLibrary");
        QTest::newRow("no library") << false;
        QTest::newRow("no devices") << true;
    }
    void emptyLibraryOrDeviceListHasNothingToCompare()
    {
        QFETCH(bool, withLibrary);
        OutputsFixture fixture;
        IPSWViewModel& model = fixture.model();
        const QString a = QStringLiteral("iPhone15,2");
        if (withLibrary)
            model.setDownloadedFirmware({restoreFile(a, QStringLiteral("17.0"), QStringLiteral("21A1"))});
        else
            model.setDevices({testDevice(a)});
        // An earlier result that a check with nothing to compare must leave alone; the single
        // entry is counted again after both checks.
        model.setFirmwareUpdatesAvailable(
            {{testDevice(a), QStringLiteral("?"), QStringLiteral("17.5"), build(a, QStringLiteral("17.5/21F1/s"))}});
        fixture.check();
        // The second call shows that the early return also clears the checking flag. If the flag
        // stayed set, this call would do nothing and the log would hold one line instead of two.
        fixture.check();
        QCOMPARE(
            logLines(model),
            QStringList(2, QStringLiteral("library.updates.check.title: library.updates.check.nothing_to_compare")));
        QCOMPARE(int(updateTexts(model).size()), 1);
        QCOMPARE(model.isCheckingFirmwareUpdates(), false);
    }

    // Files without a readable version: the newest signed build's planned file decides.
    void unknownLocalVersionAsksWhetherTheNewestBuildIsPresent_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("update");
        QTest::newRow("complete") << int(LocalFirmwareCheck::Kind::complete) << false;
        // A file that is present but could not be verified counts as present, so no update is
        // offered. Of the four answers, incomplete and inconclusive lead to an update.
        QTest::newRow("unverified") << int(LocalFirmwareCheck::Kind::unverified) << false;
        QTest::newRow("incomplete") << int(LocalFirmwareCheck::Kind::incomplete) << true;
        QTest::newRow("inconclusive (also no plan)") << int(LocalFirmwareCheck::Kind::inconclusive) << true;
    }
    void unknownLocalVersionAsksWhetherTheNewestBuildIsPresent()
    {
        QFETCH(int, answer);
        QFETCH(bool, update);
        OutputsFixture fixture;
        switch (LocalFirmwareCheck::Kind(answer)) {
        case LocalFirmwareCheck::Kind::complete: fixture.presence->answer = LocalFirmwareCheck::complete({}); break;
        case LocalFirmwareCheck::Kind::unverified: fixture.presence->answer = LocalFirmwareCheck::unverified({}); break;
        case LocalFirmwareCheck::Kind::incomplete:
            fixture.presence->answer = LocalFirmwareCheck::incomplete(QStringLiteral("missing"));
            break;
        // Inconclusive is the fake's default answer, so there is nothing to set.
        case LocalFirmwareCheck::Kind::inconclusive: break;
        }
        const QString a = QStringLiteral("iPhone15,2");
        fixture.model().setDevices({testDevice(a)});
        // This name has no version to read, so the versions cannot be compared and the check has
        // to ask about the newest signed build's file.
        fixture.model().setDownloadedFirmware({record(a, QStringLiteral("firmware.ipsw"))});
        fixture.model().setFirmwareCatalog(FirmwareCatalog(
            {{a, entry({build(a, QStringLiteral("17.2/21C62/s")), build(a, QStringLiteral("17.1/21B80/s"))}, 60)}}));
        fixture.check(true);
        // Both builds are signed, yet only one question is asked, for 17.2. The verify flag of the
        // check is passed on to the question.
        QCOMPARE(fixture.presence->asked, QStringList{QStringLiteral("21C62 verify")});
        QCOMPARE(updateTexts(fixture.model()),
                 update ? QStringList{QStringLiteral("iPhone15,2 ?>17.2")} : QStringList{});
    }

    void unsignedFilesMatchByNameIgnoringCase()
    {
        OutputsFixture fixture;
        IPSWViewModel& model = fixture.model();
        const QString a = QStringLiteral("iPhone15,2");
        model.setDevices({testDevice(a, QStringLiteral("iPhone 14 Pro"))});
        LocalFirmwareRecord upper = record(a, QStringLiteral("IPHONE15,2_17.0_21A329_RESTORE.IPSW"));
        // This record brings its own device name, which is expected to win over the name in the
        // device list. The second file has none and takes "iPhone 14 Pro" from the list.
        upper.deviceName = QStringLiteral("My iPhone");
        model.setDownloadedFirmware({upper, restoreFile(a, QStringLiteral("16.0"), QStringLiteral("20A362")),
                                     record(a, QStringLiteral("custom.ipsw"))});
        // No build is signed: no update, but both files are reported; the catalogue service
        // names no file for the older build, which is found by its address's name.
        IPSWFirmware older = build(a, QStringLiteral("16.0/20A362/u"));
        // The address must be put together before the file name is reset, because it takes its
        // last part from that name. Afterwards the address is the only place where the build's
        // file name can be found.
        older.url = QStringLiteral("https://updates.cdn-apple.com/2022/") + *older.filename;
        older.filename.reset();
        model.setFirmwareCatalog(FirmwareCatalog({{a, entry({build(a, QStringLiteral("17.0/21A329/u")), older}, 60)}}));
        fixture.check();
        QVERIFY(model.firmwareUpdatesAvailable().isEmpty());
        // The unsigned files keep the library's order and the library's spelling of their names.
        // custom.ipsw matches no build and is left out.
        QCOMPARE(unsignedNames(model),
                 (QStringList{QStringLiteral("IPHONE15,2_17.0_21A329_RESTORE.IPSW"),
                              QStringLiteral("iPhone15,2_16.0_20A362_Restore.ipsw")}));
        const UnsignedLocalFirmware& first = model.unsignedLocalFirmware().constFirst();
        QCOMPARE(first,
                 (UnsignedLocalFirmware{upper.id, upper.fileName, QStringLiteral("My iPhone"), a,
                                        QStringLiteral("17.0"), QStringLiteral("21A329"), QStringLiteral("iOS")}));
        QCOMPARE(model.unsignedLocalFirmware().at(1).deviceName, QStringLiteral("iPhone 14 Pro"));
    }

    void freshDeviceMissingFromTheDeviceListIsSkipped()
    {
        OutputsFixture fixture;
        const QString a = QStringLiteral("iPhone15,2");
        fixture.model().setDevices({testDevice(QStringLiteral("iPad7,1"))});
        fixture.model().setDownloadedFirmware({restoreFile(a, QStringLiteral("17.0"), QStringLiteral("21A1"))});
        fixture.model().setFirmwareCatalog(
            FirmwareCatalog({{a, entry({build(a, QStringLiteral("17.2/21C1/s"))}, 60)}}));
        fixture.check();
        QVERIFY(fixture.model().firmwareUpdatesAvailable().isEmpty());
        // The newer build 17.2 is ignored because the device list has no iPhone15,2. The device is
        // not counted as left out either, so there is no partial warning before the "up to date"
        // line.
        QCOMPARE(logLines(fixture.model()),
                 QStringList{QStringLiteral("library.updates.check.title: library.updates.check.up_to_date")});
    }

    void secondCheckWhileOneRunsDoesNothing()
    {
        OutputsFixture fixture;
        fixture.presence->holds = true;
        const QString a = QStringLiteral("iPhone15,2");
        fixture.model().setDevices({testDevice(a)});
        // The unreadable version is what makes the check ask about a file. With a readable one it
        // would finish without waiting, and there would be no running check to collide with.
        fixture.model().setDownloadedFirmware({record(a, QStringLiteral("firmware.ipsw"))});
        fixture.model().setFirmwareCatalog(
            FirmwareCatalog({{a, entry({build(a, QStringLiteral("17.2/21C1/s"))}, 60)}}));
        // The task starts at once and runs up to the held question, so the checking flag is
        // already set on the next line.
        QCoro::Task<void> first = fixture.model().checkFirmwareUpdates(false);
        QVERIFY(fixture.model().isCheckingFirmwareUpdates());
        // Returns at once although the presence check is still held: a second call sees the flag
        // and neither logs nor asks. If it asked as well, this wait would not end.
        fixture.check();
        QVERIFY(fixture.model().activityLog().isEmpty());
        QCOMPARE(int(fixture.presence->asked.size()), 1);
        // Must come before the wait below, because the first check cannot finish until it is
        // released.
        fixture.presence->release();
        QCoro::waitFor(std::move(first));
        QCOMPARE(updateTexts(fixture.model()), QStringList{QStringLiteral("iPhone15,2 ?>17.2")});
        QCOMPARE(fixture.model().isCheckingFirmwareUpdates(), false);
    }

    void downloadAllUpdatesQueuesEachDeviceOnTheNextTurn()
    {
        OutputsFixture fixture;
        const QString a = QStringLiteral("iPhone15,2");
        const QString b = QStringLiteral("iPad7,1");
        fixture.model().setFirmwareUpdatesAvailable(
            {{testDevice(b), QStringLiteral("1"), QStringLiteral("2"), build(b, QStringLiteral("2/B2/s"))},
             {testDevice(a), QStringLiteral("1"), QStringLiteral("2"), build(a, QStringLiteral("2/A2/s"))}});
        fixture.harness.families->calls.clear();
        fixture.model().downloadAllUpdates();
        // The list is emptied during the call while the queueing waits for the event loop, so a
        // second click cannot queue the same updates twice.
        QVERIFY(fixture.model().firmwareUpdatesAvailable().isEmpty());
        QVERIFY(fixture.harness.families->calls.isEmpty());
        QTRY_COMPARE(fixture.harness.families->countPrefix(QStringLiteral("enqueue")), 2);
        // The devices are queued in the order of the update list, iPad7,1 first.
        QCOMPARE(
            fixture.harness.families->calls,
            (QStringList{QStringLiteral("enqueue iPad7,1 iPad7,1"), QStringLiteral("enqueue iPhone15,2 iPhone15,2")}));

        fixture.harness.families->calls.clear();
        fixture.model().downloadAllUpdates();
        // Gives work that was queued for the next turn the chance to run, so the empty call list
        // shows that an empty update list queues nothing.
        QCoreApplication::processEvents();
        QVERIFY(fixture.harness.families->calls.isEmpty());
    }

    // --- Unsigned announcement ---

    void announcesEachUnsignedFileOnce()
    {
        OutputsFixture fixture;
        // The setting for finished downloads also switches the notification about unsigned files.
        fixture.harness.settings->setNotifyOnDownloadComplete(true);
        WebhookSettings webhooks;
        webhooks.notifyDiscord = true;
        webhooks.discordWebhookURL = QStringLiteral("https://discord.example/hook");
        webhooks.notifyEventUnsigned = true;
        webhooks.templateUnsigned = QStringLiteral("{device} {os} {version} {build}");
        fixture.harness.settings->setWebhookSettings(webhooks);
        IPSWViewModel& model = fixture.model();
        const QString a = QStringLiteral("iPhone15,2");
        model.setDevices({testDevice(a, QStringLiteral("iPhone 14 Pro"))});
        const LocalFirmwareRecord one = restoreFile(a, QStringLiteral("17.0"), QStringLiteral("21A329"));
        const LocalFirmwareRecord two = restoreFile(a, QStringLiteral("16.0"), QStringLiteral("20A362"));
        model.setDownloadedFirmware({one, two});
        model.setFirmwareCatalog(FirmwareCatalog(
            {{a, entry({build(a, QStringLiteral("17.0/21A329/u")), build(a, QStringLiteral("16.0/20A362/u"))}, 60)}}));
        fixture.check();

        // Two files: one "many" notification and one message each.
        QCOMPARE(int(fixture.notifier->requests.size()), 1);
        const LocalNotificationRequest& request = fixture.notifier->requests.constFirst();
        QCOMPARE(request.identifier, QStringLiteral("firmware-unsigned"));
        QCOMPARE(request.title, QStringLiteral("activity.unsigned.title"));
        QCOMPARE(request.body, QStringLiteral("notification.unsigned.many 2"));
        // The messages come with 16.0 first, although the library and the catalogue both list 17.0
        // first. The placeholders of the template are filled from each file: "{device} {os}
        // {version} {build}" becomes "iPhone 14 Pro iOS 16.0 20A362".
        QCOMPARE(fixture.webhooks->messages,
                 (QStringList{QStringLiteral("iPhone 14 Pro iOS 16.0 20A362"),
                              QStringLiteral("iPhone 14 Pro iOS 17.0 21A329")}));
        QVERIFY(logLines(model).contains(QStringLiteral("activity.unsigned.title: activity.unsigned.message 2")));

        // The next check announces nothing.
        fixture.check();
        QCOMPARE(int(fixture.notifier->requests.size()), 1);
        QCOMPARE(int(fixture.webhooks->messages.size()), 2);
        // The first check wrote two lines, the announcement and "up to date"; the second added
        // just "up to date", which makes three.
        QCOMPARE(int(model.activityLog().size()), 3);

        // One file leaves the library: its key goes; it comes back under another path and
        // is announced again, alone.
        model.setDownloadedFirmware({one});
        fixture.check();
        // What is stored are the ids of the announced files, and an id is dropped once its file is
        // no longer in the library. This keeps the list from growing with files that are gone.
        QCOMPARE(fixture.defaults.arrayValue(QStringLiteral("announcedUnsignedFirmware")).value_or(QVariantList()),
                 QVariantList{one.id});
        LocalFirmwareRecord moved = two;
        moved.id = QStringLiteral("/elsewhere/") + two.fileName;
        model.setDownloadedFirmware({one, moved});
        fixture.check();
        QCOMPARE(int(fixture.notifier->requests.size()), 2);
        // A single new file gets the "one" text with device name and version instead of a count.
        // The file that stayed in the library is still remembered and is not counted again.
        QCOMPARE(fixture.notifier->requests.last().body,
                 QStringLiteral("notification.unsigned.one iPhone 14 Pro 16.0"));
        QCOMPARE(int(fixture.webhooks->messages.size()), 3);
    }

    void announcementChannelsFollowTheSettings_data()
    {
        QTest::addColumn<bool>("notify");
        QTest::addColumn<bool>("channel");
        QTest::addColumn<bool>("event");
        QTest::addColumn<int>("notifications");
        QTest::addColumn<int>("messages");
        QTest::newRow("all on") << true << true << true << 1 << 1;
        // The two channels are independent: switching notifications off does not hold back the
        // webhook message, and the next two rows show the reverse.
        QTest::newRow("notifications off") << false << true << true << 0 << 1;
        QTest::newRow("no active channel") << true << false << true << 1 << 0;
        QTest::newRow("event off") << true << true << false << 1 << 0;
    }
    void announcementChannelsFollowTheSettings()
    {
        QFETCH(bool, notify);
        QFETCH(bool, channel);
        QFETCH(bool, event);
        QFETCH(int, notifications);
        QFETCH(int, messages);
        OutputsFixture fixture;
        fixture.harness.settings->setNotifyOnDownloadComplete(notify);
        WebhookSettings webhooks;
        webhooks.notifyGeneric = channel;
        webhooks.genericWebhookURL = QStringLiteral("https://hooks.example/x");
        webhooks.notifyEventUnsigned = event;
        fixture.harness.settings->setWebhookSettings(webhooks);
        const UnsignedLocalFirmware file{QStringLiteral("/lib/a.ipsw"), QStringLiteral("a.ipsw"), QStringLiteral("A"),
                                         QStringLiteral("a"),           QStringLiteral("1.0"),    QStringLiteral("1A1"),
                                         QStringLiteral("iOS")};
        // The record's id is "/lib/a.ipsw", the same as that of the announced file, so the file
        // counts as still being in the library.
        fixture.model().setDownloadedFirmware({record(QStringLiteral("a"), QStringLiteral("a.ipsw"))});
        fixture.model().libraryOutputs().announceNewlyUnsignedFirmware({file});
        QCOMPARE(int(fixture.notifier->requests.size()), notifications);
        QCOMPARE(int(fixture.webhooks->messages.size()), messages);
        // The log line is written in every row, whatever the settings say about notifications and
        // webhooks.
        QCOMPARE(logLines(fixture.model()),
                 QStringList{QStringLiteral("activity.unsigned.title: activity.unsigned.message 1")});
    }

    void emptyAnnouncementPrunesAndAnUnreadableValueCountsAsEmpty()
    {
        OutputsFixture fixture;
        fixture.defaults.setValue(QStringLiteral("announcedUnsignedFirmware"),
                                  QVariantList{QStringLiteral("/lib/gone.ipsw"), QStringLiteral("/lib/a.ipsw")});
        fixture.model().setDownloadedFirmware({record(QStringLiteral("a"), QStringLiteral("a.ipsw"))});
        fixture.model().libraryOutputs().announceNewlyUnsignedFirmware({});
        // An announcement without files still tidies the stored list: gone.ipsw is not in the
        // library and is dropped, a.ipsw stays. Nothing is logged.
        QCOMPARE(fixture.defaults.arrayValue(QStringLiteral("announcedUnsignedFirmware")).value_or(QVariantList()),
                 QVariantList{QStringLiteral("/lib/a.ipsw")});
        QVERIFY(fixture.model().activityLog().isEmpty());

        // A number where a path is expected makes the stored list unreadable. It then counts as
        // empty, so a.ipsw is announced again below; the cost of a broken value is a repeated
        // message, not a missed one.
        fixture.defaults.setValue(QStringLiteral("announcedUnsignedFirmware"), QVariantList{qint64(4)});
        const UnsignedLocalFirmware file{QStringLiteral("/lib/a.ipsw"), QStringLiteral("a.ipsw"), {}, {}, {}, {}, {}};
        fixture.model().libraryOutputs().announceNewlyUnsignedFirmware({file});
        QCOMPARE(int(fixture.model().activityLog().size()), 1);
    }

    // --- Badge and widget snapshot ---

    void badgeFollowsItsMode_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("updates");
        QTest::addColumn<QString>("label");
        QTest::newRow("active") << int(DockBadgeMode::active) << 0 << "2";
        // Two active transfers and one failed download add up to 3; the rows around it count one
        // of the two alone.
        QTest::newRow("active and errors") << int(DockBadgeMode::activeAndErrors) << 0 << "3";
        QTest::newRow("errors") << int(DockBadgeMode::errors) << 0 << "1";
        QTest::newRow("updates") << int(DockBadgeMode::updates) << 1 << "1";
        // No updates give an empty label, not "0". Off gives an empty label as well, even with an
        // update waiting.
        QTest::newRow("updates, none") << int(DockBadgeMode::updates) << 0 << "";
        QTest::newRow("off") << int(DockBadgeMode::off) << 1 << "";
    }
    void badgeFollowsItsMode()
    {
        QFETCH(int, mode);
        QFETCH(int, updates);
        QFETCH(QString, label);
        OutputsFixture fixture;
        fixture.transfers->active = 2;
        fixture.transfers->failed = 1;
        fixture.harness.settings->setDockBadgeMode(DockBadgeMode(mode));
        if (updates)
            fixture.model().setFirmwareUpdatesAvailable({{testDevice(QStringLiteral("a")), QStringLiteral("1"),
                                                          QStringLiteral("2"), build(QStringLiteral("a"), "2/A2/s")}});
        // Building the model and all changes made since fall into one 300 ms window, so exactly
        // one label and one snapshot are expected.
        fixture.harness.advance(300ms);
        QCOMPARE(fixture.badge->labels, QStringList{label});
        QCOMPARE(int(fixture.snapshots->snapshots.size()), 1);
    }

    void twoChangesInABurstGiveOneSnapshot()
    {
        OutputsFixture fixture;
        fixture.harness.advance(300ms); // the one after construction
        fixture.badge->labels.clear();
        fixture.snapshots->snapshots.clear();
        fixture.transfers->active = 3;
        fixture.transfers->failed = 1;
        fixture.transfers->titles = {QStringLiteral("a — 10%"), QStringLiteral("b — 20%"), QStringLiteral("c — Queued"),
                                     QStringLiteral("d — Queued"), QStringLiteral("e — Paused")};
        IPSWViewModel& model = fixture.model();
        model.setDevices({testDevice(QStringLiteral("iPhone15,2"), QStringLiteral("iPhone 14 Pro")),
                          testDevice(QStringLiteral("iPhone15,3"), QStringLiteral("iPhone 14 Pro")),
                          testDevice(QStringLiteral("iPad7,1"), QStringLiteral("iPad"))});
        model.setDownloadedFirmware({record(std::nullopt, QStringLiteral("x.ipsw"))});
        const QString id = QStringLiteral("iPhone15,2");
        model.setDownloadTasks({{id, testTask(id, DownloadState::downloading(0.1))}});
        fixture.harness.advance(100ms);
        model.setDownloadTasks({{id, testTask(id, DownloadState::downloading(0.2))}});
        // The second change came 100 ms after the first and started the 300 ms anew. Now 399 ms
        // have passed since the first change but 299 since the second, so nothing has been
        // written. Without the restart the snapshot would already be there.
        fixture.harness.advance(299ms);
        QVERIFY(fixture.snapshots->snapshots.isEmpty());
        fixture.harness.advance(1ms);
        // The label counts the three active transfers without the failed one, which the snapshot
        // reports separately.
        QCOMPARE(fixture.badge->labels, QStringList{QStringLiteral("3")});
        QCOMPARE(int(fixture.snapshots->snapshots.size()), 1);
        const WidgetSnapshot& snapshot = fixture.snapshots->snapshots.constFirst();
        // Three devices were set, but the two named iPhone 14 Pro count once, which leaves 2.
        QCOMPARE(snapshot.deviceCount, qint64(2));
        QCOMPARE(snapshot.libraryCount, qint64(1));
        QCOMPARE(snapshot.activeCount, qint64(3));
        QCOMPARE(snapshot.failedCount, qint64(1));
        QCOMPARE(snapshot.updatesAvailable, qint64(0));
        // The snapshot takes at most the first three of the five titles, while activeCount comes
        // from the transfer count and does not depend on the titles.
        QCOMPARE(snapshot.activeTitles, fixture.transfers->titles.first(3));
        QVERIFY(snapshot.updatedAt == checkTime);

        // The badge mode alone rewrites the snapshot too.
        fixture.harness.settings->setDockBadgeMode(DockBadgeMode::off);
        fixture.harness.advance(300ms);
        QCOMPARE(int(fixture.snapshots->snapshots.size()), 2);
        QCOMPARE(fixture.badge->labels.last(), QString());
    }

    // The snapshot carries the library and catalogue counts: a finished scan or catalogue
    // load alone rewrites it 300 ms later, with the new counts.
    void libraryAndCatalogueChangesRewriteTheSnapshot()
    {
        OutputsFixture fixture;
        fixture.harness.advance(300ms); // the one after construction
        fixture.snapshots->snapshots.clear();
        IPSWViewModel& model = fixture.model();
        model.setDownloadedFirmware({restoreFile(QStringLiteral("iPhone15,2"), "17.1", "21B80"),
                                     restoreFile(QStringLiteral("iPhone15,2"), "17.0", "21A329")});
        fixture.harness.advance(299ms);
        QVERIFY(fixture.snapshots->snapshots.isEmpty());
        fixture.harness.advance(1ms);
        // Both files arrive in one library change, so there is one snapshot, written at 300 ms and
        // not at 299.
        QCOMPARE(int(fixture.snapshots->snapshots.size()), 1);
        QCOMPARE(fixture.snapshots->snapshots.last().libraryCount, qint64(2));

        model.setDevices({testDevice(QStringLiteral("iPhone15,2"), QStringLiteral("iPhone 14 Pro"))});
        fixture.harness.advance(300ms);
        // The list was not cleared in between, so the second entry is the one caused by the device
        // list alone.
        QCOMPARE(int(fixture.snapshots->snapshots.size()), 2);
        QCOMPARE(fixture.snapshots->snapshots.last().deviceCount, qint64(1));
    }

    // --- Companion index ---

    void companionExportWaitsForACompletedLoad()
    {
        OutputsFixture fixture;
        IPSWViewModel& model = fixture.model();
        fixture.harness.advance(1000ms);
        QVERIFY(fixture.companion->writes.isEmpty()); // no completed load yet

        model.setHasCompletedCatalogLoad(true);
        // Set before the library changes, so that the change falls into a running load. A
        // completed earlier load is not enough for an export while another one is under way.
        model.setCatalogLoadProgress(CatalogLoadProgress{CatalogLoadProgress::Phase::library, 0, 1, false});
        model.setDownloadedFirmware(
            {record(QStringLiteral("Mac14,2"), QStringLiteral("UniversalMac_14.1_23B74_Restore.ipsw"))});
        fixture.harness.advance(1000ms);
        QVERIFY(fixture.companion->writes.isEmpty()); // a load runs

        model.setCatalogLoadProgress(std::nullopt);
        // Clearing the progress and changing the library happen at the same manual time and lead
        // to a single write 1000 ms later.
        model.setDownloadedFirmware({});
        fixture.harness.advance(999ms);
        QVERIFY(fixture.companion->writes.isEmpty());
        fixture.harness.advance(1ms);
        // The 0 is the number of records: the library is empty by now and the index is still
        // written. The change made during the load gets no write of its own.
        QCOMPARE(fixture.companion->writes, QStringList{QStringLiteral("/index/mac-firmware.json 2.4 0")});
    }

    void newestLocalMacFirmware_data()
    {
        QTest::addColumn<QStringList>("library"); // "identifier|fileName" ("-": no identifier)
        QTest::addColumn<QStringList>("builds");  // of Mac14,2, "version/build/s|u"; empty: no entry
        QTest::addColumn<QString>("expected");    // file name, "-": none
        const QString v9 = QStringLiteral("-|UniversalMac_14.9_23J9_Restore.ipsw");
        const QString v10 = QStringLiteral("-|UniversalMac_14.10_23K10_Restore.ipsw");
        QTest::newRow("14.10 above 14.9") << QStringList{v9, v10} << QStringList{"14.9/23J9/s", "14.10/23K10/s"}
                                          << "UniversalMac_14.10_23K10_Restore.ipsw";
        // A signed build wins over a newer unsigned one, so 14.9 is chosen although 14.10 is in
        // the library. When none is signed, as in the next row, the newest version is taken
        // regardless.
        QTest::newRow("newest unsigned") << QStringList{v9, v10} << QStringList{"14.9/23J9/s", "14.10/23K10/u"}
                                         << "UniversalMac_14.9_23J9_Restore.ipsw";
        QTest::newRow("none signed") << QStringList{v9, v10} << QStringList{"14.9/23J9/u", "14.10/23K10/u"}
                                     << "UniversalMac_14.10_23K10_Restore.ipsw";
        // Without a catalogue entry no file can be matched to a build, so only a record with
        // exactly this identifier counts. The UniversalMac file has no identifier and is passed
        // over; in the next row it is the only file, and nothing is found.
        QTest::newRow("no entry: exact identifier")
            << QStringList{v9, QStringLiteral("Mac14,2|mine.ipsw")} << QStringList{} << "mine.ipsw";
        QTest::newRow("no entry, no identifier") << QStringList{v9} << QStringList{} << "-";
        QTest::newRow("no Mac files") << QStringList{QStringLiteral("iPhone15,2|iPhone15,2_17.1_21B80_Restore.ipsw")}
                                      << QStringList{"14.9/23J9/s"} << "-";
    }
    void newestLocalMacFirmware()
    {
        QFETCH(QStringList, library);
        QFETCH(QStringList, builds);
        QFETCH(QString, expected);
        OutputsFixture fixture;
        QList<LocalFirmwareRecord> records;
        for (const QString& row : library) {
            const QStringList parts = row.split(QLatin1Char('|'));
            records.append(
                record(parts.at(0) == QLatin1String("-") ? std::nullopt : std::optional(parts.at(0)), parts.at(1)));
        }
        fixture.model().setDownloadedFirmware(records);
        const QString mac = QStringLiteral("Mac14,2");
        // Without builds the catalogue gets no entry for the Mac at all, which is the case those
        // rows mean; an entry with an empty list would be a different input.
        if (!builds.isEmpty()) {
            QList<IPSWFirmware> firmwares;
            for (const QString& line : builds)
                firmwares.append(build(mac, line));
            fixture.model().setFirmwareCatalog(FirmwareCatalog({{mac, entry(firmwares, 60)}}));
        }
        const std::optional<LocalFirmwareRecord> found = fixture.model().newestLocalFirmware(mac);
        // "-" stands for no result here, as it stands for no identifier in the library column.
        QCOMPARE(found ? found->fileName : QStringLiteral("-"), expected);
    }
};

VELTRANE_GUILESS_TEST_MAIN(LibraryOutputsTest)
#include "tst_libraryoutputs.moc"

/*
 * Renders three workspace pages, with long names and crowded lists, through a harness that draws
 * each look and reports text problems. Data functions supply the sizes, and for the overview also
 * a page state; the test then seeds a fixture and hands the harness a function that builds the
 * page. The helpers above the class supply the sample tasks, the log and a fixed clock. That clock
 * also dates the log entries, so ages and day groups don't depend on when the test runs.
 */
#include "WorkspacesFixture.h"

#include "Support/TestProgram/TestMain.h"
#include "Support/Window/WindowHarness.h"
#include "Workspaces/ActivityWorkspace.h"
#include "Workspaces/OverviewWorkspace.h"
#include "Workspaces/TransfersWorkspace.h"

#include <QTest>

namespace {

// A fixed offset of one hour ahead of UTC, with no daylight saving changes.
const QTimeZone galleryZone(3600);

QDateTime galleryNow()
{
    QDateTime now(QDate(2026, 12, 17), QTime(15, 30));
    // setTimeZone keeps the clock reading and changes the instant it stands for: this stays 15:30
    // in the gallery zone, which is 14:30 UTC. A conversion with toTimeZone would move the reading
    // according to the machine's own zone.
    now.setTimeZone(galleryZone);
    return now;
}

// A third field gives the identifier outright, since these can't be derived from the names: the
// iPhone 13 mini is "iPhone14,4". The tasks cover seven states, and the long names put pressure on
// the card layout.
QStringList twelveTasks()
{
    return {"downloading:iPhone 15 Pro Max:iPhone16,2",
            "downloading:iPad Pro 13-inch (M4):iPad16,5",
            "verifying:MacBook Pro (14-inch, M3):Mac15,3",
            "queued:iPhone 9:iPhone9,1",
            "queued:iPhone 10:iPhone10,1",
            "paused:Apple TV 4K (3rd generation):AppleTV14,1",
            "paused:iPad mini (6th generation):iPad14,1",
            "failed:iPhone 13 mini:iPhone14,4",
            "failed:HomePod mini:AudioAccessory5,1",
            "completed:iPhone 14:iPhone14,7",
            "completed:iPad Air 11-inch (M2):iPad14,8",
            "idle:Apple Vision Pro:RealityDevice14,1"};
}

// Must run on a fixture whose tasks it may replace: it seeds first, then adds details that a seed
// string can't express.
void seedGalleryTransfers(WorkspacesFixture& fixture)
{
    fixture.seed(twelveTasks());
    // The keys have to match identifiers seeded above. Indexing the map with another one would
    // insert an empty task instead of failing.
    fixture.model().modifyDownloadTasks([](DownloadTaskMap& tasks) {
        tasks[QStringLiteral("iPhone14,4")].attemptCount = 3;
        tasks[QStringLiteral("iPhone14,4")].firmware.isSigned = true;
        DownloadProgressDetails paused;
        // The fraction agrees with the byte counts: 4,032,000,000 of 6,400,000,000 is 0.63.
        paused.fractionCompleted = 0.63;
        paused.bytesWritten = 4'032'000'000;
        paused.totalBytesExpected = 6'400'000'000;
        tasks[QStringLiteral("AppleTV14,1")].pausedProgressDetails = paused;
        tasks[QStringLiteral("iPad16,5")].state = DownloadState::downloading(0.08);
        // The details are dereferenced without a check, so this relies on the seed giving a
        // downloading task its progress details. The fraction is set both in the state and here to
        // keep the two in step.
        tasks[QStringLiteral("iPad16,5")].progressDetails->fractionCompleted = 0.08;
        tasks[QStringLiteral("iPad16,5")].progressDetails->bytesWritten = 512'000'000;
        // A full sentence as the reason shows how a failed card copes with a long message.
        tasks[QStringLiteral("AudioAccessory5,1")].state = DownloadState::failed(
            QStringLiteral("The downloaded file did not match its published SHA-256 digest, so it was discarded."));
    });
    // One queued and one failed download are selected, so cards appear both with and without a
    // selection.
    fixture.model().setSelectedManagedDownloadIDs({"iPhone9,1", "iPhone14,4"});
}

// Titles, messages and kinds are parallel arrays of five, read with the same index; a new sample
// needs an entry in each of them and a new divisor. Every third entry carries a device. A count of
// 0 leaves the log empty.
void seedGalleryLog(WorkspacesFixture& fixture, int count)
{
    static const char* const titles[] = {"Download completed", "Download failed", "Library updated", "Download queued",
                                         "Storage is running low"};
    static const char* const messages[] = {
        "iPhone 15 Pro Max — iOS 17.4 (21E219) is in your library and verified.",
        "The server closed the connection before the file was complete. Veltrane will retry.", "3 files were added.",
        "iPad Pro 13-inch (M4) waits for a free download slot.",
        "Only 12.4 GB are left on the volume that holds your firmware folder."};
    static const ActivityLogKind kinds[] = {ActivityLogKind::success, ActivityLogKind::error, ActivityLogKind::info,
                                            ActivityLogKind::info, ActivityLogKind::warning};
    QList<ActivityLogEntry> log;
    const QDateTime now = galleryNow();
    for (int i = 0; i < count; ++i) {
        ActivityLogEntry entry =
            ActivityLogEntry::make(kinds[i % 5], QString::fromUtf8(titles[i % 5]), QString::fromUtf8(messages[i % 5]),
                                   i % 3 == 0 ? std::optional<QString>(QStringLiteral("iPhone16,2")) : std::nullopt);
        // Three days, newest first: 40 entries a day, eleven minutes apart.
        entry.timestamp = Date::fromDateTime(now.addDays(-(i / 40)).addSecs(-60 * 11 * (i % 40)));
        log << entry;
    }
    fixture.model().setActivityLog(log);
}

} // namespace

// The transfers, overview and activity pages in every look at the window's smallest and a
// large size, written to the gallery folder and probed for cut, overlapping and untranslated
// text.
class WorkspacesGalleryTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void transfers_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1040x680") << QSize(1040, 680);
        QTest::newRow("1440x900") << QSize(1440, 900);
    }
    void transfers()
    {
        QFETCH(QSize, size);
        WorkspacesFixture fixture;
        fixture.settings().setShowCompletedTransfers(true);
        seedGalleryTransfers(fixture);
        const QString name = QStringLiteral("transfers-%1x%2").arg(size.width()).arg(size.height());
        // The function ignores the look it is given and builds a new page over the same fixture,
        // so the looks differ in appearance and not in data.
        VERIFY_NO_PROBLEMS(WindowHarness::renderEveryLook(name, size, [&](const WindowHarness::Look&) {
            return new TransfersWorkspace(fixture.model(), fixture.settings(), fixture.operations);
        }));
    }

    void overview_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("state");
        // Two sizes times three states make six rows. The state is part of the row name, so a
        // failure tells which combination broke.
        for (const QSize size : {QSize(1040, 680), QSize(1440, 900)}) {
            for (const char* state : {"loading", "transferring", "ready"}) {
                const QString row = QStringLiteral("%1x%2 %3").arg(size.width()).arg(size.height()).arg(state);
                QTest::newRow(qPrintable(row)) << size << state;
            }
        }
    }
    void overview()
    {
        QFETCH(QSize, size);
        QFETCH(QString, state);
        WorkspacesFixture fixture;
        // Set before the page is built; only the loading rows leave the catalogue load unfinished.
        fixture.model().setHasCompletedCatalogLoad(state != u"loading");
        if (state == u"transferring") {
            seedGalleryTransfers(fixture);
            FirmwareUpdateAvailability update;
            update.device.identifier = QStringLiteral("iPhone14,7");
            update.device.name = QStringLiteral("iPhone 14");
            // The same update is listed twice so that the page has more than one to show.
            fixture.model().setFirmwareUpdatesAvailable({update, update});
            DownloadPlan plan;
            plan.id = QUuid::createUuid();
            plan.name = QStringLiteral("Every current iPhone");
            DownloadPlan second = plan;
            // The copy needs an identifier of its own, or both plans would share one.
            second.id = QUuid::createUuid();
            second.name = QStringLiteral("Macs");
            fixture.settings().setDownloadPlans({plan, second});
        }
        if (state != u"loading") {
            IPSWDevice device;
            device.identifier = QStringLiteral("iPhone16,2");
            device.name = QStringLiteral("iPhone 15 Pro Max");
            fixture.model().setDevices({device});
            fixture.model().setLibraryTotalBytes(48'300'000'000);
        }
        // The ready rows get an empty log, so the overview is also drawn without recent activity;
        // the other two states get eight entries.
        seedGalleryLog(fixture, state == u"ready" ? 0 : 8);
        const Date now = Date::fromDateTime(galleryNow());
        const QString name = QStringLiteral("overview-%1-%2x%3").arg(state).arg(size.width()).arg(size.height());
        VERIFY_NO_PROBLEMS(WindowHarness::renderEveryLook(name, size, [&](const WindowHarness::Look&) {
            // The section callback does nothing, as rendering never navigates. The clock captures
            // its time by value, so repeated calls give the same instant.
            return new OverviewWorkspace(
                fixture.model(), fixture.settings(), fixture.operations, [](WorkspaceSection) {},
                [now] { return now; });
        }));
    }

    void activity_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1040x680") << QSize(1040, 680);
        QTest::newRow("1440x900") << QSize(1440, 900);
    }
    void activity()
    {
        QFETCH(QSize, size);
        WorkspacesFixture fixture;
        // At 40 entries a day, 120 entries fill three day groups.
        seedGalleryLog(fixture, 120);
        ActivityPageEnvironment environment;
        // The clock and the zone belong together: the log's timestamps were laid out in this zone,
        // and another one could move entries across midnight into a different day.
        environment.now = &galleryNow;
        environment.zone = galleryZone;
        const QString name = QStringLiteral("activity-%1x%2").arg(size.width()).arg(size.height());
        VERIFY_NO_PROBLEMS(WindowHarness::renderEveryLook(name, size, [&](const WindowHarness::Look&) {
            return new ActivityWorkspace(fixture.model(), fixture.settings(), environment);
        }));
    }
};

// The moc source included below is needed because the test class is declared in this .cpp file.
VELTRANE_TEST_MAIN(WorkspacesGalleryTest)
#include "tst_workspacesgallery.moc"

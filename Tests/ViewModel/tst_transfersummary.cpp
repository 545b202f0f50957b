// The summaries of the running transfers and cancelling them all.

#include "ViewModelHarness.h"

#include "Support/Doubles/RecordingURLOpening.h"
#include "Support/L10n/L10n.h"
#include "Support/TestProgram/TestMain.h"
#include "Transfers/TransferSummary.h"
#include "ViewModel/DownloadFolderOpener.h"

#include <QTemporaryDir>

#include <cmath>
#include <limits>

namespace {

// Leaving out the details gives a task without byte counts, which is a different case from one
// whose counts are zero.
DeviceDownloadTask task(const QString& id, DownloadState state, const QString& name,
                        std::optional<DownloadProgressDetails> details = std::nullopt)
{
    DeviceDownloadTask t = testTask(id, std::move(state), name);
    t.progressDetails = details;
    return t;
}

// Keyed by task id, so two tasks with the same id would collapse into the later one.
DownloadTaskMap tasks(const QList<DeviceDownloadTask>& list)
{
    DownloadTaskMap map;
    for (const DeviceDownloadTask& t : list)
        map.insert(t.id, t);
    return map;
}

} // namespace

// The first tests build a TransferSummary straight from a task map and need no model. The later
// ones go through a model made by the harness, to check what cancelling and opening the folder do
// to calls, saves and the log.
class TransferSummaryTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The expectations below are real English texts, so the key echo must be off. The setting is
    // global, and once before the first test is enough because no test here changes it.
    void initTestCase() { L10n::setKeyEchoMode(false); }

    void noTasks()
    {
        const TransferSummary summary({});
        QCOMPARE(summary.activeTransferCount(), 0);
        QVERIFY(!summary.hasActiveTransfers());
        QVERIFY(!summary.hasPausedTransfers());
        // With no active task there is nothing to average, and the result must be a plain 0 and
        // not a division by zero.
        QCOMPARE(summary.overallTransferProgress(), 0.0);
        QCOMPARE(summary.overallProgressSummary(), QStringLiteral("0 active · 0%"));
        QCOMPARE(summary.transferByteSummary(), QString());
        QVERIFY(summary.activeTransferTitles().isEmpty());
        QCOMPARE(summary.failedDownloadBadgeCount(), 0);
    }

    void overallProgress_data()
    {
        QTest::addColumn<DownloadState>("second");
        QTest::addColumn<double>("progress");
        QTest::addColumn<QString>("summary");
        // The first task gives 0.5 and a verifying one counts as 0.99, so the mean is 1.49 / 2 =
        // 0.745. The text cuts the fraction off and shows 74%.
        QTest::newRow("verifying") << DownloadState::verifying() << 0.745 << "2 active · 74%";
        // A queued task is active with a progress of 0, so it pulls the mean down to 0.5 / 2 =
        // 0.25.
        QTest::newRow("queued") << DownloadState::queued() << 0.25 << "2 active · 25%";
        // A paused task is left out of both the sum and the divisor, which gives 0.5 / 1 and a
        // count of one.
        QTest::newRow("paused is not active") << DownloadState::paused() << 0.5 << "1 active · 50%";
        QTest::newRow("failed is not active") << DownloadState::failed(QStringLiteral("x")) << 0.5 << "1 active · 50%";
    }
    void overallProgress()
    {
        QFETCH(DownloadState, second);
        QFETCH(double, progress);
        QFETCH(QString, summary);
        const TransferSummary transfers(
            tasks({task("A", DownloadState::downloading(0.5), "A"), task("B", second, "B")}));
        // QCOMPARE compares doubles with a tolerance, so the binary rounding of a value such as
        // 0.745 does not matter.
        QCOMPARE(transfers.overallTransferProgress(), progress);
        QCOMPARE(transfers.overallProgressSummary(), summary);
    }

    void fractionsOutsideTheRangeAreClamped()
    {
        // 3.0 is taken as 1 and NaN as 0, so the mean is (1 + 0) / 2 = 0.5. NaN needs its own case
        // because every ordered comparison with it is false, and left in the sum it would turn the
        // whole mean into NaN.
        const TransferSummary transfers(tasks({task("A", DownloadState::downloading(3.0), "A"),
                                               task("B", DownloadState::downloading(std::nan("")), "B")}));
        QCOMPARE(transfers.overallTransferProgress(), 0.5);
        QCOMPARE(transfers.activeTransferTitles(),
                 (QStringList{QStringLiteral("A \u2014 100%"), QStringLiteral("B \u2014 0%")}));
    }

    void statusLinesAndFlags()
    {
        // One task in each of six states, so every list and count below shows which states it
        // takes in.
        const TransferSummary transfers(tasks({
            task("iPhone15,2", DownloadState::downloading(0.999), "iPhone 14 Pro"),
            task("iPad13,1", DownloadState::paused(), "iPad Air"),
            task("iPod9,1", DownloadState::queued(), "iPod touch"),
            task("AppleTV6,2", DownloadState::verifying(), "Apple TV 4K"),
            task("Mac14,2", DownloadState::completed(QUrl(QStringLiteral("file:///x"))), "MacBook Air"),
            task("iPad8,1", DownloadState::failed(QStringLiteral("x")), "iPad Pro"),
        }));
        // The paused task has a line although it is not counted as active, so there are four
        // titles for a count of three. 0.999 shows as 99%: the percentage is cut off, not rounded
        // up to a finished-looking 100%.
        QCOMPARE(transfers.activeTransferTitles(),
                 (QStringList{QStringLiteral("Apple TV 4K \u2014 Verifying"), QStringLiteral("iPad Air \u2014 Paused"),
                              QStringLiteral("iPhone 14 Pro \u2014 99%"), QStringLiteral("iPod touch \u2014 Queued")}));
        // Downloading, queued and verifying make up the three.
        QCOMPARE(transfers.activeTransferCount(), 3);
        QVERIFY(transfers.hasPausedTransfers());
        QCOMPARE(transfers.failedDownloadBadgeCount(), 1);
        QStringList names;
        for (const IPSWDevice& device : transfers.devicesWithActiveTransfers())
            names.append(device.name);
        QCOMPARE(names, (QStringList{"Apple TV 4K", "iPad Air", "iPhone 14 Pro", "iPod touch"}));
        names.clear();
        // A narrower list than the one above: the verifying device is missing and the paused one
        // is still there. The two calls cannot stand in for each other.
        for (const IPSWDevice& device : transfers.activeTransferTasks())
            names.append(device.name);
        QCOMPARE(names, (QStringList{"iPad Air", "iPhone 14 Pro", "iPod touch"}));
    }

    void byteLineSumsEveryTaskWithDetails()
    {
        // The completed task counts because it has details, and the queued one adds nothing
        // because it has none. Received is 1.0 + 0.5 and total 2.0 + 0.5 billion bytes.
        const TransferSummary transfers(tasks({
            task("A", DownloadState::downloading(0.5), "A",
                 DownloadProgressDetails{0.5, 1'000'000'000, 2'000'000'000, 12'345'678.9}),
            task("B", DownloadState::completed(QUrl(QStringLiteral("file:///x"))), "B",
                 DownloadProgressDetails{1, 500'000'000, 500'000'000, 0}),
            task("C", DownloadState::queued(), "C"),
        }));
        QCOMPARE(transfers.activeTransferReceivedBytes(), 1'500'000'000);
        QCOMPARE(transfers.activeTransferTotalBytes(), 2'500'000'000);
        // The units are decimal, with 1 GB as a billion bytes, and the speed of 12,345,678.9 bytes
        // a second is shown with one decimal as 12.3 MB/s.
        QCOMPARE(transfers.transferByteSummary(), QStringLiteral("1.5 GB / 2.5 GB \u2014 12.3 MB/s"));

        // Adding 10 to the largest qint64 would overflow, which is undefined for signed integers.
        // The sum has to stop at the maximum.
        const TransferSummary huge(tasks({
            task("A", DownloadState::downloading(0.5), "A",
                 DownloadProgressDetails{0.5, std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::max(),
                                         1}),
            task("B", DownloadState::downloading(0.5), "B", DownloadProgressDetails{0.5, 10, 10, 1}),
        }));
        QCOMPARE(huge.activeTransferTotalBytes(), std::numeric_limits<qint64>::max());
    }

    void downloadStateOfADeviceWithoutTaskIsIdle()
    {
        ViewModelHarness harness;
        IPSWViewModel& model = harness.make(std::make_shared<ScriptedStateStore>());
        // The model has no tasks yet, so the answer is the idle state and not an error or an empty
        // value.
        QCOMPARE(model.downloadState(testDevice(QStringLiteral("iPhone15,2"))), DownloadState::idle());
        model.setDownloadTasks(tasks({task("iPhone15,2", DownloadState::paused(), "x")}));
        QCOMPARE(model.downloadState(testDevice(QStringLiteral("iPhone15,2"))), DownloadState::paused());
    }

    void cancelAllLeavesVerifyingDownloadsAloneAndSavesOnce()
    {
        ViewModelHarness harness;
        auto store = std::make_shared<ScriptedStateStore>();
        IPSWViewModel& model = harness.make(store);
        model.setDownloadTasks(tasks({
            task("iPhone15,2", DownloadState::downloading(0.4), "iPhone 14 Pro"),
            task("iPad13,1", DownloadState::paused(), "iPad Air"),
            task("AppleTV6,2", DownloadState::verifying(), "Apple TV 4K"),
            task("iPod9,1", DownloadState::queued(), "iPod touch"),
            task("Mac14,2", DownloadState::failed(QStringLiteral("x")), "MacBook Air"),
        }));
        model.setSelectedManagedDownloadIDs({QStringLiteral("AppleTV6,2"), QStringLiteral("iPhone15,2")});
        // Lets work left over from the setup finish first, so that it cannot be counted as part of
        // the cancelling.
        harness.settle();
        const int saves = store->saves();
        harness.families->calls.clear();

        model.cancelAllTransfers();
        // Three cancels, in the order of the ids, for the paused, downloading and queued tasks.
        // The verifying and failed ones get no call.
        QCOMPARE(harness.families->calls,
                 (QStringList{"cancel iPad13,1 iPad Air quiet", "cancel iPhone15,2 iPhone 14 Pro quiet",
                              "cancel iPod9,1 iPod touch quiet"}));
        // The verifying download's id leaves the selection too, although that download goes on.
        QVERIFY(model.selectedManagedDownloadIDs().isEmpty());
        QCOMPARE(store->saves(), saves + 1);
    }

    void cancelAllWhileBatchingOnlyMarksTheState()
    {
        ViewModelHarness harness;
        auto store = std::make_shared<ScriptedStateStore>();
        IPSWViewModel& model = harness.make(store);
        model.setDownloadTasks(tasks({task("iPhone15,2", DownloadState::queued(), "iPhone 14 Pro")}));
        harness.settle();
        const int saves = store->saves();
        // Inside the batch the cancelling only sets the dirty flag, and the save waits for the
        // end. A failing check in the lambda returns from the lambda alone, so the test body would
        // still go on to the last comparison.
        model.runPersistenceBatch([&] {
            model.cancelAllTransfers();
            QCOMPARE(store->saves(), saves);
            QVERIFY(model.isPersistedStateDirty());
        });
        QCOMPARE(store->saves(), saves + 1); // the batch's own save at its end
    }

    void openDownloadFolder_data()
    {
        QTest::addColumn<bool>("custom");
        QTest::addColumn<bool>("access");
        QTest::addColumn<QString>("opened"); // relative to the home folder; "" nothing
        QTest::addColumn<bool>("settingsShown");
        // A custom folder is opened even without disk access, so it takes precedence over the
        // access check.
        QTest::newRow("custom folder without access") << true << false << "Custom" << false;
        // Without a custom folder the missing access stops the opening, and the settings are shown
        // in its place.
        QTest::newRow("no access") << false << false << "" << true;
        QTest::newRow("the iPhone folder") << false << true << "Library/iTunes/iPhone Software Updates" << false;
    }
    void openDownloadFolder()
    {
        QFETCH(bool, custom);
        QFETCH(bool, access);
        QFETCH(QString, opened);
        QFETCH(bool, settingsShown);
        // The temporary home, the flag and the recorder are declared before the harness because
        // the closures reach them by reference, and locals are destroyed in reverse order.
        QTemporaryDir home;
        RecordingURLOpening urls;
        bool shown = false;
        FirmwareFolderEnvironment environment;
        environment.customDownloadDirectory = [&]() -> std::optional<QString> {
            return custom ? std::optional(home.filePath(QStringLiteral("Custom"))) : std::nullopt;
        };
        environment.hasFullDiskAccess = [access] { return access; };
        environment.home = [&] { return home.path(); };
        ViewModelHarness harness;
        // Has to be set before make(), which builds the model from these dependencies.
        harness.configure = [&](IPSWViewModel::Dependencies& dependencies) {
            dependencies.downloadFolder =
                std::make_shared<DownloadFolderOpener>(urls, environment, [&shown] { shown = true; });
        };
        IPSWViewModel& model = harness.make(std::make_shared<ScriptedStateStore>());

        model.openDownloadFolder();
        QCOMPARE(urls.opened,
                 opened.isEmpty() ? QList<QUrl>() : QList<QUrl>{QUrl::fromLocalFile(home.filePath(opened))});
        QCOMPARE(shown, settingsShown);
        // Holds for every row: missing access leads to the settings and is not logged as an error.
        QVERIFY(model.activityLog().isEmpty());
    }

    void aFolderThatCannotBeMadeIsLogged()
    {
        QTemporaryDir home;
        // The standard folder lies several levels below Library, so with a plain file of that name
        // the path cannot be created.
        QFile blocker(home.filePath(QStringLiteral("Library")));
        QVERIFY(blocker.open(QIODevice::WriteOnly)); // a file where the folder must go
        RecordingURLOpening urls;
        FirmwareFolderEnvironment environment;
        // No custom folder and full access together lead to the standard folder, the one case that
        // the blocking file can stop.
        environment.customDownloadDirectory = [] { return std::optional<QString>(); };
        environment.hasFullDiskAccess = [] { return true; };
        environment.home = [&] { return home.path(); };
        ViewModelHarness harness;
        harness.configure = [&](IPSWViewModel::Dependencies& dependencies) {
            dependencies.downloadFolder = std::make_shared<DownloadFolderOpener>(urls, environment, [] {});
        };
        IPSWViewModel& model = harness.make(std::make_shared<ScriptedStateStore>());

        model.openDownloadFolder();
        QVERIFY(urls.opened.isEmpty());
        QCOMPARE(model.activityLog().size(), 1);
        QCOMPARE(model.activityLog().first().kind, ActivityLogKind::error);
        QCOMPARE(model.activityLog().first().title, QStringLiteral("Could not open the download folder"));
        // Only the presence of a reason is checked, not its wording, while the title is compared
        // in full.
        QVERIFY(!model.activityLog().first().message.isEmpty());
        QCOMPARE(model.activityLog().first().deviceIdentifier, std::nullopt);
    }
};

VELTRANE_GUILESS_TEST_MAIN(TransferSummaryTest)
#include "tst_transfersummary.moc"

/*
 * Checks when a request to refresh the library leads to a scan and what the host is then told.
 * Time comes from a manual clock: a request waits 350 ms, a newer request replaces it, and only
 * then does the scan run. Its records are applied to the host, which is also asked to revalidate
 * completed downloads. The recording host and the scan counter are shared by all tests and reset
 * before each.
 */
#include "Library/LocalLibraryRefresher.h"
#include "Support/Async/ManualClock.h"
#include "Support/TestProgram/TestMain.h"

#include <QtTest>

#include <chrono>

using namespace std::chrono_literals;

namespace {

LocalFirmwareRecord record(const QString& fileName)
{
    LocalFirmwareRecord result;
    result.id = QLatin1String("/library/") + fileName;
    result.fileName = fileName;
    return result;
}

// Records what a refresh does to the model.
class RecordingHost final : public LocalLibraryHost
{
public:
    bool isCatalogLoading() const override { return catalogLoading; }
    QList<IPSWDevice> libraryDevices() const override { return {}; }
    QList<QUrl> libraryFolders() const override { return {QUrl::fromLocalFile(QStringLiteral("/library"))}; }
    void setScanningLibrary(bool scanning) override { scanningHistory.append(scanning); }
    void applyScannedLibrary(QList<LocalFirmwareRecord> records) override { applied.append(records); }
    QCoro::Task<void> revalidateCompletedDownloads(bool force, Async::CancellationToken) override
    {
        // Only the force flag is kept; the task then ends without suspending, so revalidation adds
        // no waiting of its own.
        revalidations.append(force);
        co_return;
    }

    bool catalogLoading = false;
    // Holds every change of the flag in order, so a missing or surplus reset shows up as well as
    // the final state.
    QList<bool> scanningHistory;
    QList<QList<LocalFirmwareRecord>> applied;
    QList<bool> revalidations;
};

} // namespace

class TestLocalLibraryRefresher : public QObject
{
    Q_OBJECT

private:
    std::shared_ptr<Async::ManualClock> m_clock;
    RecordingHost m_host; // emptied by init()
    int m_scans = 0;
    // How long a scan takes on the manual clock.
    Async::Clock::Duration m_scanTime = 0ms;

    // Gives a scan that touches no disk and returns one record named after its number, so the
    // applied list tells which scan it came from.
    LocalLibraryRefresher::Scan scan()
    {
        return [this](QList<QUrl>, QList<IPSWDevice>,
                      Async::CancellationToken token) -> QCoro::Task<std::optional<QList<LocalFirmwareRecord>>> {
            // Kept in a local because a later scan may raise m_scans while this one is suspended;
            // the name must still carry its own number.
            const int number = ++m_scans;
            // With no scan time the coroutine does not suspend here. Otherwise the token goes into
            // the sleep, so that cancellation reaches a scan under way.
            if (m_scanTime > 0ms)
                co_await m_clock->sleepFor(m_scanTime, token);
            co_return QList<LocalFirmwareRecord>{record(QStringLiteral("scan%1.ipsw").arg(number))};
        };
    }

private Q_SLOTS:
    void init()
    {
        // A new clock for each test starts without sleepers left by an earlier one.
        m_clock = std::make_shared<Async::ManualClock>();
        m_host.catalogLoading = false;
        m_host.scanningHistory.clear();
        m_host.applied.clear();
        m_host.revalidations.clear();
        m_scans = 0;
        m_scanTime = 0ms;
    }

    void burstOfRequestsGivesOneScan()
    {
        LocalLibraryRefresher refresher(m_host, m_clock, scan());
        const int before = refresher.localFirmwareScanGeneration();
        refresher.requestLibraryRefresh();
        m_clock->advance(100ms);
        refresher.requestLibraryRefresh();
        m_clock->advance(100ms);
        refresher.requestLibraryRefresh();
        // Each request raises the generation at once, before any scan has run, and also when a
        // later request replaces it.
        QCOMPARE(refresher.localFirmwareScanGeneration(), before + 3);
        // The requests came at 0, 100 and 200 ms, so the clock now stands at 549. The first two
        // would have fired at 350 and 450; no scan yet means that both were dropped, and the last
        // is due at 550.
        m_clock->advance(349ms);
        QCOMPARE(m_scans, 0);
        m_clock->advance(1ms);

        QTRY_COMPARE(m_host.scanningHistory, (QList<bool>{true, false}));
        QCOMPARE(m_scans, 1);
        QCOMPARE(m_host.applied, (QList<QList<LocalFirmwareRecord>>{{record(QStringLiteral("scan1.ipsw"))}}));
        // A single revalidation for the whole burst, and a forced one.
        QCOMPARE(m_host.revalidations, QList<bool>{true});
    }

    void nothingDuringACatalogueLoad()
    {
        LocalLibraryRefresher refresher(m_host, m_clock, scan());
        m_host.catalogLoading = true;
        refresher.requestLibraryRefresh();
        QCOMPARE(refresher.localFirmwareScanGeneration(), 0);
        // The request is turned away outright: it leaves no pending wait that could start a scan
        // once loading ends.
        QCOMPARE(m_clock->sleeperCount(), 0);
        m_clock->advance(1s);
        QCOMPARE(m_scans, 0);
        QVERIFY(m_host.scanningHistory.isEmpty());
    }

    void newerRefreshStopsAScanUnderWay()
    {
        // Long enough to keep the first scan suspended while a second request arrives and sits out
        // its own delay.
        m_scanTime = 1s;
        LocalLibraryRefresher refresher(m_host, m_clock, scan());
        refresher.requestLibraryRefresh();
        m_clock->advance(350ms);
        QCOMPARE(m_scans, 1);
        QCOMPARE(m_host.scanningHistory, QList<bool>{true});

        // The older refresh is cancelled mid-scan: it applies nothing and, no longer the
        // newest, leaves the scanning flag to the newer one.
        refresher.requestLibraryRefresh();
        m_clock->advance(350ms);
        QCOMPARE(m_scans, 2);
        // The first scan would have ended at 1350 ms and the second ends at 1700, which is where
        // the clock now stands. Both end times have passed, so an uncancelled first scan would
        // show in the applied list.
        m_clock->advance(1s);

        QTRY_COMPARE(m_host.scanningHistory, (QList<bool>{true, true, false}));
        QCOMPARE(m_host.applied, (QList<QList<LocalFirmwareRecord>>{{record(QStringLiteral("scan2.ipsw"))}}));
        QCOMPARE(m_host.revalidations, QList<bool>{true});
    }

    void destroyedRefresherTouchesNothing()
    {
        {
            LocalLibraryRefresher refresher(m_host, m_clock, scan());
            refresher.requestLibraryRefresh();
        }
        // Well past the 350 ms delay, so a wait that outlived the refresher would fire now; the
        // event loop then runs anything it had queued.
        m_clock->advance(1s);
        QCoreApplication::processEvents();
        QCOMPARE(m_scans, 0);
        QVERIFY(m_host.scanningHistory.isEmpty());
    }
};

VELTRANE_GUILESS_TEST_MAIN(TestLocalLibraryRefresher)
#include "tst_locallibraryrefresher.moc"

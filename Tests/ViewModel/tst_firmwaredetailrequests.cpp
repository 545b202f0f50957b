/*
 * Exercises on-demand requests for a device's firmware history, its beta firmwares and the AppleDB
 * records of builds: which requests are refused, what is stored, and when a failure may be tried
 * again. A fresh view model is built for each test with scripted loaders in place of the network.
 * Time comes from two independent sources: a manual clock drives delays and time-outs, and a
 * shared date drives the spacing of retries. A test issues a request, advances the clock or runs
 * pending events where needed, then reads the outcome from the model and the requests object.
 */
#include "CatalogLoading/CatalogLoader.h"
#include "Catalogue/AppleDBClient.h"
#include "ScriptedCatalogService.h"
#include "Support/Fixtures/TaskOutcome.h"
#include "Support/L10n/L10n.h"
#include "Support/TestProgram/TestMain.h"
#include "ViewModelHarness.h"

using namespace std::chrono;

namespace {

// A fixed date lets the recorded attempt times be compared exactly; tests move on from it in whole
// seconds.
const Date start = Date{760000000};

IPSWFirmware firmware(const QString& identifier, const QString& buildid)
{
    return ScriptedCatalogService::build(identifier, QStringLiteral("17.0"), buildid);
}

} // namespace

class TstFirmwareDetailRequests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { L10n::setKeyEchoMode(true); }
    void init();
    void cleanup();

    void fifthHistoryRequestIsDropped();
    void forcedHistoryRequest();
    void failedHistoryIsRetriedAfterAMinute();
    void fallbackAnswerIsStoredAndRetried();
    void answerOfAnEarlierLoadIsDiscarded();
    void betaRequests();
    void appleDBRecordsAreFirstInFirstOut();
    void appleDBDocumentNames_data();
    void appleDBDocumentNames();
    void pendingBuildIsNeverFetched();

private:
    IPSWViewModel& model() { return *m_harness->model; }
    FirmwareDetailRequests& details() { return model().catalogLoader().details(); }
    // Runs what is already pending and does not wait, so it is enough for work that is ready to
    // resume but not for a scripted delay.
    void settle() { QCoreApplication::processEvents(); }
    // The event pass after the clock moves lets resumed coroutines store their answers before the
    // test looks at them.
    void advance(std::chrono::milliseconds by)
    {
        m_clock->advance(by);
        settle();
    }

    std::unique_ptr<ViewModelHarness> m_harness;
    std::shared_ptr<Async::ManualClock> m_clock;
    std::shared_ptr<ScriptedCatalogService> m_service;
    // Shared with the model's now function, so writing through the pointer changes the date the
    // model sees without moving m_clock.
    std::shared_ptr<Date> m_now;
    // Entries have the form folder;key, in the order asked, and include requests that then failed.
    QStringList m_appleDBAsked;
    bool m_appleDBFails = false;
    QStringList m_betaAsked;
    // An identifier without an entry here is answered with an empty list.
    QHash<QString, QList<IPSWFirmware>> m_betaAnswers;
};

void TstFirmwareDetailRequests::init()
{
    m_harness = std::make_unique<ViewModelHarness>();
    m_clock = std::make_shared<Async::ManualClock>();
    // The service and the model share one clock, so a single advance moves both the scripted delay
    // and the model's own time-out.
    m_service = std::make_shared<ScriptedCatalogService>(m_clock);
    // The delay keeps a history request in flight until the test advances the clock; without it
    // the limit and the duplicate check could not be observed.
    m_service->historyDelay = seconds(1);
    m_now = std::make_shared<Date>(start);
    m_appleDBAsked.clear();
    m_appleDBFails = false;
    m_betaAsked.clear();
    m_betaAnswers.clear();
    m_harness->make(std::make_shared<ScriptedStateStore>(), nullptr, [this](IPSWViewModel::Dependencies& dependencies) {
        dependencies.apiClient = m_service;
        dependencies.clock = m_clock;
        // Captures the pointer rather than the date, so later changes to the date reach the model.
        dependencies.catalogLoading.now = [now = m_now] { return *now; };
        dependencies.betaFirmwareLoader = [this](QString identifier) -> QCoro::Task<QList<IPSWFirmware>> {
            m_betaAsked.append(identifier);
            co_return m_betaAnswers.value(identifier);
        };
        dependencies.catalogLoading.appleDBBuildLoader = [this](QString folder,
                                                                QString key) -> QCoro::Task<AppleDBBuild> {
            // Recorded before the failure is thrown, so that failed attempts can be counted too.
            m_appleDBAsked.append(folder + u';' + key);
            if (m_appleDBFails)
                throw std::runtime_error("unavailable");
            AppleDBBuild record;
            record.build = key;
            co_return record;
        };
    });
}

void TstFirmwareDetailRequests::cleanup()
{
    // The model goes first because its loaders point back into this fixture.
    m_harness.reset();
    m_service.reset();
    m_clock.reset();
}

void TstFirmwareDetailRequests::fifthHistoryRequestIsDropped()
{
    // The clock has not moved, so none of the five is answered: the first four fill the limit and
    // iPhone5,1 is refused.
    for (int i = 1; i <= 5; ++i)
        details().requestFirmwareHistory(QStringLiteral("iPhone%1,1").arg(i), false);
    QCOMPARE(details().historyFetchesInFlight().size(), 4);
    QVERIFY(!details().historyFetchesInFlight().contains(QStringLiteral("iPhone5,1")));
    details().requestFirmwareHistory(QStringLiteral("iPhone1,1"), true); // in flight: refused even when forced
    QCOMPARE(m_service->count(QStringLiteral("history iPhone1,1")), 1);

    advance(seconds(1));
    // The dropped request was not queued: once the four have ended nothing starts by itself, and
    // iPhone5,1 has to be requested again.
    QVERIFY(details().historyFetchesInFlight().isEmpty());
    QVERIFY(model().firmwareCatalog().hasDeviceHistory(QStringLiteral("iPhone1,1")));
    details().requestFirmwareHistory(QStringLiteral("iPhone5,1"), false);
    QCOMPARE(details().historyFetchesInFlight(), QSet<QString>({QStringLiteral("iPhone5,1")}));
    // A device with its own history is not asked again unless forced.
    details().requestFirmwareHistory(QStringLiteral("iPhone1,1"), false);
    QCOMPARE(m_service->count(QStringLiteral("history iPhone1,1")), 1);
}

void TstFirmwareDetailRequests::forcedHistoryRequest()
{
    details().requestFirmwareHistory(QStringLiteral("iPhone1,1"), false);
    advance(seconds(1));
    // The device has its own history by now, so it is the forced flag that lets this second fetch
    // through.
    details().requestFirmwareHistory(QStringLiteral("iPhone1,1"), true);
    QCOMPARE(m_service->count(QStringLiteral("history iPhone1,1")), 2);
    // Ends the second fetch, so that the refusals below cannot be put down to a fetch in flight
    // for the same device.
    advance(seconds(1));

    // Refused while a catalogue load runs and while four fetches run.
    model().setCatalogLoadProgress(CatalogLoadProgress{});
    details().requestFirmwareHistory(QStringLiteral("iPhone1,1"), true);
    // Cleared so that the last refusal can come from the fetch limit alone.
    model().setCatalogLoadProgress(std::nullopt);
    // Devices 2 to 5 take all four places, and iPhone1,1 is not among them.
    for (int i = 2; i <= 5; ++i)
        details().requestFirmwareHistory(QStringLiteral("iPhone%1,1").arg(i), false);
    details().requestFirmwareHistory(QStringLiteral("iPhone1,1"), true);
    QCOMPARE(m_service->count(QStringLiteral("history iPhone1,1")), 2);
}

void TstFirmwareDetailRequests::failedHistoryIsRetriedAfterAMinute()
{
    m_service->outcomes.insert(QStringLiteral("iPhone1,1"), QStringLiteral("fail"));
    details().requestFirmwareHistory(QStringLiteral("iPhone1,1"), false);
    advance(seconds(1));
    // The stamp equals start although the manual clock has moved one second, because attempts are
    // dated by the now function.
    QCOMPARE(details().historyAttempts().value(QStringLiteral("iPhone1,1")), start);
    QVERIFY(details().historyFetchesInFlight().isEmpty());

    *m_now = start.addingSeconds(59);
    // The bound is inclusive: 59 seconds after the attempt the request is refused, at exactly 60
    // it goes through.
    details().requestFirmwareHistory(QStringLiteral("iPhone1,1"), false);
    QCOMPARE(m_service->count(QStringLiteral("history iPhone1,1")), 1);
    *m_now = start.addingSeconds(60);
    details().requestFirmwareHistory(QStringLiteral("iPhone1,1"), false);
    QCOMPARE(m_service->count(QStringLiteral("history iPhone1,1")), 2);

    // A time-out counts as a failure.
    advance(seconds(1));
    // The scripted answer now takes longer than the 25 seconds advanced below, so a fetch that has
    // ended by then must have timed out.
    m_service->historyDelay = seconds(40);
    *m_now = start.addingSeconds(200);
    details().requestFirmwareHistory(QStringLiteral("iPhone1,1"), false);
    advance(seconds(25));
    QVERIFY(details().historyFetchesInFlight().isEmpty());
    QCOMPARE(details().historyAttempts().value(QStringLiteral("iPhone1,1")), start.addingSeconds(200));
    // Brings the total to 45 seconds, past the 40 of the scripted answer, so that it falls due
    // before the test ends.
    advance(seconds(20));
}

// A fallback answer is kept but does not count as the device's own history. The attempt is dated
// as for a failure, so an unforced request is accepted again after 60 seconds.
void TstFirmwareDetailRequests::fallbackAnswerIsStoredAndRetried()
{
    m_service->outcomes.insert(QStringLiteral("iPhone1,1"), QStringLiteral("fallback"));
    details().requestFirmwareHistory(QStringLiteral("iPhone1,1"), false);
    advance(seconds(1));
    const FirmwareCatalog::Entry entry = model().firmwareCatalog().entries().value(QStringLiteral("iPhone1,1"));
    QCOMPARE(entry.source, FirmwareCatalog::Source::fallback);
    QCOMPARE(entry.firmwares.size(), 1);
    QCOMPARE(details().historyAttempts().value(QStringLiteral("iPhone1,1")), start);
    *m_now = start.addingSeconds(60);
    details().requestFirmwareHistory(QStringLiteral("iPhone1,1"), false);
    QCOMPARE(m_service->count(QStringLiteral("history iPhone1,1")), 2);
    advance(seconds(1));
}

void TstFirmwareDetailRequests::answerOfAnEarlierLoadIsDiscarded()
{
    details().requestFirmwareHistory(QStringLiteral("iPhone1,1"), false);
    // The answer falls due after this call and so belongs to the load before it. It must not enter
    // the catalogue, yet the device must still leave the set of fetches in flight.
    model().catalogLoader().monitor().beginLoad(); // a load started meanwhile (and ended)
    advance(seconds(1));
    QVERIFY(details().historyFetchesInFlight().isEmpty());
    QVERIFY(!model().firmwareCatalog().entries().contains(QStringLiteral("iPhone1,1")));
}

void TstFirmwareDetailRequests::betaRequests()
{
    // The forced flag does not override the setting that hides betas.
    details().requestBetaFirmware(QStringLiteral("iPhone1,1"), true); // betas hidden: nothing
    QVERIFY(m_betaAsked.isEmpty());

    m_harness->settings->setShowBetaFirmware(true);
    details().requestBetaFirmware(QStringLiteral("iPhone1,1"), false); // the loader answers empty
    settle();
    QVERIFY(model().betaFirmwares().contains(QStringLiteral("iPhone1,1")));
    QVERIFY(details().betaFetchesInFlight().isEmpty());
    // The stored empty list counts as an answer, so an unforced request does not reach the loader
    // a second time.
    details().requestBetaFirmware(QStringLiteral("iPhone1,1"), false); // an empty entry blocks
    QCOMPARE(m_betaAsked.size(), 1);

    m_betaAnswers.insert(QStringLiteral("iPhone1,1"),
                         {firmware(QStringLiteral("iPhone1,1"), QStringLiteral("22A5282m"))});
    // Forcing replaces the empty entry and is the second call to the loader.
    details().requestBetaFirmware(QStringLiteral("iPhone1,1"), true);
    settle();
    QCOMPARE(model().betaFirmwares(QStringLiteral("iPhone1,1")).size(), 1);

    model().setCatalogLoadProgress(CatalogLoadProgress{});
    // This device was never asked for, so it is the running catalogue load that refuses it, and
    // the count stays at two.
    details().requestBetaFirmware(QStringLiteral("iPhone2,1"), true);
    QCOMPARE(m_betaAsked.size(), 2);
}

void TstFirmwareDetailRequests::appleDBRecordsAreFirstInFirstOut()
{
    const IPSWFirmware first = firmware(QStringLiteral("iPhone15,2"), QStringLiteral("21A1"));
    details().requestAppleDBBuild(first);
    // No event pass is needed, since the scripted loader never suspends and the record is stored
    // before the request returns.
    QCOMPARE(m_appleDBAsked, QStringList({QStringLiteral("iOS;21A1")}));
    QCOMPARE(details().appleDBBuildInfo(first).build, std::optional<QString>(QStringLiteral("21A1")));
    details().requestAppleDBBuild(first); // cached: refused
    QCOMPARE(m_appleDBAsked.size(), 1);

    // Builds 21A2 to 21A24 join 21A1 and fill the store to its limit of 24.
    for (int i = 2; i <= 24; ++i)
        details().requestAppleDBBuild(firmware(QStringLiteral("iPhone15,2"), QStringLiteral("21A%1").arg(i)));
    QCOMPARE(model().appleDBBuilds().size(), 24);
    QVERIFY(details().appleDBBuildInfo(first).build); // reading does not renew it
    // The twenty-fifth record pushes out 21A1, the oldest by insertion, although it was read a
    // moment ago; 21A2 moves to the front.
    details().requestAppleDBBuild(firmware(QStringLiteral("iPad14,1"), QStringLiteral("21A25")));
    QCOMPARE(model().appleDBBuilds().size(), 24);
    // A record that is not stored reads as a default one.
    QCOMPARE(details().appleDBBuildInfo(first), AppleDBBuild());
    QCOMPARE(details().appleDBBuildOrder().first(), QStringLiteral("iOS;21A2"));
    QCOMPARE(details().appleDBBuildOrder().last(), QStringLiteral("iPadOS;21A25"));

    // A failure leaves nothing behind: the next request asks again.
    m_appleDBFails = true;
    const IPSWFirmware failing = firmware(QStringLiteral("iPhone15,2"), QStringLiteral("21B80"));
    details().requestAppleDBBuild(failing);
    details().requestAppleDBBuild(failing);
    QCOMPARE(m_appleDBAsked.count(QStringLiteral("iOS;21B80")), 2);
    QVERIFY(details().appleDBFetchesInFlight().isEmpty());
}

// A build's record is asked for and filed under its AppleDB document's name.
void TstFirmwareDetailRequests::appleDBDocumentNames_data()
{
    QTest::addColumn<QString>("identifier");
    QTest::addColumn<QString>("build");
    QTest::addColumn<QString>("document");

    QTest::newRow("iPhone") << "iPhone15,2" << "21A329" << "iOS;21A329";
    QTest::newRow("iPad, iPadOS 17") << "iPad14,1" << "21A25" << "iPadOS;21A25";
    // The helper passes version 17.0 for this row too, so the iOS folder cannot come from the
    // version text; it has to follow from the identifier and the build.
    QTest::newRow("iPad Air, iOS 12.5.7") << "iPad4,1" << "16H81" << "iOS;16H81";
}

void TstFirmwareDetailRequests::appleDBDocumentNames()
{
    QFETCH(QString, identifier);
    QFETCH(QString, build);
    QFETCH(QString, document);

    const IPSWFirmware asked = firmware(identifier, build);
    details().requestAppleDBBuild(asked);
    settle();
    QCOMPARE(m_appleDBAsked, QStringList{document});
    QCOMPARE(model().appleDBBuilds().keys(), QStringList{document});
    QCOMPARE(details().appleDBBuildInfo(asked).build, std::optional<QString>(build));
}

void TstFirmwareDetailRequests::pendingBuildIsNeverFetched()
{
    const IPSWFirmware pending = firmware(QStringLiteral("iPhone15,2"), QStringLiteral("pending"));
    // Goes through the model's own entry point, unlike the other tests. The build text alone is
    // enough for the refusal, and nothing is stored.
    model().requestAppleDBBuild(pending);
    QVERIFY(m_appleDBAsked.isEmpty());
    QCOMPARE(details().appleDBBuildInfo(pending), AppleDBBuild());
}

VELTRANE_GUILESS_TEST_MAIN(TstFirmwareDetailRequests)
#include "tst_firmwaredetailrequests.moc"

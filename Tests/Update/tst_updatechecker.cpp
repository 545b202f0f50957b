// The update checker against the local HTTPS server: what a check publishes, when an
// automatic check is due, skipped versions, concurrent checks and the settings it keeps.
#include "Diagnostics/VersionOrder.h"
#include "Platform/InMemoryUserDefaults.h"
#include "Platform/WorkspaceLoadGate.h"
#include "Settings/AppSettings.h"
#include "Support/Doubles/InMemorySecretStore.h"
#include "Support/Doubles/InertSchedulingOperations.h"
#include "Support/Doubles/RecordingURLOpening.h"
#include "Support/Doubles/ScriptedModalPanelRunner.h"
#include "Support/Fixtures/LocalHttpsServer.h"
#include "Support/Fixtures/RecordingProblemReporting.h"
#include "Support/L10n/L10n.h"
#include "Support/TestProgram/TestMain.h"
#include "Update/AppSettingsUpdateCheckSettings.h"
#include "Update/AppUpdateChecker.h"
#include "UpdateFakes.h"

#include <QCoro/QCoroTask>
#include <QTest>
#include <QTimeZone>

#include <memory>

using namespace UpdateTesting;

namespace {

// The path that UpdateEndpoint puts in its manifest address. The handlers below have to be
// registered under exactly this path to answer the checker.
const QString manifestPath = QStringLiteral("/updates/manifest.json");
// The checker's clock stands still at this moment, so a stored check time can be compared exactly
// and the ages in due() count back from it.
const QDateTime fixedNow = QDateTime(QDate(2026, 12, 16), QTime(12, 0), Qt::UTC);

} // namespace

class UpdateCheckerTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<LocalHttpsServer> m_server;
    // What the checker stores shows up in this object: tests set automatic, skipped or lastCheck
    // before a check and read them back afterwards.
    MemoryUpdateCheckSettings m_settings;
    std::shared_ptr<RecordingProblemReporting> m_problems;
    FakeUpdateInstaller m_installer;
    RecordingFileRevealer m_revealer;
    RecordingQuitter m_quitter;
    RecordingURLOpening m_browser;

    QString imageURL(const QString& name = QStringLiteral("Veltrane-2.0.dmg")) const
    {
        return m_server->url(QStringLiteral("/releases/") + name).toString();
    }

    // The reply is captured by value because the handler runs later, when the request arrives.
    // Calling this again replaces the reply for the checks that follow, which
    // checkFindingNothingKeepsAnEarlierOffer relies on.
    void serveManifest(const QByteArray& body, int status = 200)
    {
        m_server->on("GET", manifestPath, [body, status](const LocalHttpsServer::Request&) {
            return LocalHttpsServer::Response::json(body, status);
        });
    }

    // Everything that could vary from one machine to the next is pinned here: the clock, the
    // running version and the system version. The endpoint is a parameter so that a test can aim
    // at a stopped server or at no host at all.
    std::unique_ptr<AppUpdateChecker> makeChecker(UpdateEndpoint endpoint)
    {
        AppUpdateChecker::Dependencies dependencies{m_settings, m_problems, m_installer,
                                                    m_revealer, m_quitter,  m_browser};
        dependencies.endpoint = std::move(endpoint);
        dependencies.tls = LocalHttpsServer::clientConfiguration();
        dependencies.now = [] { return fixedNow; };
        dependencies.runningVersion = [] { return QStringLiteral("1.5.0"); };
        // This machine runs system 14.2 for the checker.
        dependencies.systemRequirement = [](const std::optional<QString>& minimum) {
            // With 14.2.0 as the host, a minimum of 14.2 is met exactly and 15.0 is not, whatever
            // system runs the test.
            return VersionOrder::systemRequirement(minimum, {14, 2, 0});
        };
        return std::make_unique<AppUpdateChecker>(std::move(dependencies));
    }

    // The port is read at the time of the call, so the server must already be running, as it is
    // after init().
    std::unique_ptr<AppUpdateChecker> makeChecker()
    {
        return makeChecker(UpdateEndpoint{QStringLiteral("127.0.0.1"), m_server->port()});
    }

private Q_SLOTS:
    // In this mode a text is its key followed by its arguments, for example "update.error.http
    // 503", so the expected strings do not depend on a language.
    void initTestCase() { L10n::setKeyEchoMode(true); }

    // Qt Test calls this before each test function and before each data row, so no row sees the
    // settings, reports or requests of the one before it.
    void init()
    {
        m_server = std::make_unique<LocalHttpsServer>();
        QVERIFY(m_server->start());
        m_settings = MemoryUpdateCheckSettings();
        m_problems = std::make_shared<RecordingProblemReporting>();
        m_installer = FakeUpdateInstaller();
        m_revealer = RecordingFileRevealer();
        m_quitter = RecordingQuitter();
        m_browser.opened.clear();
    }

    void outcomes_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("minimum");
        QTest::addColumn<QByteArray>("rawBody"); // used instead of a manifest when set
        QTest::addColumn<bool>("manual");
        QTest::addColumn<UpdateCheckState::Kind>("state");
        QTest::addColumn<bool>("offered");
        QTest::addColumn<QString>("report"); // the report's id, empty for none
        QTest::addColumn<int>("problems");

        using K = UpdateCheckState::Kind;
        QTest::newRow("newer, automatic")
            << 200 << "1.6.0" << "" << QByteArray() << false << K::available << true << "" << 0;
        // A manual check that finds an update produces no report, because the offer itself is the
        // answer. Reports are for manual checks that end without an offer.
        QTest::newRow("newer, manual: an offer, no report")
            << 200 << "1.6.0" << "" << QByteArray() << true << K::available << true << "" << 0;
        QTest::newRow("newer, minimum met")
            << 200 << "1.6.0" << "14.2" << QByteArray() << false << K::available << true << "" << 0;
        QTest::newRow("older, automatic")
            << 200 << "1.4.9" << "" << QByteArray() << false << K::upToDate << false << "" << 0;
        QTest::newRow("same, manual") << 200 << "1.5.0" << "" << QByteArray() << true << K::upToDate << false
                                      << "up-to-date-1.5.0" << 0;
        QTest::newRow("minimum above the host, automatic")
            << 200 << "1.6.0" << "15.0" << QByteArray() << false << K::blockedBySystem << false << "" << 0;
        // The same manifest as in the row above gives the same state. Only the manual check adds a
        // report, and its id carries the version from the manifest.
        QTest::newRow("minimum above the host, manual")
            << 200 << "1.6.0" << "15.0" << QByteArray() << true << K::blockedBySystem << false << "blocked-1.6.0" << 0;
#ifndef Q_OS_MACOS
        // A macOS minimum says nothing about this system.
        QTest::newRow("only a macOS minimum")
            << 200 << "1.6.0" << ""
            << QByteArray("{\"version\":\"1.6.0\",\"downloadURL\":\"https://updates.example/V.dmg\","
                          "\"minimumSystemVersion\":\"99.0\"}")
            << true << K::available << true << "" << 0;
#endif
        // A refused request is a failed check but not a reported problem. Only a reply that
        // arrives and cannot be read as a manifest, as in the rows below, counts as one.
        QTest::newRow("503, manual") << 503 << "1.6.0" << "" << QByteArray() << true << K::failed << false
                                     << "failed-update.error.http 503" << 0;
        // The single space makes rawBody non-empty, so outcomes() uses it instead of a manifest,
        // and trimmed() then turns it into a truly empty body. The star asks for some report
        // without fixing its id.
        QTest::newRow("empty body") << 200 << "" << "" << QByteArray(" ") << true << K::failed << false << "*" << 1;
        // Valid JSON that lacks a required field is treated like text that is not JSON: the check
        // fails and one problem is reported.
        QTest::newRow("version without downloadURL")
            << 200 << "" << "" << QByteArray(R"({"version":"2.0"})") << false << K::failed << false << "" << 1;
        QTest::newRow("not JSON") << 200 << "" << "" << QByteArray("<html>") << false << K::failed << false << "" << 1;
    }
    void outcomes()
    {
        QFETCH(int, status);
        QFETCH(QString, version);
        QFETCH(QString, minimum);
        QFETCH(QByteArray, rawBody);
        QFETCH(bool, manual);
        QFETCH(UpdateCheckState::Kind, state);
        QFETCH(bool, offered);
        QFETCH(QString, report);
        QFETCH(int, problems);

        // An empty minimum column becomes nullopt, so the manifest states no minimum instead of an
        // empty one.
        const QByteArray body = rawBody.isEmpty()
            ? manifestDocument(version, imageURL(), std::nullopt,
                               minimum.isEmpty() ? std::nullopt : std::optional<QString>(minimum))
            : rawBody.trimmed();
        serveManifest(body, status);
        auto checker = makeChecker();

        // Runs an event loop until the coroutine has finished, so everything below sees the final
        // state.
        QCoro::waitFor(checker->checkNow(manual));

        // One request even for the failing rows: a check does not try again by itself.
        QCOMPARE(m_server->requestCount(), 1);
        QCOMPARE(checker->state().kind(), state);
        QCOMPARE(checker->pendingUpdate().has_value(), offered);
        if (offered)
            QCOMPARE(checker->pendingUpdate()->version, version);
        // A blocked version still travels in the state, although pendingUpdate stays empty for it.
        if (state == UpdateCheckState::Kind::available || state == UpdateCheckState::Kind::blockedBySystem)
            QCOMPARE(checker->state().manifest()->version, version);
        if (state == UpdateCheckState::Kind::failed)
            QVERIFY(!checker->state().message().isEmpty());
        if (status == 503)
            QCOMPARE(checker->state().message(), QStringLiteral("update.error.http 503"));
        if (report.isEmpty()) {
            QVERIFY(!checker->manualCheckReport());
        } else {
            QVERIFY(checker->manualCheckReport());
            if (report != QLatin1String("*"))
                QCOMPARE(checker->manualCheckReport()->id(), report);
        }
        // The message names both the version on offer and the minimum it needs, here 1.6.0 and
        // 15.0.
        if (report.startsWith(QLatin1String("blocked-")))
            QCOMPARE(checker->manualCheckReport()->message(),
                     QStringLiteral("settings.updates.blocked_by_system 1.6.0 15.0"));
        QCOMPARE(m_problems->reports().size(), problems);
        if (problems > 0)
            QCOMPARE(m_problems->reports().first().code, ProblemCode::updateManifestUndecodable);
        // Every check that reached the server pushes the next automatic one back.
        QCOMPARE(m_settings.lastCheck, std::optional<QDateTime>(fixedNow));
        // The flag has to be cleared after failures too, since a check that starts while another
        // is in flight is dropped.
        QVERIFY(!checker->isCheckInFlight());
    }

    void transportFailureIsAFailedCheck()
    {
        // The port must be read before the server stops. The checker then calls a port where the
        // server no longer listens, so the failure comes from the connection and not from an HTTP
        // status.
        const quint16 port = m_server->port();
        m_server->stop();
        auto checker = makeChecker(UpdateEndpoint{QStringLiteral("127.0.0.1"), port});

        QCoro::waitFor(checker->checkNow(true));

        QCOMPARE(checker->state().kind(), UpdateCheckState::Kind::failed);
        QVERIFY(!checker->state().message().isEmpty());
        // The wording comes from the failed connection and is not fixed here. The test only
        // requires that the report repeats the text of the state.
        QCOMPARE(checker->manualCheckReport()->message(), checker->state().message());
        // A check that never got a reply still counts as done, so the next automatic one waits its
        // full interval.
        QCOMPARE(m_settings.lastCheck, std::optional<QDateTime>(fixedNow));
    }

    // An automatic check is due once 86,400 seconds, one day, have passed, with the limit itself
    // included: 86,399 is too early. A last check in the future gives a negative age and is not
    // due; -3600 puts it at 13:00 while the clock says 12:00.
    void due_data()
    {
        QTest::addColumn<bool>("automatic");
        QTest::addColumn<qint64>("secondsAgo"); // -1: never checked
        QTest::addColumn<bool>("checks");
        QTest::newRow("never checked") << true << qint64(-1) << true;
        QTest::newRow("86,399 s ago") << true << qint64(86399) << false;
        QTest::newRow("86,400 s ago") << true << qint64(86400) << true;
        QTest::newRow("a year ago") << true << qint64(365 * 86400) << true;
        QTest::newRow("in the future") << true << qint64(-3600) << false;
        QTest::newRow("automatic checks off") << false << qint64(-1) << false;
        QTest::newRow("automatic checks off, long ago") << false << qint64(365 * 86400) << false;
    }
    void due()
    {
        QFETCH(bool, automatic);
        QFETCH(qint64, secondsAgo);
        QFETCH(bool, checks);
        serveManifest(manifestDocument(QStringLiteral("1.4.0"), imageURL()));
        m_settings.automatic = automatic;
        // The value -1 is a marker and not an age; it leaves lastCheck unset.
        if (secondsAgo != -1)
            m_settings.lastCheck = fixedNow.addSecs(-secondsAgo);
        // Kept so that a check that is not due can be shown to leave the stored time untouched.
        const std::optional<QDateTime> before = m_settings.lastCheck;
        auto checker = makeChecker();

        QCoro::waitFor(checker->checkIfDue());

        QCOMPARE(m_server->requestCount(), checks ? 1 : 0);
        // The manifest's 1.4.0 is older than 1.5.0, so a check that ran ends in upToDate, while
        // idle shows that none ran.
        QCOMPARE(checker->state().kind(), checks ? UpdateCheckState::Kind::upToDate : UpdateCheckState::Kind::idle);
        QCOMPARE(m_settings.lastCheck, checks ? std::optional<QDateTime>(fixedNow) : before);
    }

    // The setting governs checkIfDue only. With the same setting, due() expects no request at all.
    void manualCheckWorksWithAutomaticChecksOff()
    {
        serveManifest(manifestDocument(QStringLiteral("1.4.0"), imageURL()));
        m_settings.automatic = false;
        auto checker = makeChecker();
        QCoro::waitFor(checker->checkNow(true));
        QCOMPARE(m_server->requestCount(), 1);
        // The id names the running version 1.5.0, not the 1.4.0 found in the manifest.
        QCOMPARE(checker->manualCheckReport()->id(), QStringLiteral("up-to-date-1.5.0"));
    }

    void concurrentCheckReturnsAtOnce()
    {
        LocalHttpsServer::Responder held;
        // The server keeps the reply back by storing the responder, which holds the first check in
        // flight for as long as the test needs.
        m_server->onDeferred(
            "GET", manifestPath,
            [&held](const LocalHttpsServer::Request&, LocalHttpsServer::Responder responder) { held = responder; });
        auto checker = makeChecker();
        // A QCoro task starts running when it is called, so the request goes out without anyone
        // waiting on the task yet.
        QCoro::Task<void> automatic = checker->checkNow(false);
        // Waits for the request to arrive, so that the first check is certainly under way before
        // the second one starts.
        QVERIFY(m_server->waitForRequests(1));
        QCOMPARE(checker->state().kind(), UpdateCheckState::Kind::checking);

        QCoro::Task<void> manual = checker->checkNow(true);
        // The second check has finished by the time the call returns: it neither queues up nor
        // sends a request of its own.
        QVERIFY(manual.isReady());
        QCOMPARE(checker->state().kind(), UpdateCheckState::Kind::checking);

        held.respond(LocalHttpsServer::Response::json(manifestDocument(QStringLiteral("1.4.0"), imageURL())));
        // Tasks can only be moved, so the test hands this one over to wait for it.
        QCoro::waitFor(std::move(automatic));
        QCOMPARE(m_server->requestCount(), 1);
        QCOMPARE(checker->state().kind(), UpdateCheckState::Kind::upToDate);
        QVERIFY(!checker->manualCheckReport()); // the dropped manual check shows nothing
    }

    // Skipping hides the offer and not the finding: the automatic check still ends in available
    // but leaves pendingUpdate empty. A manual check on the same checker offers the version in
    // spite of the setting.
    void skippedVersionIsOfferedOnlyByAManualCheck()
    {
        serveManifest(manifestDocument(QStringLiteral("1.6.0"), imageURL()));
        m_settings.skipped = QStringLiteral("1.6.0");
        auto checker = makeChecker();

        QCoro::waitFor(checker->checkNow(false));
        QCOMPARE(checker->state().kind(), UpdateCheckState::Kind::available);
        QVERIFY(!checker->pendingUpdate());

        QCoro::waitFor(checker->checkNow(true));
        QVERIFY(checker->pendingUpdate());
        QCOMPARE(checker->pendingUpdate()->version, QStringLiteral("1.6.0"));
        QVERIFY(!checker->manualCheckReport());
    }

    // Skipping stores the version and removes the offer, but the state keeps the result of the
    // last check, which is still available.
    void skipVersionWithdrawsTheOfferOnly()
    {
        serveManifest(manifestDocument(QStringLiteral("1.6.0"), imageURL()));
        auto checker = makeChecker();
        QCoro::waitFor(checker->checkNow(false));
        QVERIFY(checker->pendingUpdate());

        checker->skipVersion(*checker->pendingUpdate());

        QVERIFY(!checker->pendingUpdate());
        QCOMPARE(m_settings.skipped, QStringLiteral("1.6.0"));
        QCOMPARE(checker->state().kind(), UpdateCheckState::Kind::available);
    }

    // The state describes the latest check, while an offer outlives it. After the second manifest
    // with 1.0.0 the state is upToDate and 1.6.0 is still on offer.
    void checkFindingNothingKeepsAnEarlierOffer()
    {
        serveManifest(manifestDocument(QStringLiteral("1.6.0"), imageURL()));
        auto checker = makeChecker();
        QCoro::waitFor(checker->checkNow(false));
        serveManifest(manifestDocument(QStringLiteral("1.0.0"), imageURL()));
        QCoro::waitFor(checker->checkNow(false));
        QCOMPARE(checker->state().kind(), UpdateCheckState::Kind::upToDate);
        QCOMPARE(checker->pendingUpdate()->version, QStringLiteral("1.6.0"));
    }

    // The server stands ready with a newer version, so the count of 0 comes from the checker
    // sending nothing. The failure is still published, and the manual check's report is still
    // there after checkIfDue.
    void withoutUpdateHostNothingIsSent()
    {
        serveManifest(manifestDocument(QStringLiteral("1.6.0"), imageURL()));
        auto checker = makeChecker(UpdateEndpoint{});

        QCoro::waitFor(checker->checkNow(true));
        QCoro::waitFor(checker->checkIfDue());

        QCOMPARE(m_server->requestCount(), 0);
        QCOMPARE(checker->state(), UpdateCheckState::failed(QStringLiteral("update.error.not_configured")));
        QCOMPARE(checker->manualCheckReport()->message(), QStringLiteral("update.error.not_configured"));
        QVERIFY(!checker->isCheckInFlight());
    }

    void redirectOffTheUpdateHostIsNotFollowed()
    {
        m_server->on("GET", manifestPath, [](const LocalHttpsServer::Request&) {
            return LocalHttpsServer::Response::redirect(302, "https://localhost/updates/manifest.json");
        });
        auto checker = makeChecker();
        QCoro::waitFor(checker->checkNow(true));
        QCOMPARE(m_server->requestCount(), 1);
        QCOMPARE(checker->state(), UpdateCheckState::failed(QStringLiteral("update.error.http 302")));
    }

    void openInBrowser()
    {
        serveManifest(manifestDocument(QStringLiteral("1.6.0"), imageURL()));
        auto checker = makeChecker();
        QCoro::waitFor(checker->checkNow(false));
        // A copy is needed because opening the image withdraws the offer, and the address is
        // compared after that.
        AppUpdateManifest offered = *checker->pendingUpdate();

        AppUpdateManifest foreign = offered;
        foreign.downloadURL = QUrl(QStringLiteral("https://elsewhere.example/Veltrane.dmg"));
        // The address is checked again at this point, whatever manifest is passed in. A refusal
        // goes to the installer's state, opens nothing and leaves the offer in place.
        checker->openInBrowser(foreign);
        QCOMPARE(checker->installer(), UpdateInstallerState::failed(QStringLiteral("update.error.untrusted_url")));
        QVERIFY(m_browser.opened.isEmpty());
        QVERIFY(checker->pendingUpdate());

        checker->openInBrowser(offered);
        QCOMPARE(m_browser.opened, QList<QUrl>{offered.downloadURL});
        QVERIFY(!checker->pendingUpdate());
    }

    // A failed report's id contains its message, so two failures with different texts have
    // different ids.
    void manualReportTexts()
    {
        const ManualCheckReport upToDate = ManualCheckReport::upToDate(QStringLiteral("1.5.0"));
        QCOMPARE(upToDate.title(), QStringLiteral("update.check.none.title"));
        QCOMPARE(upToDate.message(), QStringLiteral("update.check.none.message 1.5.0"));
        const ManualCheckReport failed = ManualCheckReport::failed(QStringLiteral("no network"));
        QCOMPARE(failed.id(), QStringLiteral("failed-no network"));
        QCOMPARE(failed.title(), QStringLiteral("update.check.failed.title"));
        QCOMPARE(failed.message(), QStringLiteral("no network"));
    }

    // Writes through one AppSettings and reads through a second. They share only the defaults and
    // the gate, and each gets a new secret store, so the values must have gone through the
    // defaults.
    void settingsObjectKeepsTheCheckerSettings()
    {
        InMemoryUserDefaults defaults;
        ScriptedModalPanelRunner panels;
        WorkspaceLoadGate gate(panels);
        {
            AppSettings settings(AppSettings::Dependencies{
                defaults, std::make_shared<InMemorySecretStore>(), gate, std::make_shared<InertSchedulingOperations>(),
                1, false, DestinationCheckProbing::live(), [] { return QDateTime::currentDateTime(); }});
            AppSettingsUpdateCheckSettings view(settings);
            // With nothing stored, automatic checks are on and there is no last check, which is
            // the starting point of a new installation.
            QVERIFY(view.automaticUpdateChecks());
            QVERIFY(!view.lastUpdateCheck());
            view.setLastUpdateCheck(fixedNow);
            view.setSkippedUpdateVersion(QStringLiteral("1.6.0"));
            // Lets running scheduling work finish before the block ends and destroys the settings
            // object.
            QTRY_VERIFY(!settings.isSchedulingOperationInProgress());
        }
        AppSettings reread(AppSettings::Dependencies{
            defaults, std::make_shared<InMemorySecretStore>(), gate, std::make_shared<InertSchedulingOperations>(), 1,
            false, DestinationCheckProbing::live(), [] { return QDateTime::currentDateTime(); }});
        const AppSettingsUpdateCheckSettings view(reread);
        QCOMPARE(view.lastUpdateCheck(), std::optional<QDateTime>(fixedNow));
        QCOMPARE(view.skippedUpdateVersion(), QStringLiteral("1.6.0"));
        QTRY_VERIFY(!reread.isSchedulingOperationInProgress());
    }

    // Runs after each test and data row, also after a failed one, and drops the server so that the
    // next init() starts a new one.
    void cleanup() { m_server.reset(); }
};

VELTRANE_GUILESS_TEST_MAIN(UpdateCheckerTest)
#include "tst_updatechecker.moc"

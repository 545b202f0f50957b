/*
 * Checks the rules that decide whether a problem report leaves the program: consent, a filter for
 * details, a limit of three reports per run, and stored keys that stop the same problem from being
 * sent twice. ProblemReporter runs against in-memory settings and a fake poster, so no network is
 * involved and each accepted report can be read back. A key joins code, filtered detail and app
 * version, and it lives in the settings, while the count lives in the reporter. Building a second
 * reporter on the same settings therefore stands for a relaunch. Stall reports take a separate
 * route that uses neither keys nor the count.
 */
#include "Diagnostics/DiagnosticsReportPosting.h"
#include "Diagnostics/ProblemReporter.h"
#include "Diagnostics/UserDefaultsDiagnosticsSettings.h"
#include "Platform/InMemoryUserDefaults.h"
#include "Support/Problems/ProblemReporting.h"
#include "Support/TestProgram/TestMain.h"

#include <QTest>
#include <QTimer>

#include <QCoroSignal>
#include <QCoroTimer>

// Lets Qt Test hold this type in a data column and fetch it again. The macro has to stand at
// global scope and before the first use.
Q_DECLARE_METATYPE(std::optional<int>)

namespace {

// Holds the arguments of one postReport call, so a test can check them after the call is over.
struct Posted
{
    QString report;
    QString kind;
    QString code;
    QString variant;
};

// Records every report; answers with `status` after one event-loop turn.
class FakePoster : public DiagnosticsReportPosting
{
public:
    QList<Posted> posted;
    // An empty value plays the part of a server that gave no answer.
    std::optional<int> status = 200;
    std::function<void()> beforeAnswer;

    // The strings are taken by value because a coroutine can outlive its caller's arguments once
    // it has suspended; its frame then owns the copies.
    QCoro::Task<std::optional<int>> postReport(QString report, QString kind, QString code, QString variant) override
    {
        // Recorded before the first suspension, so a delivery counts as posted as soon as it
        // starts, even if nobody has waited for it yet.
        posted.append({report, kind, code, variant});
        QTimer timer;
        timer.setSingleShot(true);
        // Even a zero timeout fires only from the event loop, so the coroutine really suspends
        // here. That lets several deliveries overlap, which the concurrency test relies on.
        timer.start(0);
        co_await timer;
        co_return status;
    }
};

template<class T>
T await(QCoro::Task<T>&& task)
{
    return QCoro::waitFor(std::move(task));
}

// For a task without a result, overload resolution prefers this plain function to the template
// above.
void await(QCoro::Task<void>&& task)
{
    QCoro::waitFor(std::move(task));
}

} // namespace

// Qt Test uses one object for all slots, so the fixtures are rebuilt around each test and each
// data row instead of being set up in a constructor.
class tst_ProblemReporter : public QObject
{
    Q_OBJECT

private:
    InMemoryUserDefaults* m_defaults = nullptr;
    UserDefaultsDiagnosticsSettings* m_settings = nullptr;
    FakePoster* m_poster = nullptr;
    ProblemReporter* m_reporter = nullptr;
    // The reporters receive a lambda that reads this member whenever it is called, so a test
    // changes the app version just by assigning here.
    QString m_version = QStringLiteral("1.4.0");

    // Returns only when the delivery is over, so a test can check the poster and the keys on the
    // next line.
    void report(ProblemCode code, const QString& detail, const QString& where = QStringLiteral("Veltrane/A.cpp:1"))
    {
        await(m_reporter->reportProblem(code, detail, where));
    }
    QStringList keys() const { return m_settings->reportedProblemKeys(); }

private Q_SLOTS:
    // Consent is switched on for every test; those about missing consent turn it off themselves.
    // The version is reset because an earlier test may have changed it.
    void init()
    {
        m_version = QStringLiteral("1.4.0");
        m_defaults = new InMemoryUserDefaults;
        m_settings = new UserDefaultsDiagnosticsSettings(*m_defaults);
        m_settings->setDiagnosticsConsent(true);
        m_poster = new FakePoster;
        m_reporter = new ProblemReporter(*m_settings, *m_poster, [this] { return m_version; });
    }
    void cleanup()
    {
        // Deleted in the reverse of the order of creation, as the reporter was built on the
        // settings and the poster, and the settings on the defaults.
        delete m_reporter;
        delete m_poster;
        delete m_settings;
        delete m_defaults;
    }

    // An empty token means that the detail was rejected as a whole. Nothing is shortened or
    // repaired: a detail either passes unchanged or vanishes.
    void filtersDetails_data()
    {
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("token");
        for (const char* word : {"sha256", "sha1", "download", "premount", "bothCopies", "devices", "device",
                                 "releases", "versions", "consent", "send"})
            QTest::newRow(word) << word << word;
        QTest::newRow("http404") << "http404" << "http404";
        // The number may be negative and have up to ten digits, as the following two rows show;
        // eleven digits are refused. After "http" exactly three digits pass and four do not.
        QTest::newRow("osstatus-25300") << "osstatus-25300" << "osstatus-25300";
        QTest::newRow("osstatus10digits") << "osstatus1234567890" << "osstatus1234567890";
        QTest::newRow("osstatus11digits") << "osstatus12345678901" << "";
        QTest::newRow("http1234") << "http1234" << "";
        QTest::newRow("HTTP404") << "HTTP404" << "";
        QTest::newRow("osstatus") << "osstatus" << "";
        QTest::newRow("Sha256") << "Sha256" << "";
        QTest::newRow("ipsw") << "ipsw" << "";
        QTest::newRow("path") << "/Users/ada/x.ipsw" << "";
        // A pattern that ends in $ would accept this trailing line feed, so the row guards the
        // anchoring.
        QTest::newRow("word and line feed") << "http404\n" << "";
        QTest::newRow("empty") << "" << "";
    }
    void filtersDetails()
    {
        QFETCH(QString, detail);
        QFETCH(QString, token);
        QCOMPARE(ProblemReporter::filterDetail(detail), token);
    }

    void settingsReadOnlyWellTypedValues()
    {
        // One element of the wrong type discards the whole list, even though the first entry is a
        // proper key. A plain string in place of the list is treated the same way.
        m_defaults->setValue(QStringLiteral("reportedProblemKeys"), QVariantList{QStringLiteral("a||1"), qint64(3)});
        QVERIFY(m_settings->reportedProblemKeys().isEmpty());
        m_defaults->setValue(QStringLiteral("reportedProblemKeys"), QStringLiteral("a||1"));
        QVERIFY(m_settings->reportedProblemKeys().isEmpty());
        m_settings->setReportedProblemKeys({QStringLiteral("a||1"), QStringLiteral("b||1")});
        QCOMPARE(m_defaults->arrayValue(QStringLiteral("reportedProblemKeys")),
                 std::optional<QVariantList>(QVariantList{QStringLiteral("a||1"), QStringLiteral("b||1")}));
        // Overwrites the consent given in init with the integer 1, which has to read as no
        // consent: only a real boolean counts.
        m_defaults->setValue(QStringLiteral("diagnosticsConsent"), qint64(1));
        QVERIFY(!m_settings->diagnosticsConsent());
    }

    // The report text has one line each for problem, place and variant. The variant line
    // disappears when the filter leaves nothing of the detail.
    void sendsTheReport()
    {
        report(ProblemCode::persistedStateUnreadable, QStringLiteral("bothCopies"),
               QStringLiteral("Veltrane/Model/Store.cpp:88"));
        QCOMPARE(m_poster->posted.size(), 1);
        const Posted& posted = m_poster->posted.first();
        QCOMPARE(posted.report,
                 QStringLiteral(
                     "Problem: persistedStateUnreadable\nWhere: Veltrane/Model/Store.cpp:88\nVariant: bothCopies"));
        QCOMPARE(posted.kind, QStringLiteral("problem"));
        QCOMPARE(posted.code, QStringLiteral("persistedStateUnreadable"));
        QCOMPARE(posted.variant, QStringLiteral("bothCopies"));
        QCOMPARE(keys(), QStringList{QStringLiteral("persistedStateUnreadable|bothCopies|1.4.0")});

        // A detail outside the vocabulary travels as nothing.
        report(ProblemCode::catalogueUndecodable, QStringLiteral("ipsw"));
        QCOMPARE(m_poster->posted.at(1).report,
                 QStringLiteral("Problem: catalogueUndecodable\nWhere: Veltrane/A.cpp:1"));
        QVERIFY(m_poster->posted.at(1).variant.isEmpty());
        // The empty detail still keeps its place in the key, which explains the two bars in a row.
        QCOMPARE(keys().last(), QStringLiteral("catalogueUndecodable||1.4.0"));
    }

    // A report refused for lack of consent takes neither a key nor a place in the count. The same
    // problem can therefore still be sent once consent is given, as the second half shows.
    void consentOffRecordsNothing()
    {
        m_settings->setDiagnosticsConsent(false);
        report(ProblemCode::catalogueUndecodable, QStringLiteral("devices"));
        QVERIFY(m_poster->posted.isEmpty());
        QVERIFY(keys().isEmpty());
        QCOMPARE(m_reporter->reportsSentThisRun(), 0);

        m_settings->setDiagnosticsConsent(true);
        report(ProblemCode::catalogueUndecodable, QStringLiteral("devices"));
        QCOMPARE(m_poster->posted.size(), 1);
    }

    void atMostThreeReportsPerRun()
    {
        report(ProblemCode::catalogueUndecodable, QStringLiteral("devices"));
        report(ProblemCode::catalogueUndecodable, QStringLiteral("device"));
        report(ProblemCode::catalogueUndecodable, QStringLiteral("releases"));
        // This code has not been reported before, so only the limit can stop it, not the check for
        // duplicates.
        report(ProblemCode::catalogueSourceUnavailable, QStringLiteral("devices"));
        QCOMPARE(m_poster->posted.size(), 3);
        QCOMPARE(keys().size(), 3); // the fourth left no key
        QVERIFY(!keys().contains(QStringLiteral("catalogueSourceUnavailable|devices|1.4.0")));

        // After a relaunch it is sent.
        ProblemReporter relaunched(*m_settings, *m_poster, [this] { return m_version; });
        // The new reporter starts counting from zero but finds the three old keys in the shared
        // settings. The report gets through because the refused attempt left no key behind.
        await(relaunched.reportProblem(ProblemCode::catalogueSourceUnavailable, QStringLiteral("devices"), QString()));
        QCOMPARE(m_poster->posted.size(), 4);
    }

    void aDuplicateDoesNotCount()
    {
        report(ProblemCode::catalogueUndecodable, QStringLiteral("devices"));
        // The place differs, but it is not part of the key, so this is still a duplicate.
        report(ProblemCode::catalogueUndecodable, QStringLiteral("devices"), QStringLiteral("Veltrane/Other.cpp:5"));
        // Details that both filter to empty share one key.
        report(ProblemCode::catalogueUndecodable, QStringLiteral("ipsw"));
        report(ProblemCode::catalogueUndecodable, QStringLiteral("/Users/x"));
        QCOMPARE(m_poster->posted.size(), 2);
        QCOMPARE(m_reporter->reportsSentThisRun(), 2);
        // Had the two duplicates been counted, the limit would be used up by now. This third
        // report shows that they were not.
        report(ProblemCode::artifactSizeMismatch, QString());
        QCOMPARE(m_poster->posted.size(), 3);

        // A new version starts new keys (in a new run).
        m_version = QStringLiteral("1.5.0");
        ProblemReporter updated(*m_settings, *m_poster, [this] { return m_version; });
        // Same code and detail as the first report, but the key now ends in 1.5.0 and so is new. A
        // fresh reporter is needed because the first has already sent its three.
        await(updated.reportProblem(ProblemCode::catalogueUndecodable, QStringLiteral("devices"), QString()));
        QCOMPARE(m_poster->posted.size(), 4);
    }

    // Starts with 200 keys, old0 to old199, in order of age. The new report makes 201, so old0 is
    // dropped from the front and the new key goes to the end, which keeps the list at 200.
    void the201stKeyEvictsTheOldest()
    {
        QStringList stored;
        for (int i = 0; i < 200; ++i)
            stored.append(QStringLiteral("old%1||1.0").arg(i));
        m_settings->setReportedProblemKeys(stored);
        report(ProblemCode::artifactChecksumMismatch, QString());
        const QStringList now = keys();
        QCOMPARE(now.size(), 200);
        QCOMPARE(now.first(), QStringLiteral("old1||1.0"));
        QCOMPARE(now.last(), QStringLiteral("artifactChecksumMismatch||1.4.0"));
    }

    void concurrentReportsCannotPassTheLimit()
    {
        // Started together, before any delivery finishes.
        std::vector<QCoro::Task<void>> tasks;
        // QCoro tasks start running when they are created, so each call gets as far as its first
        // suspension inside this loop. Of the five, one is a duplicate and four are distinct, and
        // only three may pass. That works only if the key and the count are taken before the
        // delivery suspends; otherwise the later calls would still see a free place.
        for (ProblemCode code :
             {ProblemCode::catalogueUndecodable, ProblemCode::catalogueUndecodable, ProblemCode::artifactSizeMismatch,
              ProblemCode::artifactChecksumMismatch, ProblemCode::artifactContainerInvalid})
            tasks.push_back(m_reporter->reportProblem(code, QString(), QString()));
        for (auto& task : tasks)
            await(std::move(task));
        QCOMPARE(m_poster->posted.size(), 3);
        QCOMPARE(keys().size(), 3);
    }

    void consentWithdrawnBeforeDeliverySendsNothingButKeepsTheKey()
    {
        // Writing the key is used as the moment to withdraw consent, which falls between the
        // reporter's first check and the delivery. The test passes only if consent is looked at
        // again after the key is stored.
        struct WithdrawingSettings : UserDefaultsDiagnosticsSettings
        {
            using UserDefaultsDiagnosticsSettings::UserDefaultsDiagnosticsSettings;
            void setReportedProblemKeys(const QStringList& keys) override
            {
                // Stores the key first, so that it is already in place when consent goes.
                UserDefaultsDiagnosticsSettings::setReportedProblemKeys(keys);
                setDiagnosticsConsent(false); // the user switches it off meanwhile
            }
        } settings(*m_defaults);
        // The special settings sit on the same defaults as the usual ones, so keys() can see what
        // this reporter stored.
        ProblemReporter reporter(settings, *m_poster, [this] { return m_version; });
        await(reporter.reportProblem(ProblemCode::updateManifestUndecodable, QString(), QString()));
        QVERIFY(m_poster->posted.isEmpty());
        QCOMPARE(keys(), QStringList{QStringLiteral("updateManifestUndecodable||1.4.0")});
        // The place in the count stays taken although nothing was posted.
        QCOMPARE(reporter.reportsSentThisRun(), 1);
    }

    // The sink is shared and may outlive its reporter, so calls on it must stay harmless after the
    // reporter is gone.
    void sinkFeedsTheReporterWhileItLives()
    {
        const std::shared_ptr<ProblemReporting> sink = m_reporter->makeSink();
        sink->reportProblem(ProblemCode::catalogueSourceUnavailable, QStringLiteral("device"),
                            QStringLiteral("Veltrane/C.cpp:3"));
        // The sink only queues the report, so the test has to keep the event loop turning until it
        // arrives.
        QTRY_COMPARE(m_poster->posted.size(), 1);
        QCOMPARE(m_poster->posted.first().variant, QStringLiteral("device"));

        // A reporter that is gone drops what arrives later, also a report queued before it went.
        sink->reportProblem(ProblemCode::artifactChecksumMismatch, QString(), QString());
        // No event loop has run since the call above, so that report is still waiting when the
        // reporter goes.
        delete m_reporter;
        // Gives cleanup a valid object to delete, and shows that the old sink does not attach
        // itself to a new reporter.
        m_reporter = new ProblemReporter(*m_settings, *m_poster, [this] { return m_version; });
        sink->reportProblem(ProblemCode::artifactSizeMismatch, QString(), QString());
        // Gives queued work time to run; without this turn of the event loop the count below would
        // hold trivially.
        QTest::qWait(10);
        QCOMPARE(m_poster->posted.size(), 1);
    }

    // Either standing consent or approval for this one report is enough to send it. The result is
    // a separate matter: it is true for 204, and false for 403, 500, no answer or when nothing was
    // sent.
    void stallReports_data()
    {
        QTest::addColumn<bool>("consent");
        QTest::addColumn<bool>("approved");
        QTest::addColumn<std::optional<int>>("status");
        QTest::addColumn<bool>("sent");
        QTest::addColumn<bool>("result");
        QTest::newRow("consent, 204") << true << false << std::optional<int>(204) << true << true;
        QTest::newRow("approved without consent") << false << true << std::optional<int>(204) << true << true;
        QTest::newRow("neither") << false << false << std::optional<int>(204) << false << false;
        QTest::newRow("403") << true << false << std::optional<int>(403) << true << false;
        QTest::newRow("500") << true << true << std::optional<int>(500) << true << false;
        QTest::newRow("no answer") << true << false << std::optional<int>() << true << false;
    }
    void stallReports()
    {
        QFETCH(bool, consent);
        QFETCH(bool, approved);
        QFETCH(std::optional<int>, status);
        QFETCH(bool, sent);
        QFETCH(bool, result);
        m_settings->setDiagnosticsConsent(consent);
        m_poster->status = status;
        // The details are passed on unfiltered, line breaks included, and follow the two fixed
        // lines of the report.
        const QString details = QStringLiteral("phase: firmwares\nelapsed: 45 s");
        QCOMPARE(await(m_reporter->reportCatalogLoadStall(details, approved)), result);
        QCOMPARE(m_poster->posted.size(), sent ? 1 : 0);
        if (sent) {
            QCOMPARE(
                m_poster->posted.first().report,
                QStringLiteral("Problem: catalogLoadStalled\nWhere: loading screen\nphase: firmwares\nelapsed: 45 s"));
            QCOMPARE(m_poster->posted.first().code, QStringLiteral("catalogLoadStalled"));
            QVERIFY(m_poster->posted.first().variant.isEmpty());
        }
        // It uses neither the limit nor the keys.
        QCOMPARE(m_reporter->reportsSentThisRun(), 0);
        QVERIFY(keys().isEmpty());
    }
};

VELTRANE_GUILESS_TEST_MAIN(tst_ProblemReporter)
#include "tst_problemreporter.moc"

#include "Downloads/FullDiskAccessChecker.h"
#include "Support/Async/ManualClock.h"
#include "Support/Fixtures/FakeTool.h"
#include "Support/Fixtures/TemporaryHome.h"

#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>

using namespace std::chrono_literals;
using Outcome = FullDiskAccessChecker::ProbeOutcome;
using Outcomes = QList<Outcome>;
Q_DECLARE_METATYPE(Outcomes)
Q_DECLARE_METATYPE(FullDiskAccessStatus)

namespace {

// Answers the probes in order from a list and counts the places it was asked about.
struct ScriptedPlaces
{
    Outcomes outcomes;
    QList<FullDiskAccessChecker::Probe> asked;

    void install()
    {
        FullDiskAccessChecker::setPlaceReader([this](const FullDiskAccessChecker::Probe& probe) {
            asked.append(probe);
            const qsizetype index = asked.size() - 1;
            return index < outcomes.size() ? outcomes.at(index) : Outcome::otherFailure;
        });
    }
    void answerAlways(Outcome outcome) { outcomes = Outcomes(16, outcome); }
};

} // namespace

class FullDiskAccessTest : public QObject
{
    Q_OBJECT

private:
    std::shared_ptr<Async::ManualClock> m_clock;
    ScriptedPlaces m_places;

private Q_SLOTS:
    void init()
    {
        FullDiskAccessChecker::resetForTesting();
        m_clock = std::make_shared<Async::ManualClock>(100s);
        FullDiskAccessChecker::setClock(m_clock);
        m_places = ScriptedPlaces();
        m_places.install();
    }

    void cleanup() { FullDiskAccessChecker::resetForTesting(); }

    void statusFromProbes_data()
    {
        QTest::addColumn<Outcomes>("outcomes");
        QTest::addColumn<FullDiskAccessStatus>("status");
        QTest::addColumn<int>("probesAsked");
        QTest::newRow("nothing exists") << Outcomes{Outcome::otherFailure, Outcome::otherFailure}
                                        << FullDiskAccessStatus::undetermined << 2;
        QTest::newRow("refused, then readable") << Outcomes{Outcome::permissionDenied, Outcome::readable}
                                                << FullDiskAccessStatus::granted << 2;
        QTest::newRow("every place refuses") << Outcomes{Outcome::permissionDenied, Outcome::permissionDenied}
                                             << FullDiskAccessStatus::denied << 2;
        QTest::newRow("refused, then missing") << Outcomes{Outcome::permissionDenied, Outcome::otherFailure}
                                               << FullDiskAccessStatus::denied << 2;
        QTest::newRow("missing, then refused") << Outcomes{Outcome::otherFailure, Outcome::permissionDenied}
                                               << FullDiskAccessStatus::denied << 2;
        QTest::newRow("first readable stops") << Outcomes{Outcome::readable, Outcome::permissionDenied}
                                              << FullDiskAccessStatus::granted << 1;
    }

    void statusFromProbes()
    {
        QFETCH(Outcomes, outcomes);
        QFETCH(FullDiskAccessStatus, status);
        QFETCH(int, probesAsked);
        TemporaryHome home;
        m_places.outcomes = outcomes;
        QCOMPARE(FullDiskAccessChecker::currentStatus(), status);
        QCOMPARE(m_places.asked.size(), probesAsked);
        QCOMPARE(m_places.asked.first(), (FullDiskAccessChecker::Probe{home.filePath("Library"), FullDiskAccessChecker::ProbeKind::directory}));
        if (probesAsked > 1)
            QCOMPARE(m_places.asked.at(1), (FullDiskAccessChecker::Probe{home.path(), FullDiskAccessChecker::ProbeKind::directory}));

        m_places.asked.clear();
        QCOMPARE(FullDiskAccessChecker::hasFullDiskAccess(), status == FullDiskAccessStatus::granted);
    }

    void answerIsCachedForFiveSeconds()
    {
        m_places.answerAlways(Outcome::readable);
        QVERIFY(FullDiskAccessChecker::hasFullDiskAccess());
        QCOMPARE(m_places.asked.size(), 1);

        // One second later the cached answer stands, even though the places changed.
        m_places.answerAlways(Outcome::permissionDenied);
        m_clock->advance(1s);
        QVERIFY(FullDiskAccessChecker::hasFullDiskAccess());
        QCOMPARE(m_places.asked.size(), 1);

        m_clock->advance(3999ms);
        QVERIFY(FullDiskAccessChecker::hasFullDiskAccess());
        QCOMPARE(m_places.asked.size(), 1);

        // Five seconds after the probe the cache is stale.
        m_clock->advance(1ms);
        QVERIFY(!FullDiskAccessChecker::hasFullDiskAccess());
        QCOMPARE(m_places.asked.size(), 3);
    }

    void currentStatusEmptiesTheCache()
    {
        m_places.answerAlways(Outcome::readable);
        QVERIFY(FullDiskAccessChecker::hasFullDiskAccess());
        QCOMPARE(m_places.asked.size(), 1);

        m_clock->advance(500ms);
        QCOMPARE(FullDiskAccessChecker::currentStatus(), FullDiskAccessStatus::granted);
        QCOMPARE(m_places.asked.size(), 2);

        m_clock->advance(500ms);
        m_places.answerAlways(Outcome::permissionDenied);
        QVERIFY(!FullDiskAccessChecker::hasFullDiskAccess());
        QCOMPARE(m_places.asked.size(), 4);
    }

    void livePlaces()
    {
        TemporaryHome home;
        FullDiskAccessChecker::setPlaceReader({});
        using Probe = FullDiskAccessChecker::Probe;
        using Kind = FullDiskAccessChecker::ProbeKind;
        QCOMPARE(FullDiskAccessChecker::readPlace(Probe{home.filePath("Library"), Kind::directory}), Outcome::otherFailure);
        QCOMPARE(FullDiskAccessChecker::readPlace(Probe{home.path(), Kind::directory}), Outcome::readable);
        QVERIFY(home.write("Library/file.db", "x"));
        QCOMPARE(FullDiskAccessChecker::readPlace(Probe{home.filePath("Library/file.db"), Kind::file}), Outcome::readable);
        QCOMPARE(FullDiskAccessChecker::readPlace(Probe{home.filePath("Library/none.db"), Kind::file}), Outcome::otherFailure);
        QCOMPARE(FullDiskAccessChecker::currentStatus(), FullDiskAccessStatus::granted);

        QVERIFY(FullDiskAccessChecker::isPermissionError(EACCES));
        QVERIFY(FullDiskAccessChecker::isPermissionError(EPERM));
        QVERIFY(!FullDiskAccessChecker::isPermissionError(ENOENT));
        QVERIFY(!FullDiskAccessChecker::isPermissionError(ENOTDIR));
    }

    void relaunchStartsTheProgramAfterTheOldProcessExits()
    {
        QTemporaryDir root;
        const QString folder = root.filePath(QStringLiteral("it's \"quoted\" $HOME `x`"));
        QVERIFY(QDir().mkpath(folder));
        const QString marker = root.filePath(QStringLiteral("started"));
        FakeTool program(folder, QStringLiteral("Vel'trane app"));
        QVERIFY(program.isValid());
        QVERIFY(program.setScript("printf started > " + FakeTool::shellQuote(marker) + "\n"));

        QProcess oldProcess;
        oldProcess.start(QStringLiteral("/bin/sleep"), {QStringLiteral("30")});
        QVERIFY(oldProcess.waitForStarted());

        bool terminated = false;
        QVERIFY(FullDiskAccessChecker::relaunch(program.path(), oldProcess.processId(), [&] { terminated = true; }));
        QVERIFY(terminated);

        // While the old process lives, nothing starts.
        QTest::qWait(300);
        QVERIFY(!QFile::exists(marker));

        oldProcess.kill();
        QVERIFY(oldProcess.waitForFinished());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker), 5000);
        QCOMPARE(program.invocations(), QList<QStringList>{QStringList()});
    }

    void relaunchWithoutShellKeepsRunning()
    {
        bool terminated = false;
        QVERIFY(!FullDiskAccessChecker::relaunch(QStringLiteral("/bin/true"), QCoreApplication::applicationPid(),
                                                 [&] { terminated = true; }, QStringLiteral("/nonexistent/sh")));
        QVERIFY(!terminated);
    }

    void systemSettingsAndBundleItem()
    {
        QVERIFY(!FullDiskAccessChecker::openSystemSettings());
        const std::unique_ptr<QMimeData> item = FullDiskAccessChecker::appBundleItemProvider();
        QCOMPARE(item->urls().size(), 1);
        QVERIFY(item->urls().first().isLocalFile());
    }
};

QTEST_GUILESS_MAIN(FullDiskAccessTest)
#include "tst_fulldiskaccess.moc"

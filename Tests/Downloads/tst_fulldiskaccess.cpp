/*
 * Checks how FullDiskAccessChecker turns probe outcomes into a status, how long it keeps an
 * answer, and how relaunching and the firmware folder environment go through it. Before each test
 * init builds a new checker on a manual clock, a recording relauncher and a scripted reader, so
 * the script and the clock decide what that checker reports. The script logs the probes it
 * receives, and the length of that log shows whether an answer came from the cache or from new
 * probes. Only livePlaces lets a checker look at real folders, inside a temporary home.
 */
#include "Downloads/FirmwareFolderEnvironment.h"
#include "Downloads/FullDiskAccessChecker.h"
#include "Platform/InMemoryUserDefaults.h"
#include "Support/Async/ManualClock.h"
#include "Support/Fixtures/RecordingRelauncher.h"
#include "Support/Fixtures/TemporaryHome.h"
#include "Support/TestProgram/TestMain.h"

#include <QMimeData>
#include <QTest>

#include <cerrno>

using namespace std::chrono_literals;
using Outcome = FullDiskAccessChecker::ProbeOutcome;
using Outcomes = QList<Outcome>;
// Qt's meta-type system must know both types before addColumn and QFETCH can carry them through a
// data table.
Q_DECLARE_METATYPE(Outcomes)
Q_DECLARE_METATYPE(FullDiskAccessStatus)

namespace {

// Answers the probes in order from a list and counts the places it was asked about.
struct ScriptedPlaces
{
    // Read by position: the length of asked picks the entry, so clearing asked also starts the
    // script again from its first outcome.
    Outcomes outcomes;
    QList<FullDiskAccessChecker::Probe> asked;

    // The returned function captures this, so the object must stay at its address for as long as a
    // checker holds the reader. The list is looked up at each call, so outcomes changed later take
    // effect at once.
    FullDiskAccessChecker::PlaceReader reader()
    {
        return [this](const FullDiskAccessChecker::Probe& probe) {
            asked.append(probe);
            // The probe is already appended, so the second call sees size 2 and reads index 1. A
            // call past the end of the script gets otherFailure.
            const qsizetype index = asked.size() - 1;
            return index < outcomes.size() ? outcomes.at(index) : Outcome::otherFailure;
        };
    }
    // Sixteen entries are enough only while asked stays that short; a seventeenth probe without
    // clearing the log would get otherFailure.
    void answerAlways(Outcome outcome) { outcomes = Outcomes(16, outcome); }
};

} // namespace

class FullDiskAccessTest : public QObject
{
    Q_OBJECT

private:
    std::shared_ptr<Async::ManualClock> m_clock;
    ScriptedPlaces m_places;
    RecordingRelauncher m_relauncher;
    // Declared after m_places, whose address its reader holds, so it is destroyed first even
    // without cleanup.
    std::unique_ptr<FullDiskAccessChecker> m_checker;

private Q_SLOTS:
    void init()
    {
        m_clock = std::make_shared<Async::ManualClock>(100s);
        // Assigning in place empties the script and the log but keeps the address that the reader
        // below captures.
        m_places = ScriptedPlaces();
        // The relauncher is one object shared by all tests, so its answer and its count are set
        // back by hand.
        m_relauncher.accepts = true;
        m_relauncher.requests = 0;
        m_checker = std::make_unique<FullDiskAccessChecker>(m_clock, m_relauncher, m_places.reader());
    }

    void cleanup() { m_checker.reset(); }

    // Up to two places are asked. A readable one gives granted and ends the probing; without one,
    // a single refusal is enough for denied, in either order. Only when neither place is readable
    // or refuses does the status stay undetermined.
    void statusFromProbes_data()
    {
        QTest::addColumn<Outcomes>("outcomes");
        QTest::addColumn<FullDiskAccessStatus>("status");
        QTest::addColumn<int>("probesAsked");
        QTest::newRow("nothing exists") << Outcomes{Outcome::otherFailure, Outcome::otherFailure}
                                        << FullDiskAccessStatus::undetermined << 2;
        QTest::newRow("refused, then readable")
            << Outcomes{Outcome::permissionDenied, Outcome::readable} << FullDiskAccessStatus::granted << 2;
        QTest::newRow("every place refuses")
            << Outcomes{Outcome::permissionDenied, Outcome::permissionDenied} << FullDiskAccessStatus::denied << 2;
        QTest::newRow("refused, then missing")
            << Outcomes{Outcome::permissionDenied, Outcome::otherFailure} << FullDiskAccessStatus::denied << 2;
        QTest::newRow("missing, then refused")
            << Outcomes{Outcome::otherFailure, Outcome::permissionDenied} << FullDiskAccessStatus::denied << 2;
        QTest::newRow("first readable stops")
            << Outcomes{Outcome::readable, Outcome::permissionDenied} << FullDiskAccessStatus::granted << 1;
    }

    void statusFromProbes()
    {
        QFETCH(Outcomes, outcomes);
        QFETCH(FullDiskAccessStatus, status);
        QFETCH(int, probesAsked);
        // Has to exist before the checker is asked, because the probes expected below name paths
        // in this home: Library first, then the home itself.
        TemporaryHome home;
        m_places.outcomes = outcomes;
        QCOMPARE(m_checker->currentStatus(), status);
        QCOMPARE(m_places.asked.size(), probesAsked);
        QCOMPARE(m_places.asked.first(),
                 (FullDiskAccessChecker::Probe{home.filePath("Library"), FullDiskAccessChecker::ProbeKind::directory}));
        if (probesAsked > 1)
            QCOMPARE(m_places.asked.at(1),
                     (FullDiskAccessChecker::Probe{home.path(), FullDiskAccessChecker::ProbeKind::directory}));

        // Clearing the log rewinds the script, so the next call meets the same outcomes. The
        // yes-or-no answer treats undetermined like denied.
        m_places.asked.clear();
        QCOMPARE(m_checker->hasFullDiskAccess(), status == FullDiskAccessStatus::granted);
    }

    void answerIsCachedForFiveSeconds()
    {
        m_places.answerAlways(Outcome::readable);
        QVERIFY(m_checker->hasFullDiskAccess());
        QCOMPARE(m_places.asked.size(), 1);

        // One second later the cached answer stands, even though the places changed.
        m_places.answerAlways(Outcome::permissionDenied);
        m_clock->advance(1s);
        QVERIFY(m_checker->hasFullDiskAccess());
        QCOMPARE(m_places.asked.size(), 1);

        // 1 s + 3.999 s is 4.999 s after the probe, so the cached answer still holds. The lookup
        // at 1 s did not extend its life.
        m_clock->advance(3999ms);
        QVERIFY(m_checker->hasFullDiskAccess());
        QCOMPARE(m_places.asked.size(), 1);

        // Five seconds after the probe the cache is stale.
        m_clock->advance(1ms);
        QVERIFY(!m_checker->hasFullDiskAccess());
        // One probe from the first answer and two from this one, since a refusal at the first
        // place does not end the probing.
        QCOMPARE(m_places.asked.size(), 3);
    }

    // currentStatus probes even when a cached answer is half a second old, and leaves no cached
    // answer behind. The log grows from 1 to 2 for its readable probe, then to 4 when
    // hasFullDiskAccess has to ask two refusing places.
    void currentStatusEmptiesTheCache()
    {
        m_places.answerAlways(Outcome::readable);
        QVERIFY(m_checker->hasFullDiskAccess());
        QCOMPARE(m_places.asked.size(), 1);

        m_clock->advance(500ms);
        QCOMPARE(m_checker->currentStatus(), FullDiskAccessStatus::granted);
        QCOMPARE(m_places.asked.size(), 2);

        m_clock->advance(500ms);
        m_places.answerAlways(Outcome::permissionDenied);
        QVERIFY(!m_checker->hasFullDiskAccess());
        QCOMPARE(m_places.asked.size(), 4);
    }

    void livePlaces()
    {
        TemporaryHome home;
        // No scripted reader is passed, so currentStatus below judges the temporary home itself.
        FullDiskAccessChecker live(m_clock, m_relauncher);
        using Probe = FullDiskAccessChecker::Probe;
        using Kind = FullDiskAccessChecker::ProbeKind;
        // Library is not there yet. A missing directory must come out as otherFailure, or a new
        // home would look like a refusal.
        QCOMPARE(FullDiskAccessChecker::readPlace(Probe{home.filePath("Library"), Kind::directory}),
                 Outcome::otherFailure);
        QCOMPARE(FullDiskAccessChecker::readPlace(Probe{home.path(), Kind::directory}), Outcome::readable);
        QVERIFY(home.write("Library/file.db", "x"));
        QCOMPARE(FullDiskAccessChecker::readPlace(Probe{home.filePath("Library/file.db"), Kind::file}),
                 Outcome::readable);
        QCOMPARE(FullDiskAccessChecker::readPlace(Probe{home.filePath("Library/none.db"), Kind::file}),
                 Outcome::otherFailure);
        QCOMPARE(live.currentStatus(), FullDiskAccessStatus::granted);

        // Only a refusal may lead to denied. A missing path (ENOENT) or a path running through a
        // non-directory (ENOTDIR) says nothing about access.
        QVERIFY(FullDiskAccessChecker::isPermissionError(EACCES));
        QVERIFY(FullDiskAccessChecker::isPermissionError(EPERM));
        QVERIFY(!FullDiskAccessChecker::isPermissionError(ENOENT));
        QVERIFY(!FullDiskAccessChecker::isPermissionError(ENOTDIR));
    }

    void relaunchGoesThroughTheRelauncher_data()
    {
        QTest::addColumn<bool>("accepts");
        QTest::newRow("started") << true;
        QTest::newRow("could not start") << false;
    }

    void relaunchGoesThroughTheRelauncher()
    {
        QFETCH(bool, accepts);
        m_relauncher.accepts = accepts;
        // The relauncher's answer is handed back unchanged, and a failed start is not tried again.
        QCOMPARE(m_checker->relaunch(), accepts);
        QCOMPARE(m_relauncher.requests, 1);
    }

    void foldersAskTheCheckerAndTheDefaults()
    {
        TemporaryHome home;
        InMemoryUserDefaults defaults;
        // The lambda reads the defaults at each call, so the folder stored further down is seen
        // without building the environment anew.
        const FirmwareFolderEnvironment environment = FirmwareFolderEnvironment::live(
            [&defaults] { return FirmwareFolderEnvironment::storedCustomDownloadDirectory(defaults); }, *m_checker);
        QCOMPARE(environment.customDownloadDirectory(), std::nullopt);
        defaults.setValue(QString::fromLatin1(FirmwareFolderEnvironment::customDownloadDirectoryKey),
                          home.filePath("Firmware"));
        QCOMPARE(environment.customDownloadDirectory(), std::optional<QString>(home.filePath("Firmware")));
        QCOMPARE(environment.home(), home.path());

        // The checker's cached answer, not a fresh probe each time.
        m_places.answerAlways(Outcome::readable);
        QVERIFY(environment.hasFullDiskAccess());
        m_places.answerAlways(Outcome::permissionDenied);
        QVERIFY(environment.hasFullDiskAccess());
        QCOMPARE(m_places.asked.size(), 1);
        // The cached answer ends here, and the refusal scripted before the clock moved comes
        // through.
        m_clock->advance(5s);
        QVERIFY(!environment.hasFullDiskAccess());
    }

    void systemSettingsAndBundleItem()
    {
        QVERIFY(!FullDiskAccessChecker::openSystemSettings());
        const std::unique_ptr<QMimeData> item = FullDiskAccessChecker::appBundleItemProvider();
        QCOMPARE(item->urls().size(), 1);
        QVERIFY(item->urls().first().isLocalFile());
    }
};

// The class with Q_OBJECT is defined in this source file, so its moc output has to be included
// after it.
VELTRANE_GUILESS_TEST_MAIN(FullDiskAccessTest)
#include "tst_fulldiskaccess.moc"

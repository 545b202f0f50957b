/*
 * Checks how PlanStatus::compute sorts planned files into present, transferring, failed or
 * missing, and what becomes of ledger entries the plan no longer asks for. The helpers build
 * plans, ledgers and inputs in memory; the library is a map from file name to size, so no real
 * file is needed. stateOf and fateOf turn a computed status into one word that the data-driven
 * tests compare with a table cell. compute hands the new ledger back inside the status, so a test
 * that runs several rounds has to copy it into the plan between calls.
 */
#include "Model/DownloadPlan.h"
#include "Model/PlanCleanup.h"
#include "Model/PlanFile.h"
#include "Model/PlanLedgerEntry.h"
#include "Model/PlanStatus.h"
#include "Support/TestProgram/TestMain.h"

#include <QtTest>

#include <limits>

namespace {

// Two different fixed times: owned entries carry the earlier one and newly computed entries carry
// now, so comparing whole ledgers shows whether an entry kept its record or was written afresh.
const Date recordedEarlier{700000000};
const Date now{730000000};
// Negative, so it cannot be mixed up with a real byte count; planned() turns it into a filesize
// left unset.
constexpr qint64 unstated = -1;
// Used to show that sums stop at the top of the range: adding two of these plainly would overflow
// a signed integer, which is undefined in C++.
constexpr qint64 largest = std::numeric_limits<qint64>::max();

// A planned file of `name` serving `identifiers`, whose build states `size` bytes.
PlanFile planned(const QString& name, const QStringList& identifiers, qint64 size = unstated,
                 const QString& version = QStringLiteral("18.1"), const QString& build = QStringLiteral("22B83"))
{
    IPSWFirmware firmware;
    // The first device stands for the firmware; value(0) gives an empty string for an empty list,
    // where first() requires an element.
    firmware.identifier = identifiers.value(0);
    firmware.version = version;
    firmware.buildid = build;
    firmware.url = QStringLiteral("https://updates.cdn-apple.com/a/") + name;
    // The marker must not reach filesize, or compute would compare the library file with a size of
    // -1.
    if (size != unstated)
        firmware.filesize = size;
    // One name per identifier in the same order, so the two lists stay parallel.
    QStringList names;
    for (const QString& identifier : identifiers)
        names << QStringLiteral("Name of ") + identifier;
    return PlanFile{name, firmware, identifiers.value(0), identifiers, names};
}

// Version, build and time all differ from the defaults of planned(), so an old record cannot pass
// for a fresh one of the same file name.
PlanLedgerEntry owned(const QString& name, const QStringList& identifiers)
{
    return PlanLedgerEntry{name, identifiers, QStringLiteral("18.0"), QStringLiteral("22A3354"), recordedEarlier};
}

// The ledger is the part the tests vary. The planned files go to compute as a separate argument,
// not through the plan.
DownloadPlan planOwning(const QList<PlanLedgerEntry>& ledger)
{
    DownloadPlan plan;
    plan.id = QUuid::createUuid();
    plan.families = {PlanFamily::iPhone};
    plan.ledger = ledger;
    return plan;
}

// Fixing the time here is what makes new ledger entries comparable, since compute stamps them with
// inputs.now. Transfers, failures and the wishes of other plans are added by the tests that need
// them.
PlanStatus::Inputs maintained(const PlanStatus::LibrarySizes& sizes)
{
    PlanStatus::Inputs inputs;
    inputs.librarySizes = sizes;
    inputs.maintainsLedger = true;
    inputs.now = now;
    return inputs;
}

// Keeps the order of the list, so a comparison of names also checks the order of the entries.
QStringList namesOf(const QList<PlanLedgerEntry>& entries)
{
    QStringList names;
    for (const PlanLedgerEntry& entry : entries)
        names << entry.fileName;
    return names;
}

QStringList namesOf(const QList<PlanFile>& files)
{
    QStringList names;
    for (const PlanFile& file : files)
        names << file.fileName;
    return names;
}

// Which of the four states a planned file is in; fails the test if it is in two.
QString stateOf(const PlanStatus& status, const QString& name)
{
    // Every match is collected instead of stopping at the first: a file in two sets gives
    // "present+failed", for example, which no row expects.
    QStringList states;
    if (status.present.contains(name))
        states << QStringLiteral("present");
    if (status.transferring.contains(name))
        states << QStringLiteral("transferring");
    if (status.failed.contains(name))
        states << QStringLiteral("failed");
    // None of the three sets having the name is what makes a file missing here.
    return states.isEmpty() ? QStringLiteral("missing") : states.join(QLatin1Char('+'));
}

// What became of a ledger entry: in which cleanup list it is, "kept" when only in the
// ledger, "forgotten" when nowhere.
QString fateOf(const PlanStatus& status, const QString& name)
{
    QStringList fates;
    const auto in = [&](const QList<PlanLedgerEntry>& list) { return namesOf(list).contains(name); };
    if (in(status.removable))
        fates << QStringLiteral("removable");
    if (in(status.waiting))
        fates << QStringLiteral("waiting");
    if (in(status.orphaned))
        fates << QStringLiteral("orphaned");
    // The cleanup lists must stay within the ledger. An entry offered for cleanup but already
    // dropped from the ledger gets a text that no row expects, so the test fails.
    if (!in(status.ledger))
        return fates.isEmpty() ? QStringLiteral("forgotten") : QStringLiteral("listed but not in the ledger");
    return fates.isEmpty() ? QStringLiteral("kept") : fates.join(QLatin1Char('+'));
}

} // namespace

// A slot ending in _data fills the table for the slot it is named after, which Qt Test then runs
// once per row.
class PlanStatusTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The file under test serves devices A and B, and one of them in a state is enough for the
    // file. The rows fix the order of precedence: present, then transferring, then failed, then
    // missing. A stated size has to match exactly, so 999 of 1000 bytes is not present.
    void fileStates_data()
    {
        QTest::addColumn<qint64>("expected");
        QTest::addColumn<qint64>("inLibrary"); // -1: no library file of the name
        QTest::addColumn<QStringList>("downloading");
        QTest::addColumn<QStringList>("failing");
        QTest::addColumn<QString>("state");
        QTest::newRow("no size stated: any size is present")
            << unstated << qint64(5) << QStringList{} << QStringList{} << "present";
        QTest::newRow("stated size matches")
            << qint64(1000) << qint64(1000) << QStringList{} << QStringList{} << "present";
        QTest::newRow("one byte short") << qint64(1000) << qint64(999) << QStringList{} << QStringList{} << "missing";
        QTest::newRow("not in the library")
            << qint64(1000) << qint64(-1) << QStringList{} << QStringList{} << "missing";
        QTest::newRow("present beats downloading and failed")
            << unstated << qint64(5) << QStringList{"A"} << QStringList{"B"} << "present";
        // B is downloading and A has failed, so the running download wins. The next row has no
        // download, and the failure shows.
        QTest::newRow("one device downloading, another failed")
            << qint64(1000) << qint64(-1) << QStringList{"B"} << QStringList{"A"} << "transferring";
        QTest::newRow("failed") << qint64(1000) << qint64(999) << QStringList{} << QStringList{"B"} << "failed";
        // C is not one of the file's devices, so neither its download nor its failure counts.
        QTest::newRow("other devices' downloads do not count")
            << qint64(1000) << qint64(-1) << QStringList{"C"} << QStringList{"C"} << "missing";
    }

    void fileStates()
    {
        QFETCH(qint64, expected);
        QFETCH(qint64, inLibrary);
        QFETCH(QStringList, downloading);
        QFETCH(QStringList, failing);
        QFETCH(QString, state);
        const PlanFile file = planned(QStringLiteral("f.ipsw"), {"A", "B"}, expected);
        PlanStatus::Inputs inputs = maintained({});
        // A negative cell leaves the name out of the map, which is not the same input as a file of
        // 0 bytes.
        if (inLibrary >= 0)
            inputs.librarySizes.insert(file.fileName, inLibrary);
        inputs.transferringDevices = QSet<QString>(downloading.cbegin(), downloading.cend());
        inputs.failedDevices = QSet<QString>(failing.cbegin(), failing.cend());
        const PlanStatus status = PlanStatus::compute(planOwning({}), {file}, inputs);
        QCOMPARE(stateOf(status, file.fileName), state);
        // missingFiles is wider than the "missing" of stateOf: files that are transferring or
        // failed are in it too, because they are not present yet.
        QCOMPARE(status.missingFiles().isEmpty(), state == QLatin1String("present"));
    }

    // With upkeep on, gone.ipsw would be forgotten and old.ipsw would be removable, since b.ipsw
    // now serves device B. With it off the ledger comes back as it was and nothing is offered for
    // cleanup, yet the present files are still found.
    void ledgerLeftAloneWhenNotMaintained()
    {
        const DownloadPlan plan = planOwning({owned("gone.ipsw", {"A"}), owned("old.ipsw", {"B"})});
        const QList<PlanFile> files = {planned("a.ipsw", {"A"}), planned("b.ipsw", {"B"})};
        PlanStatus::Inputs inputs = maintained({{"a.ipsw", 1}, {"b.ipsw", 1}, {"old.ipsw", 1}});
        inputs.maintainsLedger = false;
        const PlanStatus status = PlanStatus::compute(plan, files, inputs);
        QCOMPARE(status.ledger, plan.ledger);
        QVERIFY(status.removable.isEmpty() && status.waiting.isEmpty() && status.orphaned.isEmpty());
        QCOMPARE(status.present, (std::set<QString>{"a.ipsw", "b.ipsw"}));
    }

    void presentFilesAreRecordedInPlannedOrder()
    {
        // The order z, missing, a shows that entries follow the plan and not the alphabet, and
        // that an absent file gets no entry. a.ipsw states no size, so its 3 bytes count as
        // present.
        const QList<PlanFile> files = {planned("z.ipsw", {"A"}, 10, "18.1", "22B83"),
                                       planned("missing.ipsw", {"D"}, 10),
                                       planned("a.ipsw", {"B", "C"}, unstated, "17.7", "21H16")};
        const PlanStatus status =
            PlanStatus::compute(planOwning({}), files, maintained({{"z.ipsw", 10}, {"a.ipsw", 3}}));
        QCOMPARE(status.ledger,
                 (QList<PlanLedgerEntry>{{"z.ipsw", {"A"}, "18.1", "22B83", now},
                                         {"a.ipsw", {"B", "C"}, "17.7", "21H16", now}}));
    }

    // The plan moves from build A to build B of one device: A waits while B is missing, is
    // removable once B is present (B joining the ledger), and is forgotten once deleted.
    void supersededBuildWalkThrough()
    {
        const QString a = QStringLiteral("iPhone17,1_18.0_22A3354_Restore.ipsw");
        const QString b = QStringLiteral("iPhone17,1_18.1_22B83_Restore.ipsw");
        const QList<PlanFile> files = {planned(b, {"iPhone17,1"}, 1000)};
        DownloadPlan plan = planOwning({owned(a, {"iPhone17,1"})});

        // Only A is in the library, so it has to stay until B arrives.
        PlanStatus status = PlanStatus::compute(plan, files, maintained({{a, 900}}));
        QCOMPARE(namesOf(status.waiting), QStringList{a});
        QVERIFY(status.removable.isEmpty());
        QCOMPARE(status.ledger, plan.ledger);
        // A waiting file counts as reclaimable before its replacement is there, so the 900 bytes
        // of A are already in the sum.
        QCOMPARE(status.reclaimableBytes(PlanCleanup::deletePermanently, {{a, 900}}), qint64(900));

        // The ledger just computed is the starting point of the next round.
        plan.ledger = status.ledger;
        status = PlanStatus::compute(plan, files, maintained({{a, 900}, {b, 1000}}));
        QCOMPARE(namesOf(status.removable), QStringList{a});
        QVERIFY(status.waiting.isEmpty());
        QCOMPARE(status.ledger,
                 (QList<PlanLedgerEntry>{owned(a, {"iPhone17,1"}), {b, {"iPhone17,1"}, "18.1", "22B83", now}}));
        // Only the superseded A counts; the 1000 bytes of B belong to a file the plan wants.
        QCOMPARE(status.reclaimableBytes(PlanCleanup::deletePermanently, {{a, 900}, {b, 1000}}), qint64(900));
        // A file in the Trash still takes up its space, so moving it there reclaims nothing.
        QCOMPARE(status.reclaimableBytes(PlanCleanup::moveToTrash, {{a, 900}, {b, 1000}}), qint64(0));
        QCOMPARE(status.reclaimableBytes(PlanCleanup::keep, {{a, 900}, {b, 1000}}), qint64(0));

        // This ledger holds both A and B. A's file is then left out of the library, which is how a
        // finished deletion looks to compute.
        plan.ledger = status.ledger;
        status = PlanStatus::compute(plan, files, maintained({{b, 1000}}));
        QCOMPARE(namesOf(status.ledger), QStringList{b});
        QVERIFY(status.removable.isEmpty());
    }

    // An entry that is not planned, not wanted elsewhere and still in the library is judged by its
    // devices. Devices the plan does not cover are ignored; if none is left the entry is orphaned,
    // if a remaining one lacks its replacement it is waiting, and otherwise it is removable.
    void ledgerEntries_data()
    {
        // The plan wants "p1.ipsw" for device P1 (present) and "p2.ipsw" for P2 (missing).
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("devices");
        QTest::addColumn<bool>("inLibrary");
        QTest::addColumn<bool>("otherPlanWantsIt");
        QTest::addColumn<QString>("fate");
        // Being planned is enough to keep the record, even with no file in the library.
        QTest::newRow("still planned, though gone from the library")
            << "p2.ipsw" << QStringList{"P2"} << false << false << "kept";
        QTest::newRow("still planned and present") << "p1.ipsw" << QStringList{"P1"} << true << false << "kept";
        QTest::newRow("deleted from the library") << "old.ipsw" << QStringList{"P1"} << false << false << "forgotten";
        // Forgetting the entry takes the file out of this plan's cleanup lists, so the other plan
        // does not lose it.
        QTest::newRow("another plan now wants it") << "old.ipsw" << QStringList{"P1"} << true << true << "forgotten";
        QTest::newRow("its device is no longer covered")
            << "old.ipsw" << QStringList{"X"} << true << false << "orphaned";
        QTest::newRow("no device at all") << "old.ipsw" << QStringList{} << true << false << "orphaned";
        QTest::newRow("replacement present") << "old.ipsw" << QStringList{"P1"} << true << false << "removable";
        QTest::newRow("replacement missing") << "old.ipsw" << QStringList{"P2"} << true << false << "waiting";
        // p1.ipsw is there but p2.ipsw is not, and the old file still serves P2, so it waits.
        QTest::newRow("one of two replacements missing")
            << "old.ipsw" << QStringList{"P1", "P2"} << true << false << "waiting";
        // X is ignored, which leaves P1 with p1.ipsw present.
        QTest::newRow("an uncovered device does not hold it back")
            << "old.ipsw" << QStringList{"X", "P1"} << true << false << "removable";
    }

    void ledgerEntries()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, devices);
        QFETCH(bool, inLibrary);
        QFETCH(bool, otherPlanWantsIt);
        QFETCH(QString, fate);
        const QList<PlanFile> files = {planned("p1.ipsw", {"P1"}, 10), planned("p2.ipsw", {"P2"}, 10)};
        PlanStatus::Inputs inputs = maintained({{"p1.ipsw", 10}});
        // The 10 bytes equal the size p1.ipsw states, so the row that uses that name leaves it
        // present.
        if (inLibrary)
            inputs.librarySizes.insert(name, 10);
        if (otherPlanWantsIt)
            inputs.otherPlansFileNames = {name};
        const PlanLedgerEntry entry = owned(name, devices);
        const PlanStatus status = PlanStatus::compute(planOwning({entry}), files, inputs);
        QCOMPARE(fateOf(status, name), fate);
        // An entry kept keeps its original record; only present planned files are added.
        if (fate != QLatin1String("forgotten"))
            QCOMPARE(status.ledger.first(), entry);
        // Holds in every row: p1.ipsw is planned and present, so it is recorded, but not a second
        // time when the ledger already has it.
        QCOMPARE(namesOf(status.ledger).count(QStringLiteral("p1.ipsw")), 1);
    }

    // A planned name that fails the file-name check still tells whether the file is there,
    // but no ledger ever holds it, so no cleanup can act on it; an entry carrying such a
    // name (a hand-edited settings file) is dropped instead of being classified.
    void unsafeNamesNeverReachTheLedger_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("safe");
        QTest::newRow("dot-dot") << ".." << false;
        QTest::newRow("slash") << "/" << false;
        QTest::newRow("path") << "../../Documents/x.ipsw" << false;
        // The length of 8 carries the zero byte and the text behind it; without it the string
        // would end after "a".
        QTest::newRow("NUL") << QString::fromUtf8("a\0b.ipsw", 8) << false;
        QTest::newRow("leading dot") << ".hidden.ipsw" << false;
        // 251 letters and the 5 of ".ipsw" make 256 bytes, one too many. The next row has 250 + 5
        // = 255 and passes.
        QTest::newRow("256 bytes") << QString(251, QLatin1Char('a')) + ".ipsw" << false;
        QTest::newRow("255 bytes") << QString(250, QLatin1Char('a')) + ".ipsw" << true;
        QTest::newRow("plain") << "iPhone17,1_18.1_22B83_Restore.ipsw" << true;
    }

    void unsafeNamesNeverReachTheLedger()
    {
        QFETCH(QString, name);
        QFETCH(bool, safe);

        const PlanFile file = planned(name, {"P1"}, 10);
        QCOMPARE(file.hasSafeFileName(), safe);
        PlanStatus status = PlanStatus::compute(planOwning({}), {file}, maintained({{name, 10}}));
        QVERIFY(status.present.contains(name));
        QCOMPARE(namesOf(status.ledger), safe ? QStringList{name} : QStringList{});

        // The same name as an owned, superseded file whose replacement is present.
        const PlanLedgerEntry entry = owned(name, {"P1"});
        const QList<PlanFile> replacement = {planned("new.ipsw", {"P1"}, 10)};
        status = PlanStatus::compute(planOwning({entry}), replacement, maintained({{name, 10}, {"new.ipsw", 10}}));
        QCOMPARE(namesOf(status.removable), safe ? QStringList{name} : QStringList{});
        // Entries carried over come first and new records follow, so the old name stands before
        // new.ipsw.
        QCOMPARE(namesOf(status.ledger), safe ? (QStringList{name, "new.ipsw"}) : QStringList{"new.ipsw"});
    }

    void reclaimableBytes_data()
    {
        QTest::addColumn<int>("cleanup");
        QTest::addColumn<qint64>("removableSize");
        QTest::addColumn<qint64>("waitingSize");
        QTest::addColumn<qint64>("reclaimed");
        const int permanent = int(PlanCleanup::deletePermanently);
        // 100 for r.ipsw and 20 for w.ipsw make 120.
        QTest::newRow("delete permanently: removable and waiting")
            << permanent << qint64(100) << qint64(20) << qint64(120);
        QTest::newRow("move to the Trash") << int(PlanCleanup::moveToTrash) << qint64(100) << qint64(20) << qint64(0);
        QTest::newRow("keep") << int(PlanCleanup::keep) << qint64(100) << qint64(20) << qint64(0);
        // The plain sum would overflow, so the result stops at the largest value.
        QTest::newRow("saturates") << permanent << largest << largest << largest;
    }

    void reclaimableBytes()
    {
        QFETCH(int, cleanup);
        QFETCH(qint64, removableSize);
        QFETCH(qint64, waitingSize);
        QFETCH(qint64, reclaimed);
        // Filled by hand, without compute: the sum needs only the cleanup lists and the sizes
        // passed in.
        PlanStatus status;
        status.removable = {owned("r.ipsw", {"A"})};
        // "gone.ipsw" is not in the library the caller passes: it counts 0.
        status.waiting = {owned("w.ipsw", {"B"}), owned("gone.ipsw", {"C"})};
        const PlanStatus::LibrarySizes sizes = {{"r.ipsw", removableSize}, {"w.ipsw", waitingSize}};
        QCOMPARE(status.reclaimableBytes(PlanCleanup(cleanup), sizes), reclaimed);
    }

    void metrics()
    {
        QVERIFY(PlanStatus::empty().missingFiles().isEmpty());
        QCOMPARE(PlanStatus::empty().missingBytes(), qint64(0));
        QCOMPARE(PlanStatus::empty().totalBytes(), qint64(0));
        QCOMPARE(PlanStatus::empty().coveredDeviceCount(), qint64(0));

        // Three files cover four devices, as a.ipsw serves both A and B. The total is 100 + 50 =
        // 150, with d.ipsw adding nothing because it states no size. Only a.ipsw is in the
        // library, so 50 bytes are missing, although d.ipsw is still listed as missing.
        const QList<PlanFile> files = {planned("a.ipsw", {"A", "B"}, 100), planned("c.ipsw", {"C"}, 50),
                                       planned("d.ipsw", {"D"})};
        const PlanStatus status = PlanStatus::compute(planOwning({}), files, maintained({{"a.ipsw", 100}}));
        QCOMPARE(namesOf(status.missingFiles()), (QStringList{"c.ipsw", "d.ipsw"}));
        QCOMPARE(status.missingBytes(), qint64(50));
        QCOMPARE(status.totalBytes(), qint64(150));
        QCOMPARE(status.coveredDeviceCount(), qint64(4));

        // Both files are missing and each states the largest size, so both sums must stop at the
        // limit instead of wrapping round.
        const PlanStatus huge = PlanStatus::compute(
            planOwning({}), {planned("x.ipsw", {"X"}, largest), planned("y.ipsw", {"Y"}, largest)}, maintained({}));
        QCOMPARE(huge.totalBytes(), largest);
        QCOMPARE(huge.missingBytes(), largest);
    }
};

VELTRANE_GUILESS_TEST_MAIN(PlanStatusTest)
#include "tst_planstatus.moc"

/*
 * Checks how firmware files are found in library folders, matched to devices by file name and put
 * in display order. The scan tests build a small tree in a temporary home and read the resulting
 * records; the matching and sorting tests work on values made in memory and touch no disk. Sorting
 * is tested twice, once against a list written by hand and once with random records against a
 * comparator kept separately in this file.
 */
#include "Library/LocalFirmwareScanner.h"
#include "Model/LocalizedStandardOrder.h"
#include "Model/LockedByteCountFormatter.h"
#include "Support/Async/CancellationError.h"
#include "Support/Fixtures/TaskOutcome.h"
#include "Support/Fixtures/TemporaryHome.h"
#include "Support/L10n/L10n.h"
#include "Support/TestProgram/TestMain.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QtTest>

namespace {

// Without a name the identifier is used for both fields; only the test with two equal identifiers
// needs distinct names.
IPSWDevice device(const QString& identifier, const QString& name = {})
{
    IPSWDevice result;
    result.identifier = identifier;
    result.name = name.isEmpty() ? identifier : name;
    return result;
}

// No file stands behind the record; a missing time leaves modifiedAt empty, which is the undated
// case of the sort.
LocalFirmwareRecord record(const QString& fileName, std::optional<double> unixSeconds)
{
    LocalFirmwareRecord result;
    result.id = QLatin1String("/library/") + fileName;
    result.fileName = fileName;
    if (unixSeconds)
        result.modifiedAt = Date::fromUnixSeconds(*unixSeconds);
    return result;
}

// The library order written out as it reads: dated records first, newest first; then by
// file name in the localised standard order (case-insensitive, digit runs by value).
bool before(const LocalFirmwareRecord& a, const LocalFirmwareRecord& b)
{
    // Built once and reused, as the random test calls this for each neighbouring pair in 50
    // rounds.
    static const QCollator names = LocalizedStandardOrder::collator();
    if (a.modifiedAt.has_value() != b.modifiedAt.has_value())
        return a.modifiedAt.has_value();
    // Past the check above, both records have a date or neither has, so testing a alone is enough
    // before reading b. Equal dates fall through to the names.
    if (a.modifiedAt && *a.modifiedAt != *b.modifiedAt)
        return *a.modifiedAt > *b.modifiedAt;
    return names.compare(a.fileName, b.fileName) < 0;
}

} // namespace

class TestLocalFirmwareScanner : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { L10n::setKeyEchoMode(true); }

    // Each entry in the folder tests one rule: the suffix matches in any case and subfolders are
    // searched, while partial downloads, hidden files, other types, a folder named like a firmware
    // file and symbolic links are left out.
    void listsOnlyRegularFirmwareFiles()
    {
        TemporaryHome home;
        QVERIFY(home.isValid());
        const QString library = QStringLiteral("Library/iTunes/iPhone Software Updates/");
        QVERIFY(home.write(library + QStringLiteral("A.IPSW"), QByteArray(1500, 'a')));
        QVERIFY(home.write(library + QStringLiteral("b.ipsw.partial"), "b"));
        QVERIFY(home.write(library + QStringLiteral(".h.ipsw"), "h"));
        QVERIFY(home.write(library + QStringLiteral("sub/c.ipsw"), "c"));
        QVERIFY(home.write(library + QStringLiteral("notes.txt"), "n"));
        // Lies outside the scanned folder and can be reached only through the link made below, so
        // its absence shows that linked folders are not entered.
        QVERIFY(home.write(QStringLiteral("elsewhere/d.ipsw"), "d"));
        QVERIFY(QDir().mkpath(home.filePath(library + QStringLiteral("folder.ipsw"))));
        QVERIFY(QFile::link(home.filePath(library + QStringLiteral("A.IPSW")),
                            home.filePath(library + QStringLiteral("link.ipsw"))));
        QVERIFY(
            QFile::link(home.filePath(QStringLiteral("elsewhere")), home.filePath(library + QStringLiteral("linked"))));

        // The missing folder comes first, so the scan has to pass over it and still read the
        // second one.
        const QList<QUrl> folders{QUrl::fromLocalFile(home.filePath(QStringLiteral("missing"))),
                                  QUrl::fromLocalFile(home.filePath(library))};
        const auto records = LocalFirmwareScanner::scanLocalFirmware(folders, {});
        QVERIFY(records);
        QStringList found;
        for (const LocalFirmwareRecord& r : *records)
            found.append(QDir(home.filePath(library)).relativeFilePath(r.id));
        // The scan's own order depends on modification times, which are nearly equal here, so the
        // names are sorted before comparing.
        found.sort();
        QCOMPARE(found, (QStringList{QStringLiteral("A.IPSW"), QStringLiteral("sub/c.ipsw")}));

        // For the same reason A.IPSW may be at either index. Index 1 exists because the comparison
        // above has settled that there are two records.
        const LocalFirmwareRecord& a = records->at(records->at(0).fileName == u"A.IPSW" ? 0 : 1);
        QCOMPARE(a.location, QUrl::fromLocalFile(a.id));
        QCOMPARE(a.fileSize, 1500);
        QCOMPARE(a.sizeText, FirmwareStorage::byteCountFormatter().string(1500));
        QVERIFY(a.modifiedAt);
        QCOMPARE(a.modifiedText, LocalFirmwareScanner::modifiedText(*a.modifiedAt));
        // The scan was given no devices, so there is nothing to match the file name against.
        QCOMPARE(a.deviceIdentifier, std::nullopt);
        QCOMPARE(a.deviceName, std::nullopt);
    }

    void cancelledScanGivesNothing()
    {
        TemporaryHome home;
        QVERIFY(home.write(QStringLiteral("lib/a.ipsw"), "a"));
        Async::CancellationToken token;
        token.cancel();
        // A cancelled scan gives nullopt rather than an empty list, so it cannot be mistaken for a
        // library without files.
        QCOMPARE(LocalFirmwareScanner::scanLocalFirmware({QUrl::fromLocalFile(home.filePath(QStringLiteral("lib")))},
                                                         {}, token),
                 std::nullopt);

        const auto outcome = finish(LocalFirmwareScanner::scanInBackground(
            {QUrl::fromLocalFile(home.filePath(QStringLiteral("lib")))}, {}, Async::CancellationToken()));
        // There are two layers to unwrap: the task must have delivered a value, and that value
        // must hold a list, as nullopt would mean a cancelled scan.
        QVERIFY(outcome->value && outcome->value->has_value());
        QCOMPARE((*outcome->value)->size(), 1);
    }

    void deviceMatch_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QStringList>("devices");
        QTest::addColumn<QString>("expected");
        // Commas stand both inside the identifiers and between them, so a plain split at commas
        // would not yield iPad13,16 and iPad13,17.
        const QString pair = QStringLiteral("iPad13,16,iPad13,17_18.0_22A3354_Restore.ipsw");
        // The devices are listed in the opposite order on purpose: the order in the file name
        // decides, not the order of the catalogue.
        QTest::newRow("first known identifier")
            << pair << QStringList{u"iPad13,17"_qs, u"iPad13,16"_qs} << u"iPad13,16"_qs;
        QTest::newRow("second identifier known") << pair << QStringList{u"iPad13,17"_qs} << u"iPad13,17"_qs;
        // The match ignores case, but the result carries the device's own spelling, iPhone15,2.
        QTest::newRow("case of the name")
            << u"IPHONE15,2_17.1_21B80_Restore.ipsw"_qs << QStringList{u"iPhone15,2"_qs} << u"iPhone15,2"_qs;
        QTest::newRow("no catalogue yet") << pair << QStringList{} << QString();
        QTest::newRow("unknown device") << pair << QStringList{u"iPhone15,2"_qs} << QString();
    }
    void deviceMatch()
    {
        QFETCH(QString, fileName);
        QFETCH(QStringList, devices);
        QFETCH(QString, expected);
        QList<IPSWDevice> list;
        for (const QString& identifier : devices)
            list.append(device(identifier));
        const auto found =
            LocalFirmwareScanner::libraryDevice(fileName, LocalFirmwareScanner::deviceLookup(list), list);
        // No match becomes a null string, which is what the rows without a device expect.
        QCOMPARE(found ? found->identifier : QString(), expected);
    }

    void firstOfTwoDevicesWithOneIdentifierWins()
    {
        // The identifiers differ only in case and so compete for the same place in the lookup; the
        // later device must not replace the earlier one.
        const QList<IPSWDevice> list{device(u"iPhone15,2"_qs, u"First"_qs), device(u"IPHONE15,2"_qs, u"Second"_qs)};
        const auto found = LocalFirmwareScanner::libraryDevice(u"iPhone15,2_17.1_21B80_Restore.ipsw"_qs,
                                                               LocalFirmwareScanner::deviceLookup(list), list);
        QVERIFY(found);
        QCOMPARE(found->name, u"First"_qs);
    }

    void sortsDatedThenUndated()
    {
        // The two records dated 200 come first, a before B2 despite the capital, then 100 and 50.
        // The undated A and b follow, though by name alone they would stand near the front.
        QList<LocalFirmwareRecord> records{record(u"b.ipsw"_qs, std::nullopt), record(u"c.ipsw"_qs, 100),
                                           record(u"B2.ipsw"_qs, 200),         record(u"a.ipsw"_qs, 200),
                                           record(u"A.ipsw"_qs, std::nullopt), record(u"z.ipsw"_qs, 50)};
        LocalFirmwareScanner::sortRecords(records);
        QStringList names;
        for (const LocalFirmwareRecord& r : records)
            names.append(r.fileName);
        QCOMPARE(names,
                 (QStringList{u"a.ipsw"_qs, u"B2.ipsw"_qs, u"c.ipsw"_qs, u"z.ipsw"_qs, u"A.ipsw"_qs, u"b.ipsw"_qs}));
    }

    // Random mixes of dated and undated records: the result is ordered under the
    // comparator written out above, which std::sort could not promise for the mixed order.
    void sortsRandomMixes()
    {
        // A fixed seed gives the same mixes on every run, so a failure can be repeated.
        QRandomGenerator random(42);
        for (int round = 0; round < 50; ++round) {
            QList<LocalFirmwareRecord> records;
            const int count = random.bounded(1, 80);
            for (int i = 0; i < count; ++i) {
                const QString name = QStringLiteral("f%1.ipsw").arg(random.bounded(1000));
                // About two records in three are dated, so most lists mix both kinds.
                const bool dated = random.bounded(3) != 0;
                // Just five different times are possible, so equal dates are common and the file
                // name has to decide between them.
                records.append(record(name, dated ? std::optional<double>(1e9 + random.bounded(5)) : std::nullopt));
            }
            LocalFirmwareScanner::sortRecords(records);
            // Guards against lost or doubled records, which the order check alone would not
            // notice.
            QCOMPARE(records.size(), count);
            // Checking neighbours is enough for the whole list, since the order is transitive. The
            // test is that the later record does not belong before the earlier one, so two equal
            // records pass.
            for (qsizetype i = 1; i < records.size(); ++i)
                QVERIFY2(!before(records[i], records[i - 1]),
                         qPrintable(records[i - 1].fileName + QLatin1String(" / ") + records[i].fileName));
        }
    }
};

VELTRANE_GUILESS_TEST_MAIN(TestLocalFirmwareScanner)
#include "tst_localfirmwarescanner.moc"

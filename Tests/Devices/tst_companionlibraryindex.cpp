// The companion application's index of the library's Mac firmware: which files it lists and
// how, the file's exact form, and when the file is (not) rewritten.

#include "Devices/CompanionLibraryIndex.h"
#include "Support/Fixtures/TemporaryHome.h"
#include "Support/TestProgram/TestMain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

// This time is repeated as text in goldenFile and in the replacements of
// unusableFileIsReplaced_data, so all three must change together. A replacement that finds nothing
// would leave a valid file, and its row would no longer test anything.
const Date buildTime = *Date::fromISO8601(u"2026-03-04T05:06:07Z");

// "Mac14,2:23G93/u,24A335/s;Mac14,7:23G93/s": entries, each "identifier:build/signed,…".
FirmwareCatalog catalog(const QString& text)
{
    FirmwareCatalog::Entries entries;
    for (const QString& entry : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString identifier = entry.section(QLatin1Char(':'), 0, 0);
        FirmwareCatalog::Entry value;
        // Identifiers contain commas themselves, so the entry is cut at the colon first and only
        // the rest is split at commas. "Mac14,2:23G93/u,24A335/s" thus gives Mac14,2 with 23G93
        // unsigned and 24A335 signed.
        for (const QString& build : entry.section(QLatin1Char(':'), 1).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            IPSWFirmware firmware;
            firmware.identifier = identifier;
            firmware.buildid = build.section(QLatin1Char('/'), 0, 0);
            // The same version goes to each build, whatever its number. Where a test expects 14.1
            // for build 23B74, that version can therefore only have come from the file name.
            firmware.version = QStringLiteral("14.6.1");
            firmware.isSigned = build.endsWith(QLatin1String("/s"));
            value.firmwares.append(firmware);
        }
        entries.insert(identifier, value);
    }
    return FirmwareCatalog(entries);
}

// "fileName" or "fileName@identifier", in the folder /Library Files/ipsw.
LocalFirmwareRecord record(const QString& text, qint64 size = 100)
{
    LocalFirmwareRecord record;
    record.fileName = text.section(QLatin1Char('@'), 0, 0);
    if (text.contains(QLatin1Char('@')))
        record.deviceIdentifier = text.section(QLatin1Char('@'), 1);
    // The space in the folder name makes a percent-encoded path show up in goldenFile.
    record.location = QUrl::fromLocalFile(QStringLiteral("/Library Files/ipsw/") + record.fileName);
    record.id = record.location.toLocalFile();
    record.fileSize = size;
    return record;
}

// Keeps the given order, so that a row can hand over its files unsorted and test the order that
// build() makes.
QList<LocalFirmwareRecord> records(const QStringList& texts)
{
    QList<LocalFirmwareRecord> list;
    for (const QString& text : texts)
        list.append(record(text));
    return list;
}

// "fileName version build [Mac14,2 Mac14,7] signed|unsigned|?" with "-" for an absent value.
QStringList describe(const CompanionLibraryIndex& index)
{
    QStringList lines;
    for (const CompanionLibraryIndex::Firmware& entry : index.firmware) {
        // The signing state has three values. The optional itself is tested first, because an
        // absent value (build unknown) must not be taken for a false one (build known, not
        // signed).
        const QString sign = !entry.isSigned
            ? QStringLiteral("?")
            : (*entry.isSigned ? QStringLiteral("signed") : QStringLiteral("unsigned"));
        // One arg() call with several strings fills the places in a single pass, so a percent sign
        // in a file name is not taken for another place.
        lines.append(QStringLiteral("%1 %2 %3 [%4] %5")
                         .arg(entry.fileName, entry.version.value_or(QStringLiteral("-")),
                              entry.build.value_or(QStringLiteral("-")), entry.identifiers.join(QLatin1Char(' ')),
                              sign));
    }
    return lines;
}

// An index of one signed file with record()'s default size of 100, which later tests look for in
// the encoded text. Calls with the same arguments give equal indexes, so a test can build its
// expected value anew. The two parameters are the values that may differ without causing a
// rewrite.
CompanionLibraryIndex sampleIndex(const QString& appVersion = QStringLiteral("2.4"), Date time = buildTime)
{
    return CompanionLibraryIndex::build(records({QStringLiteral("UniversalMac_14.6.1_23G93_Restore.ipsw")}),
                                        catalog(QStringLiteral("Mac14,2:23G93/s")), appVersion, time);
}

// A file that cannot be opened reads as empty, so a missing file fails a comparison with real
// content and needs no check of its own.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Makes the parent folders first, since QFile does not. Empty bytes count as success (0 written of
// 0), which the "empty" row relies on. The file is closed on return, so the content is there for
// the next reader.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Sets the file's modification time far back, so that a rewrite shows without a clock.
const QDateTime oldTime = QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6), Qt::UTC);
// Opens for reading and writing because WriteOnly alone would truncate the file, and the test
// needs the old content to stay. Nothing is written, so closing the file does not move the time
// forward again.
bool age(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadWrite) && file.setFileTime(oldTime, QFileDevice::FileModificationTime);
}

} // namespace

// The tests go from choosing and describing entries, through the encoded form, to the file on
// disk. write() is judged only by what it leaves there. Tests that write use their own
// QTemporaryDir, which is removed at the end of the test, so they do not depend on each other's
// files or order.
class CompanionLibraryIndexTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void macIdentifiers()
    {
        // The accepted names have "Mac" at the start, further in ("iMac21,1") and in capitals, so
        // neither a prefix test nor a case-sensitive search would pass.
        for (const char* mac : {"Mac14,7", "MacBookPro18,3", "Macmini9,1", "iMac21,1", "VirtualMac2,1", "MAC1,1"})
            QVERIFY2(CompanionLibraryIndex::isMacIdentifier(QString::fromLatin1(mac)), mac);
        for (const char* other : {"iPhone15,2", "iPad13,1", "AppleTV6,2", "", "Ma"})
            QVERIFY2(!CompanionLibraryIndex::isMacIdentifier(QString::fromLatin1(other)), other);
    }

    void entries_data()
    {
        QTest::addColumn<QString>("catalogue");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("expected");
        const QString file = QStringLiteral("UniversalMac_14.6.1_23G93_Restore.ipsw");

        // One signing Mac is enough to make the file signed. The catalogue text names Mac14,7
        // first, so the row also shows that the identifiers are sorted.
        QTest::newRow("build of two Macs, signed for one")
            << QStringLiteral("Mac14,7:23G93/u;Mac14,2:23G93/s") << QStringList{file}
            << QStringList{file + QStringLiteral(" 14.6.1 23G93 [Mac14,2 Mac14,7] signed")};
        QTest::newRow("build unsigned everywhere")
            << QStringLiteral("Mac14,2:23G93/u") << QStringList{file}
            << QStringList{file + QStringLiteral(" 14.6.1 23G93 [Mac14,2] unsigned")};
        // The "UniversalMac" name alone gets the file listed. A build the catalogue does not hold
        // gives "?", not "unsigned".
        QTest::newRow("unknown build: no identifiers, no signed")
            << QStringLiteral("Mac14,2:24A335/s") << QStringList{file}
            << QStringList{file + QStringLiteral(" 14.6.1 23G93 [] ?")};
        // Here the record's own identifier gets the file listed, and it stays in the list although
        // the catalogue is empty.
        QTest::newRow("iMac record without the Mac prefix")
            << QString() << QStringList{QStringLiteral("iMac21,1_14.1_23B74_Restore.ipsw@iMac21,1")}
            << QStringList{QStringLiteral("iMac21,1_14.1_23B74_Restore.ipsw 14.1 23B74 [iMac21,1] ?")};
        // The catalogue knows this build and calls it signed, but that does not bring in a file
        // for another kind of device.
        QTest::newRow("iPhone file left out")
            << QStringLiteral("iPhone15,2:21B80/s")
            << QStringList{QStringLiteral("iPhone15,2_17.1_21B80_Restore.ipsw@iPhone15,2")} << QStringList{};
        // The name prefix is case-sensitive, and a Mac in the catalogue with the same build does
        // not make up for it. The second file shows that an iPad identifier does not help either.
        QTest::newRow("lower-case prefix without a Mac identifier left out")
            << QStringLiteral("Mac14,2:23B74/s")
            << QStringList{QStringLiteral("universalmac_14.1_23B74_Restore.ipsw"),
                           QStringLiteral("universalmac_14.1_23B74_Restore.ipsw@iPad13,1")}
            << QStringList{};
        // The record's Mac14,2 gets the file listed, and the catalogue then adds Mac14,7 and the
        // signing state, so the identifiers come from both sources.
        QTest::newRow("lower-case prefix with a Mac identifier")
            << QStringLiteral("Mac14,7:23B74/s")
            << QStringList{QStringLiteral("universalmac_14.1_23B74_Restore.ipsw@Mac14,2")}
            << QStringList{QStringLiteral("universalmac_14.1_23B74_Restore.ipsw 14.1 23B74 [Mac14,2 Mac14,7] signed")};
        // Without a build in the name there is nothing to look up, so Mac14,7 is not added and the
        // signing state stays unknown.
        QTest::newRow("no readable build")
            << QStringLiteral("Mac14,7:23G93/s") << QStringList{QStringLiteral("UniversalMac_Restore.ipsw@Mac14,2")}
            << QStringList{QStringLiteral("UniversalMac_Restore.ipsw - - [Mac14,2] ?")};
        QTest::newRow("own identifier listed once")
            << QStringLiteral("Mac14,2:23G93/u;Mac14,7:23G93/u") << QStringList{file + QStringLiteral("@Mac14,7")}
            << QStringList{file + QStringLiteral(" 14.6.1 23G93 [Mac14,2 Mac14,7] unsigned")};
        // The unsigned copy comes first, so a search that stopped at the first match would wrongly
        // report the build as unsigned.
        QTest::newRow("build repeated in one entry")
            << QStringLiteral("Mac14,2:23G93/u,23G93/s") << QStringList{file}
            << QStringList{file + QStringLiteral(" 14.6.1 23G93 [Mac14,2] signed")};
        // The iPhone's signature must not leak into the result: the build is signed there, yet
        // unsigned for the one Mac that has it.
        QTest::newRow("non-Mac entries neither list nor sign")
            << QStringLiteral("iPhone15,2:23G93/s;Mac14,2:23G93/u") << QStringList{file}
            << QStringList{file + QStringLiteral(" 14.6.1 23G93 [Mac14,2] unsigned")};
        // Plain character order, not numeric: "Mac14,10" precedes "Mac14,2" because "1" sorts
        // before "2", and "MacBookPro" precedes "Macmini" because capitals sort before small
        // letters. The record's own identifier is sorted in with the others.
        QTest::newRow("identifiers in code-point order")
            << QStringLiteral("Macmini9,1:23G93/u;Mac14,2:23G93/u;MacBookPro18,3:23G93/u;Mac14,10:23G93/u")
            << QStringList{file + QStringLiteral("@VirtualMac2,1")}
            << QStringList{file
                           + QStringLiteral(" 14.6.1 23G93 [Mac14,10 Mac14,2 MacBookPro18,3 Macmini9,1 VirtualMac2,1]"
                                            " unsigned")};
        // Copies are not merged; each file keeps its entry. The descending order of names puts
        // "UniversalMac" before "Copy of", and the version and build are still found behind the
        // extra words.
        QTest::newRow("two copies of one build")
            << QStringLiteral("Mac14,2:23G93/s;Mac14,7:23G93/u")
            << QStringList{QStringLiteral("Copy of UniversalMac_14.6.1_23G93_Restore.ipsw@Mac14,2"), file}
            << QStringList{
                   file + QStringLiteral(" 14.6.1 23G93 [Mac14,2 Mac14,7] signed"),
                   QStringLiteral("Copy of UniversalMac_14.6.1_23G93_Restore.ipsw 14.6.1 23G93 [Mac14,2 Mac14,7] "
                                  "signed")};
        // Runs of digits compare as numbers, so 14.10 ranks above 14.9; plain text order would put
        // 14.9 first. This differs from the order of the identifiers inside an entry.
        QTest::newRow("descending numeric order")
            << QString()
            << QStringList{QStringLiteral("UniversalMac_14.9_23H124_Restore.ipsw"),
                           QStringLiteral("UniversalMac_15.1_24B83_Restore.ipsw"),
                           QStringLiteral("UniversalMac_14.10_23J1_Restore.ipsw"),
                           QStringLiteral("UniversalMac_14.6.1_23G93_Restore.ipsw")}
            << QStringList{QStringLiteral("UniversalMac_15.1_24B83_Restore.ipsw 15.1 24B83 [] ?"),
                           QStringLiteral("UniversalMac_14.10_23J1_Restore.ipsw 14.10 23J1 [] ?"),
                           QStringLiteral("UniversalMac_14.9_23H124_Restore.ipsw 14.9 23H124 [] ?"),
                           QStringLiteral("UniversalMac_14.6.1_23G93_Restore.ipsw 14.6.1 23G93 [] ?")};
        QTest::newRow("no Mac files") << QStringLiteral("Mac14,2:23G93/s") << QStringList{} << QStringList{};
    }

    void entries()
    {
        QFETCH(QString, catalogue);
        QFETCH(QStringList, files);
        QFETCH(QStringList, expected);
        const CompanionLibraryIndex index =
            CompanionLibraryIndex::build(records(files), catalog(catalogue), QStringLiteral("2.4"), buildTime);
        QCOMPARE(describe(index), expected);
        // This is the version of the file format, not of the application or the firmware.
        QCOMPARE(index.version, 1);
        QCOMPARE(index.appVersion, QStringLiteral("2.4"));
        QCOMPARE(index.generatedAt, buildTime);
    }

    void entryCarriesPathAndSize()
    {
        // The size does not fit in 32 bits, so a narrower integer anywhere on the way would change
        // it.
        LocalFirmwareRecord file = record(QStringLiteral("UniversalMac_15.1_24B83_Restore.ipsw"), 14'837'029'401);
        // The location has spaces, a percent sign and letters outside ASCII, and ends in another
        // name than fileName. The path must therefore be the decoded location, not one put
        // together from the file name.
        file.location = QUrl::fromLocalFile(QStringLiteral("/Users/ann/My Firmware/100% ready/Ünï.ipsw"));
        const CompanionLibraryIndex index = CompanionLibraryIndex::build({file}, {}, QStringLiteral("2.4"), buildTime);
        QCOMPARE(index.firmware.size(), 1);
        QCOMPARE(index.firmware[0].path, QStringLiteral("/Users/ann/My Firmware/100% ready/Ünï.ipsw"));
        QCOMPARE(index.firmware[0].sizeBytes, 14'837'029'401);
    }

    // The whole file: sorted keys at both levels, plain slashes, a "Z" date, no null, no
    // "signed" for an unknown build, newest file names first.
    void goldenFile()
    {
        // The records are handed over out of order, so the expected text also covers the sorting.
        QList<LocalFirmwareRecord> library{
            record(QStringLiteral("UniversalMac_14.9_23H124_Restore.ipsw"), 13'000'000'000),
            record(QStringLiteral("UniversalMac_15.1_24B83_Restore.ipsw@Mac14,2"), 14'837'029'401),
            record(QStringLiteral("UniversalMac_14.10_23J1_Restore.ipsw"), 7),
        };
        // Build 24B83 is signed for Mac14,2 but not for Mac14,7, which gives true; 23H124 is
        // unsigned on its one Mac, which gives false; 23J1 is in no entry.
        const CompanionLibraryIndex index = CompanionLibraryIndex::build(
            library, catalog(QStringLiteral("Mac14,2:24B83/s;Mac14,7:24B83/u;Mac15,3:23H124/u")), QStringLiteral("2.4"),
            buildTime);
        // Compared byte for byte, with the indentation and the line feed after the last brace. An
        // empty identifiers list is still written, with its closing bracket on a line of its own,
        // whereas an unknown signing state drops the key.
        const QByteArray expected = R"({
    "appVersion": "2.4",
    "firmware": [
        {
            "build": "24B83",
            "fileName": "UniversalMac_15.1_24B83_Restore.ipsw",
            "identifiers": [
                "Mac14,2",
                "Mac14,7"
            ],
            "path": "/Library Files/ipsw/UniversalMac_15.1_24B83_Restore.ipsw",
            "signed": true,
            "sizeBytes": 14837029401,
            "version": "15.1"
        },
        {
            "build": "23J1",
            "fileName": "UniversalMac_14.10_23J1_Restore.ipsw",
            "identifiers": [
            ],
            "path": "/Library Files/ipsw/UniversalMac_14.10_23J1_Restore.ipsw",
            "sizeBytes": 7,
            "version": "14.10"
        },
        {
            "build": "23H124",
            "fileName": "UniversalMac_14.9_23H124_Restore.ipsw",
            "identifiers": [
                "Mac15,3"
            ],
            "path": "/Library Files/ipsw/UniversalMac_14.9_23H124_Restore.ipsw",
            "signed": false,
            "sizeBytes": 13000000000,
            "version": "14.9"
        }
    ],
    "generatedAt": "2026-03-04T05:06:07Z",
    "version": 1
}
)";
        const std::optional<QByteArray> encoded = index.encoded();
        QVERIFY(encoded);
        QCOMPARE(*encoded, expected);
        QVERIFY(!encoded->contains("null"));
        QVERIFY(!encoded->contains("\\/"));
        // Reading back must also restore what was left out: the entry without "signed" has to come
        // back as unknown, not as false.
        QCOMPARE(CompanionLibraryIndex::decoded(*encoded), index);
    }

    void fileReadsBackExactly()
    {
        CompanionLibraryIndex index = sampleIndex();
        // This is 2^53 + 1. A reader that went through a double would return a number ending in
        // 992, and the comparison would fail.
        index.firmware[0].sizeBytes = 9'007'199'254'740'993; // beyond a double's integers
        // Quotes, a backslash and a line feed need escaping in JSON, and the last letter takes
        // more than one byte in UTF-8.
        index.firmware[0].path = QStringLiteral("/a \"quoted\"\\path\n/ü");
        // An absent version must come back absent, not as an empty string.
        index.firmware[0].version.reset();
        QCOMPARE(CompanionLibraryIndex::decoded(*index.encoded()), index);
    }

    // --- Writing ---

    void writesTheFileAndItsFolders()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("a/b/Companion/mac-firmware.json"));
        CompanionLibraryIndex::write(sampleIndex(), path);
        QCOMPARE(readFile(path), *sampleIndex().encoded());
        // Functions such as mkstemp create files that only their owner can read, so a writer that
        // goes through a temporary file has to widen the permissions. The mask leaves the other
        // bits out of the comparison, as they may vary with the umask.
        QCOMPARE(QFileInfo(path).permissions() & QFileDevice::ReadOther, QFileDevice::ReadOther);
    }

    void rebuildWithTheSameEntriesLeavesTheFile()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("mac-firmware.json"));
        CompanionLibraryIndex::write(sampleIndex(), path);
        const QByteArray first = readFile(path);
        QVERIFY(age(path));

        // Only the application version and the time differ, and neither counts as a change. The
        // file goes on naming 2.4 and the first time.
        CompanionLibraryIndex::write(sampleIndex(QStringLiteral("2.5"), buildTime.addingSeconds(3600)), path);
        QCOMPARE(readFile(path), first);
        // The time is checked as well as the bytes, because writing the same bytes again would
        // pass the comparison above.
        QCOMPARE(QFileInfo(path).lastModified().toUTC(), oldTime);

        // A size larger by one byte is enough for a rewrite, and the new file then carries the
        // whole new index, including application version 2.5.
        CompanionLibraryIndex changed = sampleIndex(QStringLiteral("2.5"));
        changed.firmware[0].sizeBytes += 1;
        CompanionLibraryIndex::write(changed, path);
        QCOMPARE(CompanionLibraryIndex::decoded(readFile(path)), changed);
        QVERIFY(QFileInfo(path).lastModified().toUTC() != oldTime);
    }

    void unusableFileIsReplaced_data()
    {
        QTest::addColumn<QByteArray>("old");
        // The damaged files are made from one that write() would leave alone. If the reader
        // tolerated the damage, the entries could compare equal and the old text would stay, which
        // the test then notices. The search texts must match the encoded form exactly, down to the
        // spaces.
        QByteArray same = *sampleIndex().encoded();
        QTest::newRow("not JSON") << QByteArray("not json {");
        QTest::newRow("empty") << QByteArray();
        // The comma goes with the key, so the rest is still valid JSON and the missing key is the
        // one fault.
        QTest::newRow("no sizeBytes") << QByteArray(same).replace("\"sizeBytes\": 100,", "");
        QTest::newRow("sizeBytes as text") << QByteArray(same).replace("\"sizeBytes\": 100", "\"sizeBytes\": \"100\"");
        // A reader that cut 100.5 down to 100 would find the entries equal and keep the file.
        QTest::newRow("fractional size") << QByteArray(same).replace("\"sizeBytes\": 100", "\"sizeBytes\": 100.5");
        QTest::newRow("date as a number") << QByteArray(same).replace("\"2026-03-04T05:06:07Z\"", "795589567");
        QTest::newRow("date without a zone")
            << QByteArray(same).replace("\"2026-03-04T05:06:07Z\"", "\"2026-03-04T05:06:07\"");
        // The null takes over the key and the old list moves to a new key "x", which keeps the
        // JSON valid.
        QTest::newRow("null identifiers")
            << QByteArray(same).replace("\"identifiers\": [", "\"identifiers\": null, \"x\": [");
        // Only the format version matches the search text, since the firmware's own version is
        // written in quotes.
        QTest::newRow("another format version") << QByteArray(same).replace("\"version\": 1", "\"version\": 2");
        QTest::newRow("a top-level array") << QByteArray("[]");
    }

    void unusableFileIsReplaced()
    {
        QFETCH(QByteArray, old);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("mac-firmware.json"));
        QVERIFY(writeFile(path, old));
        CompanionLibraryIndex::write(sampleIndex(), path);
        QCOMPARE(readFile(path), *sampleIndex().encoded());
    }

    // Keys of other names in an old file take no part in the comparison.
    void unknownKeysAreIgnored()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("mac-firmware.json"));
        const QByteArray old =
            QByteArray(*sampleIndex().encoded()).replace("\"version\": 1", "\"extra\": [1], \"version\": 1");
        QVERIFY(writeFile(path, old));
        CompanionLibraryIndex::write(sampleIndex(), path);
        // The extra key is still there, which shows that the file was left alone and not written
        // again without it.
        QCOMPARE(readFile(path), old);
    }

    void plainFileInPlaceOfTheFolderWritesNothing()
    {
        QTemporaryDir folder;
        // A plain file now has the name of the folder that write() needs, so the folder cannot be
        // made.
        QVERIFY(writeFile(folder.filePath(QStringLiteral("Companion")), "plain"));
        const QString path = folder.filePath(QStringLiteral("Companion/mac-firmware.json"));
        CompanionLibraryIndex::write(sampleIndex(), path);
        QVERIFY(QFileInfo(folder.filePath(QStringLiteral("Companion"))).isFile());
        QCOMPARE(readFile(folder.filePath(QStringLiteral("Companion"))), QByteArray("plain"));
        // Hidden names are listed too, so a temporary file left behind by the failed write would
        // show up here.
        QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("Companion")});
    }

    // A pipe at the file's place is never opened for reading (that would block the queue).
    void pipeAtTheFilesPlaceIsReplaced()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("mac-firmware.json"));
        // Opening a pipe for reading waits until someone opens it for writing. Nobody does here,
        // so a wrong order of checks in write() would hang the test instead of failing it.
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        CompanionLibraryIndex::write(sampleIndex(), path);
        // Must come before readFile, which would itself block on a pipe that is still there; a
        // failed QVERIFY returns from the test first.
        QVERIFY(QFileInfo(path).isFile());
        QCOMPARE(readFile(path), *sampleIndex().encoded());
    }

    void oversizedFileIsReplacedUnread()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("mac-firmware.json"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // One byte over the limit is the smallest size that must not be read. Setting the length
        // writes no data, so the test stays quick whatever the limit is.
        QVERIFY(file.resize(CompanionLibraryIndex::readLimit + 1)); // sparse
        file.close();
        CompanionLibraryIndex::write(sampleIndex(), path);
        QCOMPARE(readFile(path), *sampleIndex().encoded());
    }

    void dateThatCannotBeWrittenWritesNothing()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("mac-firmware.json"));
        // 1e12 seconds after 1970 is about the year 33,658, which does not fit the four-digit year
        // of the file's dates. Not even an empty file may be left at the path.
        CompanionLibraryIndex::write(sampleIndex(QStringLiteral("2.4"), Date::fromUnixSeconds(1e12)), path);
        QVERIFY(!QFileInfo::exists(path));
    }

    void scheduledWritesLandInOrder()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("Companion/mac-firmware.json"));
        CompanionLibraryIndex last = sampleIndex();
        // The twenty sizes make the indexes differ, so none can be passed over as unchanged, and
        // size 20 is left at the end only if the last write scheduled is also the last to land.
        for (int size = 1; size <= 20; ++size) {
            last.firmware[0].sizeBytes = size;
            CompanionLibraryIndex::scheduleWrite(last, path);
        }
        // Needed before the file is read, and also before the temporary folder is removed at the
        // end of the test, so that no write is still under way then.
        CompanionLibraryIndex::waitForPendingWrites();
        QCOMPARE(CompanionLibraryIndex::decoded(readFile(path)), last);
    }

    void defaultPathIsUnderHome()
    {
        // Has to be set up before defaultPath() is called, since the expected path lies inside
        // this home folder.
        TemporaryHome home;
        QVERIFY(home.isValid());
        QCOMPARE(CompanionLibraryIndex::defaultPath(),
                 home.filePath(QStringLiteral("Library/Application Support/Veltrane/Companion/mac-firmware.json")));
    }
};

VELTRANE_GUILESS_TEST_MAIN(CompanionLibraryIndexTest)
#include "tst_companionlibraryindex.moc"

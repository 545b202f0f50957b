/*
 * Checks which older firmware files of a device are offered for removal next to a newer build, and
 * which version they are measured against. The helpers turn plain version strings into library
 * records and a catalogue build, and names() turns the returned records back into versions, so a
 * row can state its result as a short list. The paths are only text: the tests create no files.
 * The rows for the version key pin down the value that the rows for the candidates then depend on.
 */
#include "Library/SupersededFirmware.h"
#include "Support/TestProgram/TestMain.h"

#include <QtTest>

namespace {

const QString device = QStringLiteral("iPhone15,2");

// The version becomes the second field between underscores in the file name, where names() finds
// it again. The id is derived from that name, so version 17.1 gives the id
// "/library/iPhone15,2_17.1_XX_Restore.ipsw".
LocalFirmwareRecord record(const QString& version, const QString& identifier = device)
{
    LocalFirmwareRecord result;
    result.fileName = QStringLiteral("%1_%2_XX_Restore.ipsw").arg(identifier, version);
    result.id = QStringLiteral("/library/") + result.fileName;
    result.location = QUrl::fromLocalFile(result.id);
    result.deviceIdentifier = identifier;
    result.fileSize = 1000;
    return result;
}

IPSWFirmware build(const QString& version)
{
    IPSWFirmware firmware;
    firmware.identifier = device;
    firmware.version = version;
    return firmware;
}

// Keeps the order of the records, so comparing the result also checks the sorting. A file name
// without an underscore would yield an empty string.
QStringList names(const QList<LocalFirmwareRecord>& records)
{
    QStringList result;
    for (const LocalFirmwareRecord& item : records)
        result.append(item.fileName.section(QLatin1Char('_'), 1, 1));
    return result;
}

} // namespace

class TestSupersededFirmware : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void candidates_data()
    {
        QTest::addColumn<QStringList>("library"); // versions of the device's files
        QTest::addColumn<QString>("catalogueVersion");
        QTest::addColumn<QString>("newFileVersion"); // empty: no path excluded
        QTest::addColumn<qint64>("retention");
        QTest::addColumn<QStringList>("expected");
        const QStringList two{QStringLiteral("16.7"), QStringLiteral("17.1")};
        // The library lists 16.7 before 17.1, yet the expected result runs from newest to oldest.
        QTest::newRow("retention 1 removes both")
            << two << "17.2" << "17.2" << qint64(1) << QStringList{"17.1", "16.7"};
        // The new version counts towards the retention: with 2, 17.2 and 17.1 stay and only 16.7
        // is left over.
        QTest::newRow("retention 2 keeps the newest older")
            << two << "17.2" << "17.2" << qint64(2) << QStringList{"16.7"};
        QTest::newRow("retention 3 keeps both") << two << "17.2" << "17.2" << qint64(3) << QStringList{};
        QTest::newRow("retention 0 counts as 1") << two << "17.2" << "17.2" << qint64(0) << QStringList{"17.1", "16.7"};
        QTest::newRow("an equal version is never a candidate")
            << QStringList{"17.2", "17.1"} << "17.2" << "" << qint64(1) << QStringList{"17.1"};
        // Compared as text, 17.9 would rank above 17.10 and the wrong file would be given up. By
        // number 17.10 is the newer one and takes the second retained place after 17.11.
        QTest::newRow("numeric order: 17.10 is newer than 17.9")
            << QStringList{"17.9", "17.10"} << "17.11" << "17.11" << qint64(2) << QStringList{"17.9"};
        // The smaller of 17.1.1 and 17.1 is the measure, so only 17.0 is older than it. Measured
        // against 17.1.1 alone, the file named 17.1 would count as older too.
        QTest::newRow("catalogue 17.1.1 in a file named 17.1 keeps 17.1")
            << QStringList{"17.1", "17.0"} << "17.1.1" << "17.1" << qint64(1) << QStringList{"17.0"};
        // Catalogue major 17 and file major 18 contradict each other, so there is no version to
        // measure against and nothing is offered.
        QTest::newRow("major versions of catalogue and file differ")
            << two << "17.2" << "18.0" << qint64(1) << QStringList{};
        QTest::newRow("no usable catalogue version, file version used")
            << two << "-" << "17.2" << qint64(1) << QStringList{"17.1", "16.7"};
        QTest::newRow("no usable version at all") << two << "-" << "" << qint64(1) << QStringList{};
        // If 100.1 were accepted, both 16.7 and 17.1 would be older than it and would be offered.
        QTest::newRow("major version 100 is not a version") << two << "100.1" << "" << qint64(1) << QStringList{};
    }
    void candidates()
    {
        QFETCH(QStringList, library);
        QFETCH(QString, catalogueVersion);
        QFETCH(QString, newFileVersion);
        QFETCH(qint64, retention);
        QFETCH(QStringList, expected);
        QList<LocalFirmwareRecord> records;
        for (const QString& version : library)
            records.append(record(version));
        // Built by the same helper as the library, so the path equals the id of a library record
        // with the same version, if there is one.
        const std::optional<QString> path =
            newFileVersion.isEmpty() ? std::nullopt : std::optional(record(newFileVersion).id);
        QCOMPARE(names(SupersededFirmware::supersededFirmwareCandidates(records, device, build(catalogueVersion), path,
                                                                        retention)),
                 expected);
    }

    // Of five records only 16.4 and 16.3 qualify. The identifier is compared with regard to case,
    // and a record without one is left out even though its file name starts with the device.
    void onlyRecordsOfExactlyTheDeviceWithAVersionedName()
    {
        LocalFirmwareRecord otherCase = record(QStringLiteral("16.0"), QStringLiteral("iphone15,2"));
        LocalFirmwareRecord unattributed = record(QStringLiteral("16.1"));
        unattributed.deviceIdentifier.reset();
        LocalFirmwareRecord unnamed = record(QStringLiteral("16.2"));
        // The id still contains 16.2, so the version has to come from fileName for this record to
        // drop out.
        unnamed.fileName = QStringLiteral("firmware.ipsw");
        const QList<LocalFirmwareRecord> library{otherCase, unattributed, unnamed, record(QStringLiteral("16.3")),
                                                 record(QStringLiteral("16.4"))};
        QCOMPARE(names(SupersededFirmware::supersededFirmwareCandidates(library, device, build(QStringLiteral("17.0")),
                                                                        std::nullopt, 1)),
                 (QStringList{"16.4", "16.3"}));
    }

    void versionKey_data()
    {
        QTest::addColumn<QString>("catalogue");
        QTest::addColumn<QString>("fileName"); // empty: no path
        QTest::addColumn<QString>("expected"); // empty: none
        QTest::newRow("catalogue only, trimmed") << " 17.2 " << "" << "17.2";
        QTest::newRow("smaller of the two") << "17.1.1" << "iPhone15,2_17.1_21B80_Restore.ipsw" << "17.1";
        QTest::newRow("catalogue smaller") << "17.1" << "iPhone15,2_17.1.2_21B80_Restore.ipsw" << "17.1";
        // A path whose name has no version gives no key, although the catalogue version alone
        // would do if no path were passed.
        QTest::newRow("name without version") << "17.1" << "firmware.ipsw" << "";
        QTest::newRow("major mismatch") << "17.1" << "iPhone15,2_18.1_22B80_Restore.ipsw" << "";
        QTest::newRow("major 0") << "0.9" << "" << "";
    }
    void versionKey()
    {
        QFETCH(QString, catalogue);
        QFETCH(QString, fileName);
        QFETCH(QString, expected);
        const std::optional<QString> path =
            fileName.isEmpty() ? std::nullopt : std::optional(QStringLiteral("/library/") + fileName);
        const std::optional<QString> key = SupersededFirmware::supersededVersionKey(build(catalogue), path);
        // A missing key and an empty one look the same here; the rows use the empty string for
        // "none".
        QCOMPARE(key.value_or(QString()), expected);
    }
};

VELTRANE_GUILESS_TEST_MAIN(TestSupersededFirmware)
#include "tst_supersededfirmware.moc"

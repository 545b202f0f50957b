/*
 * Checks how DeviceFirmwareOption::options merges catalogue firmwares and local library files for
 * one product into an ordered list, and which entry preferred then picks. The table writes both
 * inputs as short text rows; firmware and libraryFile turn them into records, and optionsFor hands
 * these over together with two simple file-name readers, versionOf and buildOf. Results are
 * compared as "id version" strings, while a separate test compares the full fields. The last table
 * covers the matching of a file name to a product type, which decides whether a library file
 * without a recorded device belongs to the product.
 */
#include "Devices/DeviceFirmwareOption.h"
#include "Devices/FirmwareFileNameMatch.h"
#include "Support/TestProgram/TestMain.h"

#include <QRegularExpression>
#include <QTest>

using Options = QList<DeviceFirmwareOption>;

namespace {

// The tables set near misses against it, such as iPhone15,3 and iPhone15,20, which must not be
// taken for this product.
const QString product = QStringLiteral("iPhone15,2");

// "iPhone15,2 17.5 21F79 signed beta": identifier, version, build, then flags.
IPSWFirmware firmware(const QString& row)
{
    // Empty parts are kept, so a row with two trailing spaces gives an empty build. value()
    // returns an empty string past the end, so short rows do not go out of range.
    const QStringList words = row.split(u' ');
    IPSWFirmware firmware;
    firmware.identifier = words.value(0);
    firmware.version = words.value(1);
    firmware.buildid = words.value(2);
    firmware.isSigned = words.contains(QStringLiteral("signed"));
    firmware.isBeta = words.contains(QStringLiteral("beta"));
    // Differs from the 42 bytes of a library file, so optionFields can tell which source an
    // option's size came from.
    firmware.filesize = 1000;
    firmware.url = QStringLiteral("https://updates.cdn-apple.com/") + firmware.buildid + QStringLiteral(".ipsw");
    return firmware;
}

// "/lib/name.ipsw" or "/lib/name.ipsw|iPhone15,2" (the device the library matched it to).
LocalFirmwareRecord libraryFile(const QString& row)
{
    // The separator is a bar because product types contain commas. split returns at least one
    // part, so parts[0] exists even without a device.
    const QStringList parts = row.split(u'|');
    LocalFirmwareRecord record;
    record.id = parts[0];
    record.location = QUrl::fromLocalFile(parts[0]);
    record.fileName = record.location.fileName();
    if (parts.size() > 1)
        record.deviceIdentifier = parts[1];
    record.fileSize = 42;
    return record;
}

// Stand-ins for the library's file-name readers: the first "_" piece that is a dotted
// version, and the piece after it when it looks like a build.
std::optional<QString> versionOf(const QString& fileName)
{
    // Anchored at both ends, so the whole piece must be digits and dots: "17.4" passes,
    // "iPhone15,2" and "21E219" do not.
    static const QRegularExpression version(QStringLiteral("^\\d+(\\.\\d+)*$"));
    for (const QString& piece : fileName.split(u'_', Qt::SkipEmptyParts)) {
        if (version.match(piece).hasMatch())
            return piece;
    }
    return std::nullopt;
}

// Finds the first version piece and looks just at the piece after it. For
// "iPhone15,2_17.4_21E219_Restore.ipsw" that is 21E219.
std::optional<QString> buildOf(const QString& fileName)
{
    static const QRegularExpression build(QStringLiteral("^\\d+[A-Z]\\d+[a-z]?$"));
    QStringList pieces = fileName.split(u'_', Qt::SkipEmptyParts);
    // Stops one short of the end so that pieces[i + 1] exists; a version in the last place has no
    // build after it.
    for (qsizetype i = 0; i + 1 < pieces.size(); ++i) {
        if (versionOf(pieces[i])) {
            QString next = pieces[i + 1];
            // Needed when the build is the last piece: "firmware_17.4_21E219.ipsw" leaves
            // "21E219.ipsw", which the anchored pattern would reject.
            next.remove(QStringLiteral(".ipsw"), Qt::CaseInsensitive);
            if (build.match(next).hasMatch())
                return next;
            // Gives up here instead of searching on. In "iPhone15,2_17.4_.ipsw" the next piece is
            // empty once the extension is removed, so the file has a version but no build.
            return std::nullopt;
        }
    }
    return std::nullopt;
}

Options optionsFor(const QStringList& catalog, const QStringList& library)
{
    QList<IPSWFirmware> firmwares;
    for (const QString& row : catalog)
        firmwares << firmware(row);
    QList<LocalFirmwareRecord> records;
    for (const QString& row : library)
        records << libraryFile(row);
    return DeviceFirmwareOption::options(product, firmwares, records, versionOf, buildOf);
}

} // namespace

class DeviceFirmwareOptionTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void options_data();
    void options();
    void optionFields();
    void withoutReadersNothingLocalIsOffered();
    void fileNameMatch_data();
    void fileNameMatch();
};

void DeviceFirmwareOptionTest::options_data()
{
    QTest::addColumn<QStringList>("catalog");
    QTest::addColumn<QStringList>("library");
    QTest::addColumn<QStringList>("expected"); // "<id> <version>", in order
    QTest::addColumn<QString>("preferred");    // an id, or empty for none

    // Build 21E219 is not in the catalogue, so nothing is known about its signing. It is still
    // offered, but a build known to be signed is the default.
    QTest::newRow("signed catalogue build above an unknown library file")
        << QStringList{"iPhone15,2 17.5 21F79 signed"} << QStringList{"/lib/iPhone15,2_17.4_21E219_Restore.ipsw"}
        << QStringList{"catalog:21F79 17.5", "local:/lib/iPhone15,2_17.4_21E219_Restore.ipsw 17.4"} << "catalog:21F79";
    // Both sources have 21F79, so they collapse into one option, and the local file is the one
    // that stays.
    QTest::newRow("the library has the catalogue's build")
        << QStringList{"iPhone15,2 17.5 21F79 signed"} << QStringList{"/lib/iPhone15,2_17.5_21F79_Restore.ipsw"}
        << QStringList{"local:/lib/iPhone15,2_17.5_21F79_Restore.ipsw 17.5"}
        << "local:/lib/iPhone15,2_17.5_21F79_Restore.ipsw";
    // The catalogue lists 21G1 as unsigned, which moves the file below 17.4 although 17.6 is
    // newer. The catalogue's own 21G1 record gives no option of its own.
    QTest::newRow("unsigned build last even when newest, never the default")
        << QStringList{"iPhone15,2 17.6 21G1", "iPhone15,2 17.5 21F79 signed"}
        << QStringList{"/lib/iPhone15,2_17.6_21G1_Restore.ipsw", "/lib/iPhone15,2_17.4_21E219_Restore.ipsw"}
        << QStringList{"catalog:21F79 17.5", "local:/lib/iPhone15,2_17.4_21E219_Restore.ipsw 17.4",
                       "local:/lib/iPhone15,2_17.6_21G1_Restore.ipsw 17.6"}
        << "catalog:21F79";
    QTest::newRow("only an unsigned build: no default")
        << QStringList{"iPhone15,2 17.6 21G1"} << QStringList{"/lib/iPhone15,2_17.6_21G1_Restore.ipsw"}
        << QStringList{"local:/lib/iPhone15,2_17.6_21G1_Restore.ipsw 17.6"} << "";
    QTest::newRow("unknown build and nothing signed: the file is the default")
        << QStringList{} << QStringList{"/lib/iPhone15,2_17.4_21E219_Restore.ipsw"}
        << QStringList{"local:/lib/iPhone15,2_17.4_21E219_Restore.ipsw 17.4"}
        << "local:/lib/iPhone15,2_17.4_21E219_Restore.ipsw";
    QTest::newRow("beta and unsigned catalogue builds add nothing")
        << QStringList{"iPhone15,2 18.0 22A5282m signed beta", "iPhone15,2 17.6 21G1"} << QStringList{} << QStringList{}
        << "";
    // The first file name holds no product type and is accepted through its recorded device. The
    // .zip would match by name but fails on its extension, and the last file is recorded for
    // another device.
    QTest::newRow("recorded device, upper-case extension; other extensions never")
        << QStringList{}
        << QStringList{"/lib/firmware_17.4_21E219.ipsw|iPhone15,2", "/lib/iPhone15,2_17.3_21D50_Restore.IPSW",
                       "/lib/iPhone15,2_17.5_21F79_Restore.zip", "/lib/firmware_17.2_21C62.ipsw|iPhone15,3"}
        << QStringList{"local:/lib/firmware_17.4_21E219.ipsw 17.4",
                       "local:/lib/iPhone15,2_17.3_21D50_Restore.IPSW 17.3"}
        << "local:/lib/firmware_17.4_21E219.ipsw";
    QTest::newRow("a name without a version is not offered")
        << QStringList{} << QStringList{"/lib/iPhone15,2_Restore.ipsw"} << QStringList{} << "";
    // Version parts compare as numbers; as text "17.9" would come before "17.10" in a newest-first
    // list.
    QTest::newRow("17.10 before 17.9") << QStringList{}
                                       << QStringList{"/lib/iPhone15,2_17.9_21H1_Restore.ipsw",
                                                      "/lib/iPhone15,2_17.10_21J1_Restore.ipsw"}
                                       << QStringList{"local:/lib/iPhone15,2_17.10_21J1_Restore.ipsw 17.10",
                                                      "local:/lib/iPhone15,2_17.9_21H1_Restore.ipsw 17.9"}
                                       << "local:/lib/iPhone15,2_17.10_21J1_Restore.ipsw";
    // A local id is built from the path, so equal builds in /a and /b stay separate while the
    // second /a entry repeats an id and is dropped.
    QTest::newRow("one build at two paths gives two options; a repeated path one")
        << QStringList{}
        << QStringList{"/a/iPhone15,2_17.4_21E219_Restore.ipsw", "/b/iPhone15,2_17.4_21E219_Restore.ipsw",
                       "/a/iPhone15,2_17.4_21E219_Restore.ipsw"}
        << QStringList{"local:/a/iPhone15,2_17.4_21E219_Restore.ipsw 17.4",
                       "local:/b/iPhone15,2_17.4_21E219_Restore.ipsw 17.4"}
        << "local:/a/iPhone15,2_17.4_21E219_Restore.ipsw";
    QTest::newRow("other product types are left out")
        << QStringList{"iPhone15,3 17.6 21G80 signed", "iPhone15,2 17.5 21F79 signed"}
        << QStringList{"/lib/iPhone15,20_17.6_21G80_Restore.ipsw"} << QStringList{"catalog:21F79 17.5"}
        << "catalog:21F79";
    // Of three signed builds just the newest is offered from the catalogue, and 17.10 counts as
    // newer than 17.9.
    QTest::newRow("newest signed build is the candidate")
        << QStringList{"iPhone15,2 17.4 21E219 signed", "iPhone15,2 17.10 21J1 signed", "iPhone15,2 17.9 21H1 signed"}
        << QStringList{} << QStringList{"catalog:21J1 17.10"} << "catalog:21J1";
    // The default is not simply the first entry: the file 21F80 is listed first, but its signing
    // is unknown, so the signed 21F79 is chosen.
    QTest::newRow("same version: the library file before the catalogue build")
        << QStringList{"iPhone15,2 17.5 21F79 signed"} << QStringList{"/lib/iPhone15,2_17.5_21F80_Restore.ipsw"}
        << QStringList{"local:/lib/iPhone15,2_17.5_21F80_Restore.ipsw 17.5", "catalog:21F79 17.5"} << "catalog:21F79";
    // If the second, unsigned record won, the file would be treated as unsigned and there would be
    // no default.
    QTest::newRow("the first catalogue record of a build counts")
        << QStringList{"iPhone15,2 17.5 21F79 signed", "iPhone15,2 17.5 21F79"}
        << QStringList{"/lib/iPhone15,2_17.5_21F79_Restore.ipsw"}
        << QStringList{"local:/lib/iPhone15,2_17.5_21F79_Restore.ipsw 17.5"}
        << "local:/lib/iPhone15,2_17.5_21F79_Restore.ipsw";
    // The catalogue row has an empty build and is unsigned. Were a missing build to match it, the
    // file would count as unsigned and could not be the default.
    QTest::newRow("a file without a build is not the catalogue's empty build")
        << QStringList{"iPhone15,2 17.4  "} << QStringList{"/lib/iPhone15,2_17.4_.ipsw"}
        << QStringList{"local:/lib/iPhone15,2_17.4_.ipsw 17.4"} << "local:/lib/iPhone15,2_17.4_.ipsw";
    QTest::newRow("multi-device file name")
        << QStringList{} << QStringList{"/lib/iPad13,1,iPhone15,2_17.4_21E219_Restore.ipsw"}
        << QStringList{"local:/lib/iPad13,1,iPhone15,2_17.4_21E219_Restore.ipsw 17.4"}
        << "local:/lib/iPad13,1,iPhone15,2_17.4_21E219_Restore.ipsw";
}

void DeviceFirmwareOptionTest::options()
{
    QFETCH(QStringList, catalog);
    QFETCH(QStringList, library);
    QFETCH(QStringList, expected);
    QFETCH(QString, preferred);
    const Options options = optionsFor(catalog, library);
    QStringList actual;
    for (const DeviceFirmwareOption& option : options)
        actual << option.id() + u' ' + option.version;
    QCOMPARE(actual, expected);
    const std::optional<DeviceFirmwareOption> choice = DeviceFirmwareOption::preferred(options);
    // No choice becomes a null QString, which compares equal to the empty text used in the table.
    QCOMPARE(choice ? choice->id() : QString(), preferred);
}

void DeviceFirmwareOptionTest::optionFields()
{
    // The 17.4 record is unsigned, so it gives no catalogue option, but the local file has its
    // build and should carry that record in its firmware field.
    const Options options = optionsFor({"iPhone15,2 17.5 21F79 signed", "iPhone15,2 17.4 21E219"},
                                       {"/lib/iPhone15,2_17.4_21E219_Restore.ipsw"});
    QCOMPARE(options.size(), 2);

    DeviceFirmwareOption catalogOption;
    catalogOption.version = QStringLiteral("17.5");
    catalogOption.build = QStringLiteral("21F79");
    catalogOption.source = DeviceFirmwareOption::Source::catalog();
    catalogOption.firmware = firmware(QStringLiteral("iPhone15,2 17.5 21F79 signed"));
    catalogOption.bytes = 1000;
    QCOMPARE(options[0], catalogOption);

    DeviceFirmwareOption localOption;
    localOption.version = QStringLiteral("17.4");
    localOption.build = QStringLiteral("21E219");
    localOption.source = DeviceFirmwareOption::Source::local(
        QUrl::fromLocalFile(QStringLiteral("/lib/iPhone15,2_17.4_21E219_Restore.ipsw")));
    localOption.firmware = firmware(QStringLiteral("iPhone15,2 17.4 21E219"));
    // The size of the file on disk, not the 1000 from the attached catalogue record.
    localOption.bytes = 42;
    QCOMPARE(options[1], localOption);

    // The id follows the path, decoded.
    DeviceFirmwareOption spaced = localOption;
    spaced.source = DeviceFirmwareOption::Source::local(QUrl::fromLocalFile(QStringLiteral("/my lib/a.ipsw")));
    QCOMPARE(spaced.id(), QStringLiteral("local:/my lib/a.ipsw"));
    QVERIFY(!(spaced == localOption));
}

// Both readers are empty here. Without a version the file cannot be offered, and since no local
// option takes its place, the catalogue entry for the same build 21F79 remains.
void DeviceFirmwareOptionTest::withoutReadersNothingLocalIsOffered()
{
    const Options options =
        DeviceFirmwareOption::options(product, {firmware(QStringLiteral("iPhone15,2 17.5 21F79 signed"))},
                                      {libraryFile(QStringLiteral("/lib/iPhone15,2_17.5_21F79_Restore.ipsw"))}, {}, {});
    QCOMPARE(options.size(), 1);
    QCOMPARE(options[0].id(), QStringLiteral("catalog:21F79"));
}

void DeviceFirmwareOptionTest::fileNameMatch_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("identifier");
    QTest::addColumn<bool>("matches");

    QTest::newRow("plain") << "iPhone15,2_17.0_21A329_Restore.ipsw" << "iPhone15,2" << true;
    QTest::newRow("letter case") << "IPHONE15,2_17.0_21A329_RESTORE.IPSW" << "iphone15,2" << true;
    QTest::newRow("longer product type") << "iPhone15,20_17.0_21A329_Restore.ipsw" << "iPhone15,2" << false;
    QTest::newRow("pair, first") << "iPad13,1,iPad13,2_17.0_21A329_Restore.ipsw" << "iPad13,1" << true;
    QTest::newRow("pair, second") << "iPad13,1,iPad13,2_17.0_21A329_Restore.ipsw" << "iPad13,2" << true;
    // "1,iPad13" does occur in the name as a substring, but the comma pieces are joined in twos,
    // iPad13,1 and iPad13,2, so a match across the pairs must fail.
    QTest::newRow("across pairs") << "iPad13,1,iPad13,2_17.0_21A329_Restore.ipsw" << "1,iPad13" << false;
    // Three comma pieces leave "iPad13" without a partner, and a leftover half is not a product
    // type.
    QTest::newRow("odd last piece") << "iPad13,1,iPad13_17.0.ipsw" << "iPad13" << false;
    QTest::newRow("extension inside") << "iPhone15,2.ipsw_17.0.ipsw" << "iPhone15,2" << true;
    QTest::newRow("empty pieces") << "__iPhone15,2__" << "iPhone15,2" << true;
    QTest::newRow("empty name") << "" << "iPhone15,2" << false;
    QTest::newRow("other device") << "iPhone15,3_17.0_21A329_Restore.ipsw" << "iPhone15,2" << false;
}

void DeviceFirmwareOptionTest::fileNameMatch()
{
    QFETCH(QString, fileName);
    QFETCH(QString, identifier);
    QFETCH(bool, matches);
    QCOMPARE(firmwareFileNameMatchesIdentifier(fileName, identifier), matches);
}

// The moc include has to follow the class, since this Q_OBJECT type too is defined in a .cpp and
// not in a header.
VELTRANE_GUILESS_TEST_MAIN(DeviceFirmwareOptionTest)
#include "tst_devicefirmwareoption.moc"

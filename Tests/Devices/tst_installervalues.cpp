/*
 * Checks three plain value types of the installer: the status text of an InstallProgress, the JSON
 * form of AutoInstallerSettings, and the id and equality of a PendingInstallRequest. Status texts
 * and settings decoding are table-driven: the slot ending in _data fills the rows, and Qt Test
 * runs its partner once per row, fetching columns by name. Texts are compared in key-echo mode,
 * set before the first test, so the expected strings hold keys and arguments instead of translated
 * wording.
 */
#include "Devices/InstallProgress.h"
#include "Devices/PendingInstallRequest.h"
#include "Settings/AutoInstallerSettings.h"
#include "Support/Json/JsonReader.h"
#include "Support/Json/JsonWriter.h"
#include "Support/L10n/L10n.h"
#include "Support/TestProgram/TestMain.h"

#include <QTest>

#include <limits>

namespace QTest {
// QCOMPARE calls this to print both values when they differ, so a failure shows the settings as
// JSON. The text is copied with qstrdup because Qt Test frees it with delete[] and the byte array
// is gone after the return.
template<>
char* toString(const AutoInstallerSettings& settings)
{
    return qstrdup(Json::writeCompact(settings.toJson()).constData());
}
} // namespace QTest

class InstallerValuesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { L10n::setKeyEchoMode(true); }
    void statusTexts_data();
    void statusTexts();
    void settingsDecodeWholeOrNotAtAll_data();
    void settingsDecodeWholeOrNotAtAll();
    void settingsRoundTrip();
    void pendingRequestIdentity();
};

void InstallerValuesTest::statusTexts_data()
{
    QTest::addColumn<InstallProgress>("progress");
    QTest::addColumn<QString>("text"); // in key-echo mode: the key with its arguments filled in

    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("detecting") << InstallProgress::detectingDevices() << "installer.status.detecting";
    QTest::newRow("device found") << InstallProgress::deviceFound("iPhone", "iPhone15,2")
                                  << "installer.status.device_found iPhone iPhone15,2";
    QTest::newRow("failed") << InstallProgress::failed("Cable pulled") << "installer.status.failed Cable pulled";
    QTest::newRow("half") << InstallProgress::restoring(0.5) << "installer.status.restoring 50";
    // A percentage is cut, not rounded: 0.999 is 99.9 percent and shows 99, so 100 appears only
    // when the fraction reaches the end.
    QTest::newRow("almost done is not done") << InstallProgress::restoring(0.999) << "installer.status.restoring 99";
    // In binary floating point 0.29 * 100 is 28.999999999999996, so cutting the bare product would
    // show 28. The next row has the same trap, with 0.57 * 100 just under 57.
    QTest::newRow("0.29 is 29, not 28") << InstallProgress::restoring(0.29) << "installer.status.restoring 29";
    QTest::newRow("0.57 is 57, not 56") << InstallProgress::restoring(0.57) << "installer.status.restoring 57";
    QTest::newRow("past the end shows 100") << InstallProgress::restoring(1.5) << "installer.status.restoring 100";
    QTest::newRow("below zero shows 0") << InstallProgress::restoring(-0.2) << "installer.status.restoring 0";
    // NaN compares false with every number, so a plain range check can let it through, and
    // converting it to an integer is undefined in C++. It needs its own answer, here 0.
    QTest::newRow("NaN shows 0") << InstallProgress::restoring(nan) << "installer.status.restoring 0";
    QTest::newRow("infinity shows 100") << InstallProgress::restoring(inf) << "installer.status.restoring 100";
    QTest::newRow("huge shows 100") << InstallProgress::restoring(1e30) << "installer.status.restoring 100";
    // Seconds are cut to whole ones and split into minutes and seconds: 125.9 becomes 125, which
    // is 2 * 60 + 5.
    QTest::newRow("125.9 s") << InstallProgress::completed(125.9) << "installer.status.completed 2 5";
    QTest::newRow("59.99 s") << InstallProgress::completed(59.99) << "installer.status.completed 0 59";
    QTest::newRow("NaN s") << InstallProgress::completed(nan) << "installer.status.completed 0 0";
    QTest::newRow("negative s") << InstallProgress::completed(-5) << "installer.status.completed 0 0";
    // Very long durations stop at a cap of 1e15 seconds: 16666666666666 * 60 + 40 is exactly that.
    // The 1e30 row ends at the same cap, since such a number fits no 64-bit integer.
    QTest::newRow("infinite s") << InstallProgress::completed(inf) << "installer.status.completed 16666666666666 40";
    QTest::newRow("1e30 s") << InstallProgress::completed(1e30) << "installer.status.completed 16666666666666 40";
}

void InstallerValuesTest::statusTexts()
{
    QFETCH(InstallProgress, progress);
    QFETCH(QString, text);
    QCOMPARE(progress.statusText(), text);
}

void InstallerValuesTest::settingsDecodeWholeOrNotAtAll_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<AutoInstallerSettings>("expected");

    const AutoInstallerSettings defaults;
    // Every value here differs from its default, so falling back to the defaults, or losing one
    // key, fails this row.
    QTest::newRow("all four keys") << QByteArray(
        R"({"enableAutoInstall":true,"preferredECID":"0x1A","deleteAfterInstall":true,"requireConfirmationBeforeInstall":false})")
                                   << AutoInstallerSettings{true, "0x1A", true, false};
    QTest::newRow("nothing stored") << QByteArray() << defaults;
    // The three keys that are present hold non-default values, so a decoder that kept them and
    // filled in only the missing one would not equal the defaults.
    QTest::newRow("without preferredECID") << QByteArray(
        R"({"enableAutoInstall":true,"deleteAfterInstall":true,"requireConfirmationBeforeInstall":false})")
                                           << defaults;
    QTest::newRow("a wrong type") << QByteArray(
        R"({"enableAutoInstall":1,"preferredECID":"","deleteAfterInstall":true,"requireConfirmationBeforeInstall":false})")
                                  << defaults;
    QTest::newRow("a null") << QByteArray(
        R"({"enableAutoInstall":true,"preferredECID":null,"deleteAfterInstall":true,"requireConfirmationBeforeInstall":false})")
                            << defaults;
    QTest::newRow("not JSON") << QByteArray("{") << defaults;
    QTest::newRow("not an object") << QByteArray("[true]") << defaults;
}

void InstallerValuesTest::settingsDecodeWholeOrNotAtAll()
{
    QFETCH(QByteArray, stored);
    QFETCH(AutoInstallerSettings, expected);
    QCOMPARE(AutoInstallerSettings::decodedOrDefaults(stored), expected);
}

void InstallerValuesTest::settingsRoundTrip()
{
    const AutoInstallerSettings defaults;
    QCOMPARE(defaults, (AutoInstallerSettings{false, QString(), false, true}));
    const AutoInstallerSettings chosen{true, QStringLiteral("0xABC"), true, false};
    const QByteArray stored = Json::writeCompact(chosen.toJson());
    // Comparing the bytes also fixes the key order, which is alphabetical on writing. Reading does
    // not depend on it: the table above stores the keys in another order.
    QCOMPARE(
        stored,
        QByteArray(
            R"({"deleteAfterInstall":true,"enableAutoInstall":true,"preferredECID":"0xABC","requireConfirmationBeforeInstall":false})"));
    QCOMPARE(AutoInstallerSettings::decodedOrDefaults(stored), chosen);
}

void InstallerValuesTest::pendingRequestIdentity()
{
    const PendingInstallRequest request{QStringLiteral("iPhone15,2"),
                                        QStringLiteral("iPhone"),
                                        QUrl::fromLocalFile(QStringLiteral("/fw/iPhone 15.ipsw")),
                                        QStringLiteral("0x1"),
                                        false,
                                        std::nullopt};
    // The id is the first field followed directly by the local file path; the slash between them
    // belongs to the path, and the space stays unencoded.
    QCOMPARE(request.id(), QStringLiteral("iPhone15,2/fw/iPhone 15.ipsw"));

    PendingInstallRequest otherDevice = request;
    // The preferred ECID takes part in equality but not in the id, so two requests can share an id
    // and still be unequal.
    otherDevice.preferredECID = QStringLiteral("0x2");
    QCOMPARE(otherDevice.id(), request.id());
    QVERIFY(otherDevice != request);

    PendingInstallRequest withDigest = request;
    withDigest.expectedSHA256 = QString();
    QVERIFY(withDigest != request); // an empty digest is not an absent one
    QCOMPARE(PendingInstallRequest(request), request);
}

VELTRANE_GUILESS_TEST_MAIN(InstallerValuesTest)
#include "tst_installervalues.moc"

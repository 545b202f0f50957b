// The row state of a catalogue device: the status, the chosen build and the summary.

#include "Support/L10n/L10n.h"
#include "Support/TestProgram/TestMain.h"
#include "ViewModel/CatalogRowState.h"

#include <QTest>

#include <cmath>

namespace {

using Kind = CatalogRowState::Status::Kind;
using Status = CatalogRowState::Status;

// Makes a firmware fixture whose build id is derived from the version, so "17.9" gets "B17.9" and
// a check can tell the two fields apart. Leaving out the size keeps filesize at nullopt.
IPSWFirmware build(const QString& version, bool isSigned, std::optional<qint64> size = std::nullopt)
{
    IPSWFirmware firmware;
    firmware.version = version;
    firmware.buildid = QStringLiteral("B") + version;
    firmware.isSigned = isSigned;
    firmware.filesize = size;
    return firmware;
}

} // namespace

// Qt Test finds the private slots through the meta-object. A slot with a matching _data function
// runs once for each row of that table; the others run once.
class CatalogRowStateTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the tests. The expected texts below are therefore localisation keys
    // followed by their arguments, such as "catalog.state.update 17.5.1", and don't depend on a
    // translation.
    void initTestCase() { L10n::setKeyEchoMode(true); }

    void derivation_data()
    {
        // Each row must stream its values in this column order and with exactly these types, and
        // derivation() fetches them by these names.
        QTest::addColumn<DownloadState>("download");
        QTest::addColumn<std::optional<IPSWFirmware>>("newest");
        QTest::addColumn<std::optional<IPSWFirmware>>("newestSigned");
        QTest::addColumn<QStringList>("local");
        QTest::addColumn<Status>("expected");
        // A bare nullopt has its own type and would not match the column, so the rows wrap it in
        // std::optional<IPSWFirmware>.
        const std::nullopt_t none = std::nullopt;
        const std::optional<IPSWFirmware> unsigned175 = build("17.5", false);
        const std::optional<IPSWFirmware> signed1751 = build("17.5.1", true);
        const std::optional<IPSWFirmware> signed179 = build("17.9", true);
        QTest::newRow("nothing known") << DownloadState::idle() << std::optional<IPSWFirmware>(none)
                                       << std::optional<IPSWFirmware>(none) << QStringList{}
                                       << Status::of(Kind::unknown);
        // Without any catalogue build the highest local version is still reported. Comparing as
        // text would pick "9.3" over "16.0".
        QTest::newRow("no digest, local files")
            << DownloadState::idle() << std::optional<IPSWFirmware>(none) << std::optional<IPSWFirmware>(none)
            << QStringList{"9.3", "16.0"} << Status::current("16.0");
        QTest::newRow("unsigned only, same version local")
            << DownloadState::idle() << unsigned175 << std::optional<IPSWFirmware>(none) << QStringList{"17.5"}
            << Status::current("17.5");
        // The status carries the catalogue's 17.5, not the older local 17.4.
        QTest::newRow("unsigned only, older local")
            << DownloadState::idle() << unsigned175 << std::optional<IPSWFirmware>(none) << QStringList{"17.4"}
            << Status::unsignedOnly("17.5");
        // The highest local version is the starting point of the update: 17.5 rather than 16.7,
        // going to the signed 17.5.1.
        QTest::newRow("update available") << DownloadState::idle() << signed1751 << signed1751
                                          << QStringList{"17.5", "16.7"} << Status::updateAvailable("17.5", "17.5.1");
        // Components compare as numbers: 10 is above 9, so local 17.10 is ahead of signed 17.9.
        // Compared as text it would look older and offer an update.
        QTest::newRow("numeric, not alphabetical")
            << DownloadState::idle() << signed179 << signed179 << QStringList{"17.10"} << Status::current("17.10");
        QTest::newRow("signed, nothing local")
            << DownloadState::idle() << signed179 << signed179 << QStringList{} << Status::of(Kind::notDownloaded);
        // The local files are measured against the newest signed build, so the unsigned 18.0
        // doesn't turn 17.9 into an outdated copy.
        QTest::newRow("newer unsigned, older signed") << DownloadState::idle() << std::optional(build("18.0", false))
                                                      << signed179 << QStringList{"17.9"} << Status::current("17.9");
        // A completed download does not count as a local file by itself: with an empty local list
        // the result is still notDownloaded.
        QTest::newRow("completed shows the library")
            << DownloadState::completed(QUrl(QStringLiteral("file:///x"))) << signed179 << signed179 << QStringList{}
            << Status::of(Kind::notDownloaded);
        QTest::newRow("downloading") << DownloadState::downloading(0.125) << signed179 << signed179 << QStringList{}
                                     << Status::downloading(0.125);
        QTest::newRow("failed") << DownloadState::failed(QStringLiteral("disk full")) << signed179 << signed179
                                << QStringList{} << Status::failed(QStringLiteral("disk full"));
        // Paused takes precedence over the library; the local 17.9 alone would give current.
        QTest::newRow("paused") << DownloadState::paused() << signed179 << signed179 << QStringList{"17.9"}
                                << Status::of(Kind::paused);
    }
    void derivation()
    {
        QFETCH(DownloadState, download);
        QFETCH(std::optional<IPSWFirmware>, newest);
        QFETCH(std::optional<IPSWFirmware>, newestSigned);
        QFETCH(QStringList, local);
        QFETCH(Status, expected);
        QCOMPARE(CatalogRowState::make(download, newest, newestSigned, local).status, expected);
    }

    void theChosenBuildGivesVersionBuildAndSize()
    {
        // The size doesn't fit in 32 bits, and it is shown in decimal units: 6,200,000,000 bytes
        // become "6.2 GB".
        const IPSWFirmware signedBuild = build("17.9", true, 6'200'000'000);
        // The signed 17.9 is chosen although the unsigned 18.0 is newer.
        const CatalogRowState light =
            CatalogRowState::make(DownloadState::idle(), build("18.0", false), signedBuild, {});
        QCOMPARE(light.version, QStringLiteral("17.9"));
        QCOMPARE(light.build, QStringLiteral("B17.9"));
        QCOMPARE(light.sizeText, QString()); // present and empty in the light form
        // The separator stays at the end because the size is present but empty, not nullopt.
        QCOMPARE(light.versionSummary(), QStringLiteral("17.9 (B17.9) \u00B7 "));

        const CatalogRowState detailed =
            CatalogRowState::detailed(DownloadState::idle(), build("18.0", false), signedBuild, {});
        QCOMPARE(detailed.sizeText, QStringLiteral("6.2 GB"));
        QCOMPARE(detailed.versionSummary(), QStringLiteral("17.9 (B17.9) \u00B7 6.2 GB"));

        // With no build to choose, even the detailed form leaves version and size at nullopt, and
        // the summary falls back to the unknown key.
        const CatalogRowState unknown =
            CatalogRowState::detailed(DownloadState::idle(), std::nullopt, std::nullopt, {});
        QCOMPARE(unknown.version, std::nullopt);
        QCOMPARE(unknown.sizeText, std::nullopt);
        QCOMPARE(unknown.versionSummary(), QStringLiteral("catalog.state.unknown"));
    }

    void presentation_data()
    {
        QTest::addColumn<Status>("status");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<std::optional<QString>>("detail");
        QTest::newRow("update") << Status::updateAvailable("17.5", "17.5.1") << "catalog.state.update 17.5.1"
                                << "arrow.up.circle.fill" << std::optional<QString>("catalog.state.update.detail 17.5");
        // 0.125 is 12.5 percent, which rounds up to 13.
        QTest::newRow("13 percent") << Status::downloading(0.125) << "catalog.state.downloading 13"
                                    << "arrow.down.circle.fill" << std::optional<QString>();
        // Fractions above one are capped at 100 percent; 1.7 would otherwise read 170.
        QTest::newRow("above one") << Status::downloading(1.7) << "catalog.state.downloading 100"
                                   << "arrow.down.circle.fill" << std::optional<QString>();
        QTest::newRow("clamped percent") << Status::downloading(7.0) << "catalog.state.downloading 100"
                                         << "arrow.down.circle.fill" << std::optional<QString>();
        // NaN fails every ordered comparison, so a plain range clamp would let it through; it has
        // to come out as 0.
        QTest::newRow("NaN percent") << Status::downloading(std::nan("")) << "catalog.state.downloading 0"
                                     << "arrow.down.circle.fill" << std::optional<QString>();
        // The failure text is passed on unchanged as the detail, while the title is a fixed key.
        QTest::newRow("failed") << Status::failed(QStringLiteral("disk full")) << "detail.section.failed"
                                << "exclamationmark.triangle.fill" << std::optional<QString>("disk full");
        QTest::newRow("unsigned") << Status::unsignedOnly("17.5") << "catalog.state.unsigned" << "clock.badge.xmark"
                                  << std::optional<QString>("catalog.state.unsigned.detail");
    }
    void presentation()
    {
        QFETCH(Status, status);
        QFETCH(QString, title);
        QFETCH(QString, symbol);
        QFETCH(std::optional<QString>, detail);
        QCOMPARE(status.title(), title);
        QCOMPARE(status.symbolName(), symbol);
        // Compares optionals, so the downloading rows require nullopt here; an empty string would
        // fail.
        QCOMPARE(status.detail(), detail);
    }

    void failedStatesWithDifferentTextsDiffer()
    {
        // Equality has to include the message, not just the kind, or a changed failure text would
        // go unnoticed by a comparison.
        QVERIFY(Status::failed(QStringLiteral("a")) != Status::failed(QStringLiteral("b")));
        // A failure without a message is distinct from one whose message is empty.
        QVERIFY(Status::failed(std::nullopt) != Status::failed(QStringLiteral("")));
    }
};

// The class with Q_OBJECT is defined in this source file, so the moc output has to be included
// here as well for its meta-object code to be built.
VELTRANE_GUILESS_TEST_MAIN(CatalogRowStateTest)
#include "tst_catalogrowstate.moc"

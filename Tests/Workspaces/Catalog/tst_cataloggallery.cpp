/*
 * Renders the catalogue workspace and the version picker through WindowHarness and fails on the
 * problems it reports. Each look gets its own fixture, which is seeded, brought into the wanted
 * state and only then given a view. The fixtures are kept in a list outside the callback, because
 * the views refer to their models until the rendering is over.
 */
#include "CatalogPageFixture.h"

#include "Support/TestProgram/TestMain.h"
#include "Support/Window/WindowHarness.h"
#include "Workspaces/Catalog/CatalogVersionPicker.h"

#include <QTest>

#include <list>

namespace {

// Thirty devices of four families with every kind of row state, two of them selected.
void seedGallery(CatalogPageFixture& fixture)
{
    fixture.seedMany(30);
    const QList<IPSWDevice> devices = fixture.model().devices();
    fixture.setDownload(devices.at(0).identifier, DownloadState::downloading(0.42));
    fixture.setDownload(devices.at(1).identifier, DownloadState::queued());
    fixture.setDownload(devices.at(2).identifier, DownloadState::paused());
    fixture.setDownload(devices.at(3).identifier,
                        DownloadState::failed(QStringLiteral("The network connection was lost.")));
    // Of the seeded builds 18.2 is the newest and 17.6 the older one, so one device has a current
    // local copy and the other an outdated one.
    fixture.model().setLocalVersionsByIdentifier(
        {{devices.at(5).identifier, {QStringLiteral("18.2")}}, {devices.at(6).identifier, {QStringLiteral("17.6")}}});
    // Works out the filtered rows again once the local versions are in place.
    fixture.model().refreshFilteredDevices();
    fixture.model().setSelectedDeviceIDs({devices.at(1).identifier, devices.at(6).identifier});
}

} // namespace

// The catalogue's screens in every look, at the window's smallest and a common size,
// written to the gallery folder and probed for cut, overlapping and untranslated text.
class CatalogGalleryTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Two sizes by two presentations give four rows, and four special cases follow. The row name
    // is also the name handed to the renderer, so it has to be unique.
    void catalog_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("presentation");
        QTest::addColumn<QSize>("size");
        for (const QSize size : {QSize(1040, 680), QSize(1440, 900)}) {
            for (const char* presentation : {"grid", "list"}) {
                const QString name = QStringLiteral("catalog-%1-%2x%3")
                                         .arg(QString::fromLatin1(presentation))
                                         .arg(size.width())
                                         .arg(size.height());
                QTest::newRow(qPrintable(name))
                    << QStringLiteral("devices") << QString::fromLatin1(presentation) << size;
            }
        }
        // Narrower than the sizes above, and only for the list.
        QTest::newRow("catalog-list-800x680") << QStringLiteral("devices") << QStringLiteral("list") << QSize(800, 680);
        QTest::newRow("catalog-error-1040x680")
            << QStringLiteral("error") << QStringLiteral("grid") << QSize(1040, 680);
        QTest::newRow("catalog-stale-1440x900")
            << QStringLiteral("stale") << QStringLiteral("list") << QSize(1440, 900);
        QTest::newRow("catalog-no-results-1040x680")
            << QStringLiteral("empty") << QStringLiteral("grid") << QSize(1040, 680);
    }
    void catalog()
    {
        QFETCH(QString, state);
        QFETCH(QString, presentation);
        QFETCH(QSize, size);
        // A list never moves its elements when it grows, so the references held by earlier views
        // stay valid. A vector could move its fixtures at the next emplace_back.
        std::list<CatalogPageFixture> fixtures;
        const QString name = QString::fromLatin1(QTest::currentDataTag());
        VERIFY_NO_PROBLEMS(WindowHarness::renderEveryLook(name, size, [&](const WindowHarness::Look&) {
            CatalogPageFixture& fixture = fixtures.emplace_back();
            // The parsed value is dereferenced without a check, so the presentation column may
            // hold only raw values that CatalogPresentation knows.
            fixture.settings().setCatalogPresentation(*RawValues::parse<CatalogPresentation>(presentation));
            if (state == u"error") {
                // The load counts as finished but nothing is seeded, so the error stands over an
                // empty catalogue. The other states start from the full gallery.
                fixture.model().setHasCompletedCatalogLoad(true);
                fixture.model().setDeviceLoadError(QStringLiteral("The Internet connection appears to be offline."));
            } else {
                seedGallery(fixture);
            }
            if (state == u"stale")
                fixture.model().setCatalogLoadWarning(
                    QStringLiteral("The release history of 3 devices could not be loaded."));
            if (state == u"empty") {
                CatalogFilters filters;
                // The seeded versions belong to trains 17 and 18 only, so train 3 leaves none of
                // the thirty devices.
                filters.train = 3;
                fixture.model().setCatalogFilters(filters);
            }
            return new CatalogWorkspace(fixture.inputs());
        }));
    }

    void versionPicker()
    {
        // Kept outside the callback for the same reason as in catalog().
        std::list<CatalogPageFixture> fixtures;
        VERIFY_NO_PROBLEMS(WindowHarness::renderEveryLook(
            QStringLiteral("version-picker"), QSize(CatalogVersionPicker::pickerWidth, 480),
            [&](const WindowHarness::Look&) {
                CatalogPageFixture& fixture = fixtures.emplace_back();
                fixture.settings().setShowBetaFirmware(true);
                // The four builds cover a version of three parts, signed and unsigned rows and, in
                // the last one, an unknown size. The prefix marks the entry as coming from the
                // bulk source rather than a full history.
                fixture.seed({QStringLiteral("iPhone16,2|iPhone 15 Pro Max|bulk:18.2/s;18.1.1/s;18.1/u;17.6/u/-")});
                return new CatalogVersionPicker(fixture.model().devices().first(), fixture.model(), fixture.settings(),
                                                {});
            }));
    }
};

VELTRANE_TEST_MAIN(CatalogGalleryTest)
#include "tst_cataloggallery.moc"

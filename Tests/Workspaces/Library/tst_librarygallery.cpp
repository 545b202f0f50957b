/*
 * Renders the library page in seven states at two window sizes and lets the harness report
 * problems for each look. The populated states are fed by one seeding function, whose made-up
 * records have gaps (no name, no identifier, no date text) that exercise the fallbacks; the empty,
 * scanning and no-access states skip it. Settings and model are filled before the page is built,
 * and the page is built anew in the callback that the harness runs for a look.
 */
#include "../WorkspacesFixture.h"

#include "Downloads/FirmwareFileOperations.h"
#include "Library/LiveFirmwareFileVerifier.h"
#include "Library/LocalFirmwareScanner.h"
#include "Settings/AppSettings.h"
#include "Shell/Kit/WorkspacePageViews.h"
#include "Support/Async/ManualScheduler.h"
#include "Support/TestProgram/TestMain.h"
#include "Support/Window/WindowHarness.h"
#include "Workspaces/Library/FirmwareLibraryWorkspace.h"
#include "Workspaces/Library/LibraryStoragePanel.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimeZone>

namespace {

// Two hundred files of twelve devices, a few unsigned, two devices with updates.
void seedGalleryLibrary(WorkspacesFixture& fixture)
{
    // A null pointer means that the record lacks that fact altogether, which is different from an
    // empty text.
    struct Device
    {
        const char* identifier;
        const char* name;
    };
    // iPhone12,8 has an identifier but no name, and the last entry has neither and becomes a
    // UniversalMac file. The length must stay 12, because the loop below picks entries with i %
    // 12.
    static const Device devices[] = {
        {"iPhone16,2", "iPhone 15 Pro Max"},      {"iPhone15,2", "iPhone 14 Pro"},
        {"iPad16,5", "iPad Pro 13-inch (M4)"},    {"iPad14,1", "iPad mini (6th generation)"},
        {"Mac15,3", "MacBook Pro (14-inch, M3)"}, {"AppleTV14,1", "Apple TV 4K (3rd generation)"},
        {"AudioAccessory5,1", "HomePod mini"},    {"iPhone14,7", "iPhone 14"},
        {"iPad14,8", "iPad Air 11-inch (M2)"},    {"iPhone12,8", nullptr},
        {"Watch7,1", "Apple Watch Series 9"},     {nullptr, nullptr}};
    QList<LocalFirmwareRecord> records;
    QList<IPSWDevice> catalog;
    // Ten of the twelve entries reach the catalog. The two that are skipped stand after the first
    // three, so catalog.at(0) and catalog.at(2) below are still iPhone16,2 and iPad16,5.
    for (const Device& device : devices) {
        if (device.identifier && device.name) {
            IPSWDevice made;
            made.identifier = QString::fromLatin1(device.identifier);
            made.name = QString::fromUtf8(device.name);
            catalog << made;
        }
    }
    qint64 total = 0;
    for (int i = 0; i < 200; ++i) {
        const Device& device = devices[i % 12];
        LocalFirmwareRecord record;
        const QString identifier = device.identifier ? QString::fromLatin1(device.identifier) : QString();
        // The running number in the build keeps the names, and the ids made from them, unique: i =
        // 1 gives iPhone15,2_17.1_21E201_Restore.ipsw and i = 11 gives
        // UniversalMac_14.1_23E11_Restore.ipsw.
        record.fileName = device.identifier
            ? QStringLiteral("%1_17.%2_21E%3_Restore.ipsw").arg(identifier).arg(i % 6).arg(200 + i)
            : QStringLiteral("UniversalMac_14.%1_23E%2_Restore.ipsw").arg(i % 5).arg(i);
        record.id = QStringLiteral("/home/user/Firmware/") + record.fileName;
        record.location = QUrl::fromLocalFile(record.id);
        if (device.identifier)
            record.deviceIdentifier = identifier;
        if (device.name)
            record.deviceName = QString::fromUtf8(device.name);
        // Sizes climb from 5 GB to 12.363 GB, about 1.74 TB in all, so the 800 GB budget set at
        // the end is exceeded.
        record.fileSize = 5'000'000'000 + qint64(i) * 37'000'000;
        total += record.fileSize;
        record.sizeText = QStringLiteral("%1 GB").arg(double(record.fileSize) / 1e9, 0, 'f', 2);
        // Days stop at 28, so each month yields a valid date, and UTC keeps the result independent
        // of the machine's time zone.
        const QDateTime when(QDate(2026, 1 + i % 12, 1 + i % 28), QTime(10, 15), QTimeZone::utc());
        record.modifiedAt = Date::fromDateTime(when);
        // Every seventh record keeps its date but has no date text, so that the layout without one
        // is rendered too.
        if (i % 7 != 3)
            record.modifiedText = LocalFirmwareScanner::modifiedText(*record.modifiedAt); // in the look's language
        records << record;
    }
    fixture.model().setDevices(catalog);
    fixture.model().setDownloadedFirmware(records);
    fixture.model().setLibraryTotalBytes(total);
    QList<UnsignedLocalFirmware> unsignedFiles;
    // All three indices leave 1 when divided by 12, so they are iPhone15,2 files, and also 1 when
    // divided by 6, which makes their version 17.1 as set below. Changing an index means checking
    // both again.
    for (int i : {1, 13, 25}) {
        UnsignedLocalFirmware entry;
        entry.id = records.at(i).fileName;
        entry.fileName = records.at(i).fileName;
        entry.deviceName = records.at(i).deviceName.value_or(QStringLiteral("iPhone 14 Pro"));
        entry.deviceIdentifier = records.at(i).deviceIdentifier.value_or(QStringLiteral("iPhone15,2"));
        entry.osLabel = QStringLiteral("iOS");
        entry.version = QStringLiteral("17.1");
        entry.buildID = QStringLiteral("21E%1").arg(200 + i);
        unsignedFiles << entry;
    }
    fixture.model().setUnsignedLocalFirmware(unsignedFiles);
    FirmwareUpdateAvailability update;
    update.device = catalog.at(0);
    update.localVersion = QStringLiteral("17.0");
    update.latestVersion = QStringLiteral("17.4");
    // Copied from the first update, so the two differ in their device alone.
    FirmwareUpdateAvailability second = update;
    second.device = catalog.at(2);
    fixture.model().setFirmwareUpdatesAvailable({update, second});
    fixture.settings().setLibraryBudgetBytes(800'000'000'000);
}

} // namespace

// The library page in every look at the window's smallest and a large size.
class LibraryGalleryTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void library_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("state");
        for (const QSize size : {QSize(1040, 680), QSize(1440, 900)}) {
            for (const char* state : {"grid", "list", "device", "storage", "empty", "scanning", "noaccess"}) {
                // Size and state together make the row name unique, for example "1040x680 grid".
                const QString row = QStringLiteral("%1x%2 %3").arg(size.width()).arg(size.height()).arg(state);
                QTest::newRow(qPrintable(row)) << size << state;
            }
        }
    }
    void library()
    {
        QFETCH(QSize, size);
        QFETCH(QString, state);
        WorkspacesFixture fixture;
        // These two states come from model flags over an empty library; "empty" needs no flag at
        // all.
        if (state == u"scanning")
            fixture.model().setIsScanningLibrary(true);
        else if (state == u"noaccess")
            fixture.model().setLibraryAccessDenied(true);
        fixture.settings().setLibraryPresentation(state == u"list" ? CatalogPresentation::list
                                                                   : CatalogPresentation::grid);
        fixture.settings().setLibraryGrouping(state == u"device" ? LibraryGrouping::byDevice : LibraryGrouping::flat);
        // Nothing here advances this clock, so work that waits on it stays pending and cannot
        // change the picture during a render.
        auto scheduler = std::make_shared<Async::ManualScheduler>();
        const QString name = QStringLiteral("library-%1-%2x%3").arg(state).arg(size.width()).arg(size.height());
        VERIFY_NO_PROBLEMS(WindowHarness::renderEveryLook(name, size, [&](const WindowHarness::Look&) {
            // Seeded inside the callback because the date texts are formatted while the look's
            // language is active. Seeding again replaces the lists in the model.
            if (state != u"empty" && state != u"scanning" && state != u"noaccess")
                seedGalleryLibrary(fixture);
            FirmwareLibraryWorkspace::Inputs inputs(fixture.model(), fixture.settings(), fixture.operations);
            inputs.verifier = std::make_shared<LiveFirmwareFileVerifier>(FirmwareFileOperations::live());
            inputs.scheduler = scheduler;
            auto* page = new FirmwareLibraryWorkspace(inputs);
            if (state == u"storage") {
                static_cast<LibraryStoragePanel*>(page->storagePanel())->setExpanded(true);
                // The panel follows the files: the page is scrolled to its end to show it.
                QScrollBar* bar = page->page()->scrollArea()->verticalScrollBar();
                // The scroll range is not known until the page is laid out, so each change of
                // range moves the bar to the new end. With the page as context the connection ends
                // with it.
                QObject::connect(bar, &QScrollBar::rangeChanged, page, [bar](int, int end) { bar->setValue(end); });
            }
            return page;
        }));
    }
};

// The moc output is included after the class because the Q_OBJECT class lives in this source file.
VELTRANE_TEST_MAIN(LibraryGalleryTest)
#include "tst_librarygallery.moc"

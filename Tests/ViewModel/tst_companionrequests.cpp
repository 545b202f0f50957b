// What the application model does with the companion application: a firmware request link
// brings the device up in the catalogue, and the library index is written by default.

#include "ViewModelHarness.h"

#include "Devices/CompanionLibraryIndex.h"
#include "Support/TestProgram/TestMain.h"
#include "ViewModel/LiveCompanionIndexExporter.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

// Sets a device type, two facets and a search text, so that a test can tell filters that were
// cleared from filters that were empty all along.
void dirtyTheCatalogueFilters(IPSWViewModel& model)
{
    model.setActiveDeviceTypeFilter(QStringLiteral("iPhone"));
    CatalogFilters filters;
    filters.signing = CatalogSigningFacet::isSigned;
    filters.train = 17;
    model.setCatalogFilters(filters);
    model.setSearchText(QStringLiteral("iPad"));
}

} // namespace

// Each test builds its own harness and model, so requests and filters do not carry over from one
// test to the next.
class CompanionRequestsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void requestBringsTheDeviceUpInTheCatalogue()
    {
        ViewModelHarness harness;
        IPSWViewModel& model = harness.make(std::make_shared<ScriptedStateStore>());
        model.setDevices({testDevice(QStringLiteral("iPhone15,2"), QStringLiteral("iPhone 14")),
                          testDevice(QStringLiteral("Mac14,7"), QStringLiteral("MacBook Pro (13-inch, M2, 2022)"))});
        // Done before the signal is connected, so that the recorded changes begin with those of
        // the request.
        dirtyTheCatalogueFilters(model);
        QList<PublishedProperty> changes;
        connect(&model, &IPSWViewModel::publishedValueChanged, &model,
                [&](PublishedProperty property) { changes.append(property); });

        // The "from" parameter turns up as true in the second field of the request. The later link
        // without it gives false.
        QVERIFY(model.openCompanionRequest(QUrl(QStringLiteral("veltrane://firmware?model=Mac14,7&from=tidewell"))));
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(model.companionRequest(), (CompanionFirmwareRequest{QStringLiteral("Mac14,7"), true}));
        // The request itself is the first property announced, ahead of the search text and filters
        // that change with it.
        QCOMPARE(changes.first(), PublishedProperty::companionRequest);
        QCOMPARE(model.searchText(), QStringLiteral("Mac14,7"));
        QCOMPARE(model.activeDeviceTypeFilter(), std::nullopt);
        QCOMPARE(model.catalogFilters(), CatalogFilters());
        // The search text and filters above can be read at once, while the filtered list is read
        // after the harness has moved on by a second.
        harness.advance(1s);
        QCOMPARE(model.filteredDevices().size(), 1);
        QCOMPARE(model.filteredDevices().first().identifier, QStringLiteral("Mac14,7"));

        // A newer request replaces it.
        QVERIFY(model.openCompanionRequest(QUrl(QStringLiteral("veltrane://firmware?model=iMac21,1"))));
        // No device in the model has this identifier. The request is accepted all the same and
        // fills in the search.
        QCOMPARE(model.companionRequest(), (CompanionFirmwareRequest{QStringLiteral("iMac21,1"), false}));
        QCOMPARE(model.searchText(), QStringLiteral("iMac21,1"));
    }

    void refusedLinkChangesNothing()
    {
        ViewModelHarness harness;
        IPSWViewModel& model = harness.make(std::make_shared<ScriptedStateStore>());
        // An accepted request comes first, so that the refused ones have something they could
        // wrongly replace.
        QVERIFY(model.openCompanionRequest(QUrl(QStringLiteral("veltrane://firmware?model=Mac14,7"))));
        dirtyTheCatalogueFilters(model);
        int changes = 0;
        // Connected after the setup, so the counter sees nothing but what the two refused links
        // cause.
        connect(&model, &IPSWViewModel::objectWillChange, &model, [&] { ++changes; });

        // This identifier has a full stop where the comma belongs. The next link has a well-formed
        // identifier but the wrong host, so each is refused for one reason.
        QVERIFY(!model.openCompanionRequest(QUrl(QStringLiteral("veltrane://firmware?model=Mac14.7"))));
        QVERIFY(!model.openCompanionRequest(QUrl(QStringLiteral("veltrane://catalog?model=Mac14,7"))));
        QCOMPARE(changes, 0);
        QCOMPARE(model.companionRequest()->identifier, QStringLiteral("Mac14,7"));
        QCOMPARE(model.searchText(), QStringLiteral("iPad"));
        QCOMPARE(model.activeDeviceTypeFilter(), QStringLiteral("iPhone"));
    }

    // Dismissing clears the search when it still equals the requested identifier exactly. A
    // shortened text or one in another letter case counts as the user's own and stays.
    void dismissClearsTheSearchItFilledIn_data()
    {
        QTest::addColumn<QString>("searchBefore");
        QTest::addColumn<QString>("searchAfter");
        QTest::newRow("still the identifier") << QStringLiteral("Mac14,7") << QString();
        QTest::newRow("changed by the user") << QStringLiteral("Mac14") << QStringLiteral("Mac14");
        QTest::newRow("other letter case") << QStringLiteral("mac14,7") << QStringLiteral("mac14,7");
    }

    void dismissClearsTheSearchItFilledIn()
    {
        QFETCH(QString, searchBefore);
        QFETCH(QString, searchAfter);
        ViewModelHarness harness;
        IPSWViewModel& model = harness.make(std::make_shared<ScriptedStateStore>());
        QVERIFY(model.openCompanionRequest(QUrl(QStringLiteral("veltrane://firmware?model=Mac14,7"))));
        // The request has already put "Mac14,7" into the search, so the first row sets the same
        // text again and the other two overwrite it.
        model.setSearchText(searchBefore);
        model.dismissCompanionRequest();
        QCOMPARE(model.companionRequest(), std::nullopt);
        QCOMPARE(model.searchText(), searchAfter);
    }

    void dismissWithoutARequestDoesNothing()
    {
        ViewModelHarness harness;
        IPSWViewModel& model = harness.make(std::make_shared<ScriptedStateStore>());
        // Set before connecting, so that this change is not counted against the dismissal.
        model.setSearchText(QString());
        int changes = 0;
        connect(&model, &IPSWViewModel::objectWillChange, &model, [&] { ++changes; });
        model.dismissCompanionRequest();
        QCOMPARE(changes, 0);
    }

    // With the live writer the model writes the real index once the catalogue has loaded.
    void theLiveIndexIsWrittenAfterTheCatalogue()
    {
        // Declared before the harness and therefore destroyed after it, so the folder outlives the
        // model that writes into it.
        QTemporaryDir folder;
        // The test does not create the "Companion" subfolder. The file can be opened later only if
        // the writer has made that folder.
        const QString path = folder.filePath(QStringLiteral("Companion/mac-firmware.json"));
        ViewModelHarness harness;
        // Has to be set before make(), which builds the model from these dependencies.
        harness.configure = [&](IPSWViewModel::Dependencies& dependencies) {
            dependencies.presentation = nullptr; // the model's own outputs
            dependencies.companionIndexPath = path;
            dependencies.libraryOutputs.companionIndex = std::make_shared<LiveCompanionIndexExporter>();
            dependencies.libraryOutputs.appVersion = [] { return QStringLiteral("3.1"); };
        };
        IPSWViewModel& model = harness.make(std::make_shared<ScriptedStateStore>());
        // No such file exists on disk. The index entry is made from the record, which is where the
        // size of 42 comes from.
        LocalFirmwareRecord file;
        file.fileName = QStringLiteral("UniversalMac_15.1_24B83_Restore.ipsw");
        file.location = QUrl::fromLocalFile(QStringLiteral("/library/") + file.fileName);
        file.fileSize = 42;
        model.setDownloadedFirmware({file});
        harness.advance(1s);
        // Waits for writes under way, so that the missing file below means none was asked for and
        // not that one was still pending.
        CompanionLibraryIndex::waitForPendingWrites();
        QVERIFY(!QFile::exists(path)); // no completed catalogue load yet

        model.setHasCompletedCatalogLoad(true);
        // The same list is set again once the flag is on, which gives the model a library change
        // to export after the completed load.
        model.setDownloadedFirmware({file});
        harness.advance(1s);
        CompanionLibraryIndex::waitForPendingWrites();
        QFile written(path);
        QVERIFY(written.open(QIODevice::ReadOnly));
        const CompanionLibraryIndex index = CompanionLibraryIndex::decoded(written.readAll());
        QCOMPARE(index.appVersion, QStringLiteral("3.1"));
        QCOMPARE(index.firmware.size(), 1);
        // The index holds a plain path, while the record holds a file URL.
        QCOMPARE(index.firmware[0].path, QStringLiteral("/library/UniversalMac_15.1_24B83_Restore.ipsw"));
        QCOMPARE(index.firmware[0].sizeBytes, 42);
    }
};

VELTRANE_GUILESS_TEST_MAIN(CompanionRequestsTest)
#include "tst_companionrequests.moc"

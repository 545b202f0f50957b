/*
 * Builds a ContentView over the fixture's model, settings, gate and notifications, then checks
 * what the window shows or stores after a change. A test prepares the fixture, asks it for the
 * window, acts through a widget, a setter or the model, and reads the window's accessors. Tests
 * that ask isVisible() or need real geometry show the window first with showAt; the others work on
 * a window that was never shown. Texts are compared as localisation keys, because initTestCase
 * turns on key echo for the whole run. A slot ending in _data supplies the rows for the slot of
 * the same name.
 */
#include "MainWindowFixture.h"

#include "Devices/ConnectedDeviceMode.h"
#include "Shell/Kit/SearchField.h"
#include "Shell/Kit/TransferStatusStrip.h"
#include "Shell/Kit/UiContext.h"
#include "Shell/Kit/WorkspaceLoadShield.h"
#include "Shell/Kit/WorkspacePageViews.h"
#include "Shell/SidebarView.h"
#include "Support/L10n/L10n.h"
#include "Support/TestProgram/TestMain.h"
#include "Support/Window/WindowHarness.h"
#include "Workspaces/Catalog/CatalogLoadingOverlay.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace {

// Shows the window at `size` and lets it lay out.
void showAt(ContentView& window, QSize size)
{
    window.resize(size);
    window.show();
    // A failed QVERIFY returns from this helper alone, so the calling test goes on with the
    // failure already recorded.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Exposure alone does not mean that layout is finished; events still queued by the show are
    // handled here, so sizes and item rectangles are settled when the caller reads them.
    QCoreApplication::processEvents();
}

// Titles come out in row order, so comparing the list checks the order of the workspaces as well
// as their names.
QStringList sidebarTitles(const SidebarView& sidebar)
{
    QStringList titles;
    for (int row = 0; row < sidebar.model()->rowCount(); ++row)
        titles << sidebar.model()->index(row).data().toString();
    return titles;
}

// The match is exact and, under key echo, `text` is the localisation key. The result is nullptr
// when no button fits, and callers click it without a check, so a renamed key must be changed in
// the tests too.
QAbstractButton* buttonNamed(QMessageBox* box, const QString& text)
{
    for (QAbstractButton* button : box->buttons())
        if (button->text() == text)
            return button;
    return nullptr;
}

} // namespace

class ContentViewTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // With echo on, a text is its key, followed by its arguments where it has some, as in
        // "destination.drop.message Firmware". Expected strings therefore do not depend on the
        // language of the machine.
        L10n::setKeyEchoMode(true);
        // Fusion draws the same way on each platform, which keeps the native style out of sizes
        // and click positions.
        QApplication::setStyle(QStringLiteral("Fusion"));
    }

    void sidebarListsTheSevenWorkspaces()
    {
        MainWindowFixture fixture({{QStringLiteral("showSidebarMetrics"), false}});
        std::unique_ptr<ContentView> window(fixture.makeWindow());
        const SidebarView& sidebar = *window->sidebar();
        QCOMPARE(sidebarTitles(sidebar),
                 (QStringList{"workspace.overview", "workspace.catalog", "workspace.plans", "workspace.devices",
                              "workspace.transfers", "workspace.library", "workspace.activity"}));

        // Metrics off: no badge, yet the spoken text keeps the count.
        fixture.seedDevices(3);
        // Three devices are seeded and three identifiers selected, so the catalogue row has the
        // count 3 to speak and, later, to show as its badge.
        fixture.model().setSelectedDeviceIDs({"iPhone10,1", "iPad10,2", "Mac10,3"});
        const QModelIndex catalog = sidebar.model()->indexOf(WorkspaceSection::catalog);
        QCOMPARE(catalog.data(SidebarModel::BadgeRole).toInt(), 0);
        QCOMPARE(catalog.data(Qt::AccessibleTextRole).toString(), QStringLiteral("workspace.catalog, 3"));
        // The setting changes while the window exists, and the index taken earlier is read again:
        // the model has to update the row in place. The spoken text had the count all along; here
        // the badge role goes from 0 to 3.
        fixture.settings().setShowSidebarMetrics(true);
        QCOMPARE(catalog.data(SidebarModel::BadgeRole).toInt(), 3);
        // A row without a count speaks its bare title, with no comma and no number after it.
        QCOMPARE(sidebar.model()->indexOf(WorkspaceSection::plans).data(Qt::AccessibleTextRole).toString(),
                 QStringLiteral("workspace.plans"));
    }

    void sidebarSelectionNeverEmpties()
    {
        MainWindowFixture fixture;
        std::unique_ptr<ContentView> window(fixture.makeWindow());
        showAt(*window, QSize(1280, 820));
        SidebarListView* list = window->sidebar()->list();
        // Row 5 is the library, counting from 0 in the order checked above: overview 0, catalog 1,
        // plans 2, devices 3, transfers 4, library 5. The rectangle is valid because showAt has
        // laid out the list.
        const QRect library = list->visualRect(list->model()->index(5, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, library.center());
        QCOMPARE(window->selectedWorkspace(), WorkspaceSection::library);
        // Below the last row, and a deselecting click on the selected row.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(20, list->viewport()->height() - 4));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, library.center());
        // This call goes straight to the selection model and passes no mouse handler, so a guard
        // against an empty selection has to cover changes made in code as well as clicks.
        list->selectionModel()->clearSelection();
        QCOMPARE(window->selectedWorkspace(), WorkspaceSection::library);
        // The selected workspace and the highlighted row are checked apart: the window could still
        // report the library while the list had lost its highlight.
        QCOMPARE(list->selectionModel()->selectedIndexes().size(), 1);
        QCOMPARE(list->selectionModel()->selectedIndexes().constFirst().row(), 5);
    }

    void sidebarFooterFollowsTheCatalogue()
    {
        MainWindowFixture fixture;
        std::unique_ptr<ContentView> window(fixture.makeWindow());
        SidebarView& sidebar = *window->sidebar();
        QCOMPARE(sidebar.statusLabel()->text(), QStringLiteral("premium.sidebar.online"));
        QVERIFY(!sidebar.showsWarningSymbol());
        // The warning arrives after the window was built, so the label and the symbol must follow
        // the model's change and not just its state at construction.
        fixture.model().setCatalogLoadWarning(QStringLiteral("slow"));
        QCOMPARE(sidebar.statusLabel()->text(), QStringLiteral("premium.sidebar.attention"));
        QVERIFY(sidebar.showsWarningSymbol());

        // The settings button does nothing while the gate is set.
        fixture.gate.setLoading(true);
        // click() on a disabled button does nothing, so the counter stays at 0 whether the gate
        // disables the button or its handler turns the click away. The second click shows that
        // clearing the gate restores the button.
        sidebar.settingsButton()->click();
        QCOMPARE(fixture.settingsOpened, 0);
        fixture.gate.setLoading(false);
        sidebar.settingsButton()->click();
        QCOMPARE(fixture.settingsOpened, 1);
    }

    // The rows sit one pixel on either side of two limits. At 1079 wide the sidebar is hidden and
    // at 1080 it is shown; at 699 high the window is compact and at 700 it is not. The other
    // dimension stays clear of its own limit, so a row tests one rule at a time.
    void windowAdaptsToItsSize_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("sidebarShown");
        QTest::addColumn<bool>("compact");
        QTest::newRow("1079 wide") << QSize(1079, 800) << false << false;
        QTest::newRow("1080 wide") << QSize(1080, 800) << true << false;
        QTest::newRow("699 high") << QSize(1280, 699) << true << true;
        QTest::newRow("700 high") << QSize(1280, 700) << true << false;
    }

    void windowAdaptsToItsSize()
    {
        QFETCH(QSize, size);
        QFETCH(bool, sidebarShown);
        QFETCH(bool, compact);
        MainWindowFixture fixture;
        std::unique_ptr<ContentView> window(fixture.makeWindow());
        // Starting at 1280 by 820 puts the window above both limits. The 1079 row thus tests a
        // sidebar that was shown and has to go, while windowChrome covers a window that is created
        // narrow.
        showAt(*window, QSize(1280, 820));
        window->resize(size);
        QCoreApplication::processEvents();
        QCOMPARE(window->isSidebarShown(), sidebarShown);
        QCOMPARE(window->uiContext()->isCompact(), compact);
        // The header is looked up inside the current page, since compactness has to travel from
        // the window through its UiContext to the page's own widgets.
        auto* header = window->page(window->selectedWorkspace())->findChild<WorkspaceHeader*>();
        QVERIFY(header);
        QCOMPARE(header->isCompact(), compact);
        QCOMPARE(header->titleLabel()->font().pointSizeF(), compact ? 22.0 : 28.0);
        // isVisible() is false for anything in a window that is not shown, so this line depends on
        // the earlier showAt.
        QCOMPARE(header->subtitleLabel()->isVisible(), !compact);
        // Widening again shows the sidebar.
        window->resize(1280, 820);
        QCoreApplication::processEvents();
        QVERIFY(window->isSidebarShown());
    }

    void windowChrome()
    {
        MainWindowFixture fixture;
        std::unique_ptr<ContentView> window(fixture.makeWindow());
        // 1050 lies between the minimum width of 1040 and the sidebar limit of 1080: the window
        // may have this size, yet it is too narrow for the sidebar to show by itself.
        window->resize(1050, 800);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // Created narrow: the sidebar starts hidden.
        QVERIFY(!window->isSidebarShown());
        QVERIFY(!window->sidebarToggle()->isChecked());
        // The user may still show it.
        window->sidebarToggle()->trigger();
        QVERIFY(window->isSidebarShown());
        QCOMPARE(window->minimumSize(), QSize(1040, 680));
        QCOMPARE(window->windowTitle(), QStringLiteral("Veltrane"));
    }

    void startupWorkspaceIsTheFirstPage()
    {
        // The setting is in place before the window is built, so the first page comes from the
        // stored value and no later navigation is involved. The sidebar has to agree, hence the
        // check on row 5.
        MainWindowFixture fixture({{QStringLiteral("startupWorkspace"), QStringLiteral("library")}});
        std::unique_ptr<ContentView> window(fixture.makeWindow());
        QCOMPARE(window->selectedWorkspace(), WorkspaceSection::library);
        QCOMPARE(window->sidebar()->list()->currentIndex().row(), 5);
    }

    // The name must match the raw value exactly: "Library" and " library" are refused, with no
    // trimming or change of case. Refused rows expect overview because that is the workspace the
    // window starts on, so the request leaves it where it was.
    void openWorkspaceSection_data()
    {
        QTest::addColumn<QString>("object");
        QTest::addColumn<bool>("loading");
        QTest::addColumn<WorkspaceSection>("expected");
        QTest::newRow("raw value") << "library" << false << WorkspaceSection::library;
        QTest::newRow("capitalised") << "Library" << false << WorkspaceSection::overview;
        QTest::newRow("blank around") << " library" << false << WorkspaceSection::overview;
        QTest::newRow("while loading") << "library" << true << WorkspaceSection::overview;
    }

    void openWorkspaceSection()
    {
        QFETCH(QString, object);
        QFETCH(bool, loading);
        QFETCH(WorkspaceSection, expected);
        MainWindowFixture fixture({{QStringLiteral("startupWorkspace"), QStringLiteral("overview")}});
        std::unique_ptr<ContentView> window(fixture.makeWindow());
        fixture.setLoading(loading);
        // The result is read right after the post, with no event loop in between, so the window
        // has to handle the notification during the call.
        fixture.notifications.post(AppNotifications::openWorkspaceSection, object);
        QCOMPARE(window->selectedWorkspace(), expected);
    }

    void pagesAreKeptAndSearchesRouted()
    {
        MainWindowFixture fixture;
        std::unique_ptr<ContentView> window(fixture.makeWindow());
        showAt(*window, QSize(1280, 820));
        window->setSelectedWorkspace(WorkspaceSection::catalog);
        QVERIFY(window->searchAction()->isVisible());
        QCOMPARE(window->searchField()->placeholderText(), QStringLiteral("premium.search.prompt"));
        window->searchField()->setText(QStringLiteral("iPhone"));
        // A QLineEdit sends textEdited for typing but not for setText, so the signal is sent by
        // hand to stand for the user's input. That is the path by which the text reaches the
        // model.
        Q_EMIT window->searchField()->textEdited(QStringLiteral("iPhone"));
        QCOMPARE(fixture.model().searchText(), QStringLiteral("iPhone"));

        window->setSelectedWorkspace(WorkspaceSection::library);
        QCOMPARE(window->searchField()->placeholderText(), QStringLiteral("premium.library.search"));
        QCOMPARE(window->searchField()->text(), QString());
        // The field's own text is left alone here, so librarySearch can take "17.4" from nothing
        // but the signal's argument.
        Q_EMIT window->searchField()->textEdited(QStringLiteral("17.4"));
        QCOMPARE(window->librarySearch(), QStringLiteral("17.4"));
        QWidget* libraryPage = window->page(WorkspaceSection::library);

        window->setSelectedWorkspace(WorkspaceSection::plans);
        QVERIFY(!window->searchAction()->isVisible());
        // The counts are taken once the catalogue, library and plans pages have all been opened.
        // Going back to the first two must then reuse their pages: a page built again would change
        // the widget count or the library page's address.
        const int pages = window->pageCount();
        const int widgets = int(window->findChildren<QWidget*>().size());

        // Back on the library: its search starts empty, the page is the same one.
        window->setSelectedWorkspace(WorkspaceSection::library);
        QCOMPARE(window->librarySearch(), QString());
        QCOMPARE(window->searchField()->text(), QString());
        QCOMPARE(window->page(WorkspaceSection::library), libraryPage);
        window->setSelectedWorkspace(WorkspaceSection::catalog);
        // The two searches live in different places. The catalogue's text is held by the model and
        // returns to the field, while the library's is held by the window and is cleared on
        // leaving.
        QCOMPARE(window->searchField()->text(), QStringLiteral("iPhone"));
        QCOMPARE(window->pageCount(), pages);
        QCOMPARE(int(window->findChildren<QWidget*>().size()), widgets);
    }

    void inspectorFollowsTheCatalogue()
    {
        MainWindowFixture fixture;
        std::unique_ptr<ContentView> window(fixture.makeWindow());
        window->setSelectedWorkspace(WorkspaceSection::catalog);
        QVERIFY(window->isInspectorAvailable());
        // The inspector's state has two parts, whether it is presented now and whether it should
        // come back. The steps below change one part at a time, in an order where each builds on
        // the state left by the step before, so they cannot be moved freely.
        window->toggleInspector();
        QVERIFY(window->isInspectorPresented());

        // Leaving the catalogue puts it away; returning brings it back.
        window->setSelectedWorkspace(WorkspaceSection::library);
        QVERIFY(!window->isInspectorPresented());
        // Off the catalogue the toggle must do nothing at all. It may not open the inspector, and
        // it may not disturb the remembered state either, which the return to the catalogue then
        // proves.
        window->toggleInspector();
        QVERIFY(!window->isInspectorPresented());
        window->setSelectedWorkspace(WorkspaceSection::catalog);
        QVERIFY(window->isInspectorPresented());

        // A load hides it and gives it back when it ends on the catalogue.
        fixture.setLoading(true);
        QVERIFY(!window->isInspectorPresented());
        QVERIFY(!window->isInspectorAvailable());
        fixture.setLoading(false);
        QVERIFY(window->isInspectorPresented());

        // Ending on another page keeps it closed there.
        fixture.setLoading(true);
        window->setSelectedWorkspace(WorkspaceSection::plans);
        fixture.setLoading(false);
        QVERIFY(!window->isInspectorPresented());

        // Closed on leaving stays closed on return.
        window->setSelectedWorkspace(WorkspaceSection::catalog);
        // Closing it explicitly also drops the remembered state, unlike leaving the page, which
        // only puts the inspector away for a while.
        window->setInspectorPresented(false);
        window->setSelectedWorkspace(WorkspaceSection::overview);
        window->setSelectedWorkspace(WorkspaceSection::catalog);
        QVERIFY(!window->isInspectorPresented());
    }

    void loadingLocksTheWindow()
    {
        MainWindowFixture fixture;
        // Confirmation must be on, or requestCancelAll would cancel at once and leave no dialog
        // for the load to close.
        fixture.settings().setConfirmDestructiveActions(true);
        fixture.seedDevices(4);
        fixture.seedTransfers(1);
        std::unique_ptr<ContentView> window(fixture.makeWindow());
        showAt(*window, QSize(1280, 820));
        QTemporaryDir folder;
        QVERIFY(window->handleFolderDrop({QUrl::fromLocalFile(folder.path())}));
        window->requestCancelAll();
        fixture.model().queueInstallRequest(MainWindowFixture::installRequest(QStringLiteral("iPhone 15")));
        // All three dialogs are open together before the load starts, so one change of state has
        // to close them all.
        QVERIFY(window->destinationDialog());
        QVERIFY(window->cancelAllDialog());
        QVERIFY(window->installDialog());

        fixture.setLoading(true);
        QCoreApplication::processEvents();
        QVERIFY(!window->destinationDialog());
        QVERIFY(!window->cancelAllDialog());
        QVERIFY(!window->installDialog());
        QVERIFY(!window->droppedDownloadDirectory());
        QVERIFY(!window->showsCancelAllConfirmation());
        // The install request stays in the model while its dialog goes, and that is what lets the
        // dialog come back after the load. The dropped folder and the cancel-all question are
        // forgotten instead.
        QVERIFY(fixture.model().pendingInstall());
        QVERIFY(window->loadingOverlay()->isVisible());
        QVERIFY(!window->refreshAction()->isEnabled());
        // Tab reaches nothing beneath the overlay.
        for (QWidget* reached : WindowHarness::tabChain(window.get()))
            QVERIFY2(!window->splitter()->isAncestorOf(reached), qPrintable(reached->metaObject()->className()));
        // A drop while loading is refused and leaves nothing behind.
        QVERIFY(!window->handleFolderDrop({QUrl::fromLocalFile(folder.path())}));
        QVERIFY(!window->droppedDownloadDirectory());
        // A refusal during a load is not a rejected drop: no name is recorded.
        QVERIFY(!window->rejectedDrop());

        fixture.setLoading(false);
        QVERIFY(window->installDialog());
        QVERIFY(window->splitter()->isEnabled());
        QVERIFY(!window->loadingOverlay()->isVisible());
    }

    void firstLoad()
    {
        MainWindowFixture fixture;
        fixture.seedDevices(2);
        // The argument makes the window hold back its first load until setHoldsInitialLoad(false).
        std::unique_ptr<ContentView> window(fixture.makeWindow(true));
        showAt(*window, QSize(1280, 820));
        // The wait runs the event loop for 20 ms, so a load that ignored the hold would have had
        // time to start. After the release the count is polled, since the load finishes
        // asynchronously.
        QTest::qWait(20);
        QCOMPARE(fixture.initialLoadsFinished, 0);
        window->setHoldsInitialLoad(false);
        QTRY_COMPARE(fixture.initialLoadsFinished, 1);
    }

    void bottomStrips()
    {
        MainWindowFixture fixture;
        fixture.seedDevices(4);
        // Transfers exist before the window does, so the strip has to be there from the start
        // without waiting for a change in the model.
        fixture.seedTransfers(2);
        std::unique_ptr<ContentView> window(fixture.makeWindow());
        showAt(*window, QSize(1280, 820));
        QVERIFY(window->showsTransferStrip());
        QVERIFY(window->transferStrip()->isVisible());
        window->setSelectedWorkspace(WorkspaceSection::transfers);
        QVERIFY(!window->showsTransferStrip());
        // The area around the strip is hidden too, not just the strip inside it.
        QVERIFY(!window->stripArea()->isVisible());
        // The strip's summary opens the transfers page.
        window->setSelectedWorkspace(WorkspaceSection::library);
        window->transferStrip()->summaryButton()->click();
        QCOMPARE(window->selectedWorkspace(), WorkspaceSection::transfers);
    }

    // The mode travels as an int column and is cast back in the test. Data slots run after
    // initTestCase, so the dfu row's expected text is already produced under key echo, like the
    // text it is compared with.
    void arrivalDetail_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QString>("osVersion");
        QTest::addColumn<QString>("expected");
        QTest::newRow("dfu: its own detail only") << int(ConnectedDeviceMode::dfu) << "iPhone15,2" << "17.4"
                                                  << ConnectedDeviceModes::detail(ConnectedDeviceMode::dfu);
        QTest::newRow("nothing known") << int(ConnectedDeviceMode::normal) << "" << "" << "devices.arrival.ready";
        QTest::newRow("identifier and version")
            << int(ConnectedDeviceMode::normal) << "iPhone15,2" << "17.4"
            << QStringLiteral("iPhone15,2 \u00B7 17.4 \u00B7 devices.arrival.ready");
    }

    void arrivalDetail()
    {
        QFETCH(int, mode);
        QFETCH(QString, identifier);
        QFETCH(QString, osVersion);
        QFETCH(QString, expected);
        MainWindowFixture fixture;
        std::unique_ptr<ContentView> window(fixture.makeWindow());
        ConnectedDeviceSession session;
        session.mode = ConnectedDeviceMode(mode);
        // An empty column leaves the session's field unset, which is the "nothing known" case.
        // With both set, the parts are joined by a middle dot: identifier, version, then the ready
        // text.
        if (!identifier.isEmpty())
            session.identifier = identifier;
        if (!osVersion.isEmpty())
            session.osVersion = osVersion;
        QCOMPARE(window->arrivalDetail(session), expected);
    }

    // The first folder among the items is proposed wherever it stands in the list. Without a
    // folder the drop is rejected under the file name of its first item, so a.ipsw is named and
    // b.txt is not, and gone/missing.ipsw is reported as missing.ipsw.
    void folderDrops_data()
    {
        QTest::addColumn<QStringList>("items"); // "dir:<name>" or "file:<name>", relative
        QTest::addColumn<QString>("proposed");  // relative folder, or empty
        QTest::addColumn<QString>("rejected");
        QTest::newRow("text then folder") << QStringList{"file:notes.txt", "dir:Firmware"} << "Firmware" << "";
        QTest::newRow("folder then file") << QStringList{"dir:Firmware", "file:notes.txt"} << "Firmware" << "";
        QTest::newRow("through a parent step") << QStringList{"dir:Firmware/../Firmware/./"} << "Firmware" << "";
        QTest::newRow("two files") << QStringList{"file:a.ipsw", "file:b.txt"} << "" << "a.ipsw";
        QTest::newRow("missing") << QStringList{"file:gone/missing.ipsw"} << "" << "missing.ipsw";
    }

    void folderDrops()
    {
        QFETCH(QStringList, items);
        QFETCH(QString, proposed);
        QFETCH(QString, rejected);
        QTemporaryDir root;
        QVERIFY(QDir(root.path()).mkpath(QStringLiteral("Firmware")));
        // Opening for writing creates an empty file, closed again when `file` goes out of scope.
        // "gone" is never created, so the "missing" row points at a path that does not exist.
        for (const char* name : {"notes.txt", "a.ipsw", "b.txt"}) {
            QFile file(root.filePath(QString::fromLatin1(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QList<QUrl> urls;
        // section(':', 1) keeps what follows the first colon, so "dir:Firmware" becomes
        // <root>/Firmware. The prefix is for the reader; what lies on disk decides whether an item
        // counts as a folder.
        for (const QString& item : items)
            urls << QUrl::fromLocalFile(root.path() + QLatin1Char('/') + item.section(QLatin1Char(':'), 1));
        MainWindowFixture fixture;
        std::unique_ptr<ContentView> window(fixture.makeWindow());
        QCOMPARE(window->handleFolderDrop(urls), !proposed.isEmpty());
        if (!proposed.isEmpty()) {
            // The stored path is the normalised one: Firmware/../Firmware/./ must come back as
            // <root>/Firmware.
            QCOMPARE(window->droppedDownloadDirectory()->toLocalFile(), root.filePath(proposed));
            QVERIFY(window->destinationDialog());
            QCOMPARE(window->destinationDialog()->informativeText(),
                     QStringLiteral("destination.drop.message Firmware"));
        } else {
            QCOMPARE(*window->rejectedDrop(), rejected);
            QVERIFY(window->rejectedDropAlert());
            // Closing the alert clears it.
            buttonNamed(window->rejectedDropAlert(), QStringLiteral("update.action.close"))->click();
            QVERIFY(!window->rejectedDrop());
        }
    }

    void destinationDialogStoresTheFolder()
    {
        QTemporaryDir root;
        MainWindowFixture fixture;
        // The probe is replaced before the window is made, and its fixed answer is false, so the
        // destination check ends in a warning without depending on the real disk.
        fixture.probing = std::make_shared<FixedDestinationProbing>(false);
        std::unique_ptr<ContentView> window(fixture.makeWindow());
        // Cancelling changes no setting.
        QVERIFY(window->handleFolderDrop({QUrl::fromLocalFile(root.path())}));
        buttonNamed(window->destinationDialog(), QStringLiteral("download.action.cancel"))->click();
        QVERIFY(!window->droppedDownloadDirectory());
        QCOMPARE(fixture.settings().customDownloadDirectoryPath(), QString());

        // Confirming stores the path and the check's warning; the folder is taken anyway.
        QVERIFY(window->handleFolderDrop({QUrl::fromLocalFile(root.path())}));
        buttonNamed(window->destinationDialog(), QStringLiteral("destination.drop.action"))->click();
        // The setting holds a cleaned path, so the expected value is put through cleanPath as
        // well.
        QCOMPARE(fixture.settings().customDownloadDirectoryPath(), QDir::cleanPath(root.path()));
        QVERIFY(fixture.settings().customDownloadDirectoryWarning().has_value());
        QVERIFY(!window->destinationDialog());
    }

    void queuedInstallsAreNotLost()
    {
        MainWindowFixture fixture;
        std::unique_ptr<ContentView> window(fixture.makeWindow());
        fixture.model().queueInstallRequest(MainWindowFixture::installRequest(QStringLiteral("iPhone 15")));
        fixture.model().queueInstallRequest(MainWindowFixture::installRequest(QStringLiteral("iPad Air")));
        QVERIFY(window->installDialog());
        QCOMPARE(window->installDialog()->informativeText(),
                 QStringLiteral("premium.confirm.install.message iPhone 15"));
        // The first request stays at the front while its dialog is open; the second neither
        // replaces it nor changes the text shown.
        QCOMPARE(fixture.model().pendingInstall()->deviceName, QStringLiteral("iPhone 15"));

        // Cancel shows the second request.
        buttonNamed(window->installDialog(), QStringLiteral("download.cancel"))->click();
        QVERIFY(fixture.model().pendingInstall());
        QCOMPARE(fixture.model().pendingInstall()->deviceName, QStringLiteral("iPad Air"));
        QVERIFY(window->installDialog());

        // Dismissing it clears the request it shows.
        window->installDialog()->reject();
        QVERIFY(!fixture.model().pendingInstall());
        QVERIFY(!window->installDialog());
    }

    void cancelAll_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::newRow("no confirmation") << false;
        QTest::newRow("confirmed") << true;
    }

    void cancelAll()
    {
        QFETCH(bool, confirm);
        MainWindowFixture fixture;
        fixture.settings().setConfirmDestructiveActions(confirm);
        fixture.seedDevices(3);
        fixture.seedTransfers(3);
        std::unique_ptr<ContentView> window(fixture.makeWindow());
        // Counts the recorded calls that begin with "cancel ". The lambda reads the log anew at
        // each use, so it can be called before and after the confirmation.
        const auto cancels = [&] { return fixture.harness.families->countPrefix(QStringLiteral("cancel ")); };
        window->requestCancelAll();
        if (confirm) {
            // Nothing may be cancelled while the question is open. The three calls, one per seeded
            // transfer, come after the button is clicked, or straight from the request when
            // confirmation is off.
            QCOMPARE(cancels(), 0);
            QVERIFY(window->cancelAllDialog());
            buttonNamed(window->cancelAllDialog(), QStringLiteral("download.cancel_all"))->click();
            QVERIFY(!window->showsCancelAllConfirmation());
        }
        QCOMPARE(cancels(), 3);
    }
};

// The class with Q_OBJECT is defined in a .cpp, so moc's output has to be included below it;
// without that include its meta-object would be missing at link time.
VELTRANE_TEST_MAIN(ContentViewTest)
#include "tst_contentview.moc"

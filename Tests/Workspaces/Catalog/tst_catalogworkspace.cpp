/*
 * Drives the whole catalog page through clicks, keys, menus and model changes, and checks the
 * selection, downloads, version picker, plan editor, inspector requests and layout that follow. A
 * test seeds a CatalogPageFixture with short device strings, opens the page on the fixture's
 * inputs, then acts on the page or on the fixture's model and reads the result from either. Device
 * cells are not widgets, so clicks go to the view's viewport at points worked out from the cell
 * layout. The fixture is declared before the page in each test, so the page is destroyed while its
 * model still exists.
 */
#include "CatalogPageFixture.h"

#include "Devices/CompanionFirmwareRequest.h"
#include "Model/LockedByteCountFormatter.h"
#include "Shell/Kit/PremiumEmptyState.h"
#include "Shell/Kit/ThemedLinkButton.h"
#include "Support/L10n/L10n.h"
#include "Support/TestProgram/TestMain.h"
#include "Support/Window/WindowHarness.h"
#include "Workspaces/Catalog/CatalogDeviceModel.h"
#include "Workspaces/Catalog/CatalogDeviceView.h"
#include "Workspaces/Catalog/CatalogVersionPicker.h"

#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace {

// A seed string is identifier, name and versions, split by "|", with ";" between versions.
// Elsewhere in these tests "/u" after a version gives the unsigned state, a further "/-" an
// unknown size, and a bare "-" a device without a version.
const QStringList sixPhones{
    QStringLiteral("iPhone10,1|iPhone A|18.2/s;17.6/s"), QStringLiteral("iPhone10,2|iPhone B|18.2/s"),
    QStringLiteral("iPhone10,3|iPhone C|18.2/s"),        QStringLiteral("iPhone10,4|iPhone D|18.2/s"),
    QStringLiteral("iPhone10,5|iPhone E|18.2/s"),        QStringLiteral("iPhone10,6|iPhone F|18.2/s"),
};

// Settings and model state that the page should find at its start must be set on the fixture
// before this call. The caller owns the page.
std::unique_ptr<CatalogWorkspace> shownPage(CatalogPageFixture& fixture, QSize size = {1440, 900})
{
    auto page = std::make_unique<CatalogWorkspace>(fixture.inputs());
    page->resize(size);
    page->show();
    // QVERIFY returns without a value and so cannot be used in a function that returns one; a
    // warning is left in the log and the test goes on.
    if (!QTest::qWaitForWindowExposed(page.get()))
        qWarning("the page was not exposed");
    // Runs queued work such as layout, so that cell positions are settled before a test computes a
    // click point.
    QCoreApplication::processEvents();
    return page;
}

// The centre of a part of a device's cell, in the view's viewport.
QPoint partOf(CatalogWorkspace& page, const QString& identifier, QRect CatalogCellLayout::* part)
{
    CatalogDeviceView* view = page.deviceView();
    const QRect cell = view->cellRect(identifier);
    const CatalogDeviceModel& devices = view->deviceModel();
    // The rectangle comes from the delegate's own layout for this cell and device, so one helper
    // serves the grid and the list. `.*part` picks the member the caller named, for example
    // &CatalogCellLayout::selectMark. The identifier must be in the model, since its row is used
    // unchecked.
    return (view->deviceDelegate()->layoutFor(cell, devices.item(devices.rowOf(identifier))).*part).center();
}

QSet<QString> idSet(std::initializer_list<const char*> ids)
{
    QSet<QString> set;
    for (const char* id : ids)
        set.insert(QString::fromLatin1(id));
    return set;
}

// Matches the whole text exactly and returns null if no action has it. Callers use the result at
// once, so the title must be in the language the page was built in.
QAction* actionTitled(QMenu* menu, const QString& title)
{
    for (QAction* action : menu->actions()) {
        if (action->text() == title)
            return action;
    }
    return nullptr;
}

} // namespace

class CatalogWorkspaceTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { L10n::setKeyEchoMode(true); }

    void theSelectVisibleToggleSelectsThenDeselectsTheShownDevices()
    {
        CatalogPageFixture fixture;
        fixture.seed(sixPhones);
        auto page = shownPage(fixture);
        ThemedLinkButton* toggle = page->selectVisibleToggle();
        QVERIFY(toggle->isVisible());
        // The title carries the number of shown devices while there are some left to select, and
        // changes to the "none" text once all six are selected.
        QCOMPARE(toggle->text(), QStringLiteral("catalog.select_visible 6"));

        QTest::mouseClick(toggle, Qt::LeftButton);
        QCOMPARE(fixture.model().selectedDeviceIDs().size(), 6);
        QCOMPARE(toggle->text(), QStringLiteral("catalog.select_visible.none"));

        QTest::mouseClick(toggle, Qt::LeftButton);
        QVERIFY(fixture.model().selectedDeviceIDs().isEmpty());
        QCOMPARE(toggle->text(), QStringLiteral("catalog.select_visible 6"));
    }

    void theSelectionBarCountsHiddenDevicesAndItsMenuDropsOrKeepsThem()
    {
        CatalogPageFixture fixture;
        fixture.seed({QStringLiteral("iPhone10,1|iPhone A|18.2/s"), QStringLiteral("iPhone10,2|iPhone B|18.2/s"),
                      QStringLiteral("iPad10,1|iPad A|18.2/s"), QStringLiteral("iPad10,2|iPad B|18.2/s"),
                      QStringLiteral("iPhone10,3|iPhone C|18.2/s")});
        // Set before the page is built and kept for the whole test, so that labels and menu titles
        // can be compared as English sentences instead of echoed keys.
        WindowHarness::ScopedLanguage english(QStringLiteral("en"));
        auto page = shownPage(fixture);
        QVERIFY(!page->selectionBar()->isVisible());
        // Three devices are selected and then the filter leaves only iPhones shown. The two iPads
        // stay selected out of sight, so the bar counts 3 with 2 hidden.
        fixture.model().setSelectedDeviceIDs(idSet({"iPhone10,1", "iPad10,1", "iPad10,2"}));
        fixture.model().setActiveDeviceTypeFilter(QStringLiteral("iPhone"));
        QCoreApplication::processEvents();

        QVERIFY(page->selectionBar()->isVisible());
        QCOMPARE(page->hiddenSelectedCount(), 2);
        QCOMPARE(page->selectionCountLabel()->text(), QStringLiteral("3 selected"));
        QVERIFY(page->selectionDetailLabel()->text().contains(QStringLiteral("2 hidden by filters")));

        QMenu* menu = page->selectionActionsButton()->menu();
        // Inverting touches only what is shown: iPhone10,1 goes out, iPhone10,2 and iPhone10,3
        // come in, and the two hidden iPads stay, which makes four.
        actionTitled(menu, QStringLiteral("Invert Selection"))->trigger();
        QCOMPARE(fixture.model().selectedDeviceIDs(), idSet({"iPhone10,2", "iPhone10,3", "iPad10,1", "iPad10,2"}));
        // Selecting all shown replaces the selection, so this is the step that drops the hidden
        // iPads.
        actionTitled(menu, QStringLiteral("Select All Shown"))->trigger();
        QCOMPARE(fixture.model().selectedDeviceIDs(), idSet({"iPhone10,1", "iPhone10,2", "iPhone10,3"}));
        actionTitled(menu, QStringLiteral("Deselect All"))->trigger();
        QVERIFY(fixture.model().selectedDeviceIDs().isEmpty());
        QVERIFY(!page->selectionBar()->isVisible());
    }

    // One known size is 6.2 billion bytes, so two make 12.4 billion. iPhone C has a version
    // without a size and iPhone D has no version; both count as unknown and add nothing to the
    // sum.
    void theSelectionSizeSaysHowManySizesAreUnknown_data()
    {
        QTest::addColumn<QStringList>("selected");
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<int>("unknown");
        QTest::newRow("all known") << QStringList{"iPhone10,1", "iPhone10,2"} << qint64(12'400'000'000) << 0;
        QTest::newRow("one unknown") << QStringList{"iPhone10,1", "iPhone10,3"} << qint64(6'200'000'000) << 1;
        // With nothing known the page must still give a text, made from a size of 0 and the 2
        // unknown ones, and not leave the line empty.
        QTest::newRow("nothing summed") << QStringList{"iPhone10,3", "iPhone10,4"} << qint64(0) << 2;
    }
    void theSelectionSizeSaysHowManySizesAreUnknown()
    {
        QFETCH(QStringList, selected);
        QFETCH(qint64, bytes);
        QFETCH(int, unknown);
        CatalogPageFixture fixture;
        fixture.seed({QStringLiteral("iPhone10,1|iPhone A|18.2/s"), QStringLiteral("iPhone10,2|iPhone B|18.2/s"),
                      QStringLiteral("iPhone10,3|iPhone C|18.2/s/-"), QStringLiteral("iPhone10,4|iPhone D|-")});
        auto page = shownPage(fixture);
        fixture.model().setSelectedDeviceIDs(QSet<QString>(selected.cbegin(), selected.cend()));
        // The expected size goes through the application's own formatter, so the test checks the
        // sum and not the way a number is written.
        const QString size = FirmwareStorage::byteCountFormatter().string(bytes);
        const QString expected =
            unknown == 0 ? size : QStringLiteral("premium.catalog.selected_size_partial %1 %2").arg(size).arg(unknown);
        QCOMPARE(page->selectedSizeText(), std::optional<QString>(expected));
        QCOMPARE(page->selectionDetailLabel()->text(), expected);
    }

    void shiftClicksOnTheMarksSelectThenDeselectARange_data()
    {
        QTest::addColumn<QString>("presentation");
        QTest::newRow("grid") << QStringLiteral("grid");
        QTest::newRow("list") << QStringLiteral("list");
    }
    void shiftClicksOnTheMarksSelectThenDeselectARange()
    {
        QFETCH(QString, presentation);
        CatalogPageFixture fixture;
        // Parsing gives an optional that is read without a check, so the row's string must be a
        // valid raw value. It is set before the page is built, which then opens in that
        // presentation.
        fixture.settings().setCatalogPresentation(*RawValues::parse<CatalogPresentation>(presentation));
        fixture.seed(sixPhones);
        auto page = shownPage(fixture);
        QWidget* viewport = page->deviceView()->viewport();
        // Worked out afresh for each click, so the point is right even if the cells have moved
        // since the last one.
        const auto mark = [&](const char* id) {
            return partOf(*page, QString::fromLatin1(id), &CatalogCellLayout::selectMark);
        };

        // A plain click selects one device and becomes the starting point for the Shift click that
        // follows.
        QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, mark("iPhone10,2"));
        QCOMPARE(fixture.model().selectedDeviceIDs(), idSet({"iPhone10,2"}));
        // The range runs from the last click, 2, to this one, 5, with both ends. The clicked
        // device was not selected, so the whole range becomes selected.
        QTest::mouseClick(viewport, Qt::LeftButton, Qt::ShiftModifier, mark("iPhone10,5"));
        QCOMPARE(fixture.model().selectedDeviceIDs(), idSet({"iPhone10,2", "iPhone10,3", "iPhone10,4", "iPhone10,5"}));
        // Device 3 is already selected, so this range is deselected. It runs from the last click,
        // 5, back to 3, which leaves only 2; counted from the first click it would have left 4 and
        // 5.
        QTest::mouseClick(viewport, Qt::LeftButton, Qt::ShiftModifier, mark("iPhone10,3"));
        QCOMPARE(fixture.model().selectedDeviceIDs(), idSet({"iPhone10,2"}));

        // The context menu's item toggles one device, Shift or not.
        QMenu* menu = page->makeContextMenu(QStringLiteral("iPhone10,6"), page.get());
        QCOMPARE(menu->actions().first()->text(), QStringLiteral("context.select"));
        // Shift is held while the item is triggered. Treated as a range from the last click, 3, it
        // would also select 4 and 5; only 6 may be added.
        QTest::keyPress(page.get(), Qt::Key_Shift);
        menu->actions().first()->trigger();
        QTest::keyRelease(page.get(), Qt::Key_Shift);
        QCOMPARE(fixture.model().selectedDeviceIDs(), idSet({"iPhone10,2", "iPhone10,6"}));
        // The page is the menu's parent and would keep it until the end of the test, so it is
        // deleted here.
        delete menu;

        // A click on the name opens the inspector for it.
        QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier,
                          partOf(*page, QStringLiteral("iPhone10,4"), &CatalogCellLayout::nameButton));
        // Exactly one entry also shows that the earlier clicks on the marks and the menu item did
        // not open the inspector.
        QCOMPARE(fixture.inspected, QStringList{QStringLiteral("iPhone10,4")});
    }

    void tooltipsNameThePartsOfACell()
    {
        CatalogPageFixture fixture;
        fixture.seed({QStringLiteral("iPhone10,1|iPhone A|18.2/s"), QStringLiteral("iPhone10,2|iPhone B|-"),
                      QStringLiteral("iPhone10,3|iPhone C|17.5/u")});
        auto page = shownPage(fixture);
        CatalogDeviceView* view = page->deviceView();
        const auto tip = [&](const char* id, QRect CatalogCellLayout::* part) {
            return view->toolTipAt(partOf(*page, QString::fromLatin1(id), part));
        };
        // The download tooltip names the version when the device has one. iPhone B has none and
        // falls back to the plain download text, while its chooser half keeps its usual tooltip.
        QCOMPARE(tip("iPhone10,1", &CatalogCellLayout::downloadHalf), QStringLiteral("catalog.download.help 18.2"));
        QCOMPARE(tip("iPhone10,2", &CatalogCellLayout::downloadHalf), QStringLiteral("download.action.download"));
        QCOMPARE(tip("iPhone10,2", &CatalogCellLayout::chooserHalf), QStringLiteral("catalog.download.choose"));
        // An unsigned version gets the longer explanation as its tooltip, the others just the name
        // of their state.
        QCOMPARE(tip("iPhone10,3", &CatalogCellLayout::stateText), QStringLiteral("catalog.state.unsigned.detail"));
        QCOMPARE(tip("iPhone10,1", &CatalogCellLayout::stateText), QStringLiteral("catalog.state.not_downloaded"));
    }

    // Downloading, queued, paused and verifying all count as active and block a second download.
    // After a failure or a completed download the controls work again.
    void anActiveDownloadDisablesTheDownloadControls_data()
    {
        QTest::addColumn<DownloadState>("state");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("downloading") << DownloadState::downloading(0.3) << false;
        QTest::newRow("queued") << DownloadState::queued() << false;
        QTest::newRow("paused") << DownloadState::paused() << false;
        QTest::newRow("verifying") << DownloadState::verifying() << false;
        QTest::newRow("failed") << DownloadState::failed(QStringLiteral("disk full")) << true;
        QTest::newRow("completed") << DownloadState::completed(QUrl::fromLocalFile(QStringLiteral("/tmp/a.ipsw")))
                                   << true;
    }
    void anActiveDownloadDisablesTheDownloadControls()
    {
        QFETCH(DownloadState, state);
        QFETCH(bool, enabled);
        CatalogPageFixture fixture;
        fixture.seed(sixPhones);
        const QString id = QStringLiteral("iPhone10,1");
        // Set before the page is shown, so the cell has this state from its first layout.
        fixture.setDownload(id, state);
        auto page = shownPage(fixture);
        QCOMPARE(page->deviceModel()->item(page->deviceModel()->rowOf(id)).hasActiveDownload(), !enabled);

        QMenu* menu = page->makeContextMenu(id, page.get());
        // The same rule is checked at each place that can start a download: the menu item, the
        // download half of the cell, the chooser half and the rows of the picker.
        QCOMPARE(actionTitled(menu, QStringLiteral("download.action.download"))->isEnabled(), enabled);
        delete menu;

        QWidget* viewport = page->deviceView()->viewport();
        QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier,
                          partOf(*page, id, &CatalogCellLayout::downloadHalf));
        // Gives a queued request time to arrive. The blocked rows need this as well, or an
        // unwanted download could come after the check and go unnoticed.
        QTest::qWait(1);
        QCoreApplication::processEvents();
        QCOMPARE(fixture.enqueued(), enabled ? QStringList{QStringLiteral("iPhone10,1 iPhone A")} : QStringList{});

        QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, partOf(*page, id, &CatalogCellLayout::chooserHalf));
        QCOMPARE(page->isVersionPickerOpen(), enabled);
        if (page->versionPicker()) {
            QVERIFY(page->versionPicker()->isVisible());
            for (CatalogBuildRow* row : page->versionPicker()->shownBuildRows())
                QCOMPARE(row->isEnabled(), enabled);
            // Closing must be reflected at once: no events are run between close() and the check.
            page->versionPicker()->close();
            QVERIFY(!page->isVersionPickerOpen());
        }
    }

    void controlReturnQueuesTheSelectionByName()
    {
        CatalogPageFixture fixture;
        fixture.seed(sixPhones);
        auto page = shownPage(fixture);
        // Without a selection there is nothing to queue, so the shortcut is off; selecting devices
        // in the model turns it on directly.
        QVERIFY(!page->downloadShortcut()->isEnabled());
        fixture.model().setSelectedDeviceIDs(idSet({"iPhone10,5", "iPhone10,1", "iPhone10,3"}));
        QVERIFY(page->downloadShortcut()->isEnabled());
        // The keys are sent to the device view, so this also shows that the view does not keep
        // Ctrl+Return for itself.
        page->deviceView()->setFocus();
        QTest::keyClick(page->deviceView(), Qt::Key_Return, Qt::ControlModifier);
        // The identifiers were given as 5, 1, 3 and a set has no order anyway. The queue must
        // still come out by name: A, C, E.
        QCOMPARE(fixture.enqueued(),
                 (QStringList{QStringLiteral("iPhone10,1 iPhone A"), QStringLiteral("iPhone10,3 iPhone C"),
                              QStringLiteral("iPhone10,5 iPhone E")}));
    }

    void aCompanionRequestForAListedDeviceFocusesIt()
    {
        CatalogPageFixture fixture;
        fixture.seed(sixPhones);
        // Pending before the page exists.
        fixture.model().setCompanionRequest(CompanionFirmwareRequest{QStringLiteral("iPhone10,3"), true});
        auto page = shownPage(fixture);
        QCOMPARE(fixture.inspected, QStringList{QStringLiteral("iPhone10,3")});

        // Neither of these may reach the inspector: the first device is not listed, and the second
        // differs from a listed one in the case of a letter. The count therefore stays at 1.
        fixture.model().setCompanionRequest(CompanionFirmwareRequest{QStringLiteral("iPhone99,9"), true});
        fixture.model().setCompanionRequest(CompanionFirmwareRequest{QStringLiteral("iphone10,4"), true});
        QCOMPARE(fixture.inspected.size(), 1);
        // The flag is false this time and the listed device is still focused.
        fixture.model().setCompanionRequest(CompanionFirmwareRequest{QStringLiteral("iPhone10,4"), false});
        QCOMPARE(fixture.inspected, (QStringList{QStringLiteral("iPhone10,3"), QStringLiteral("iPhone10,4")}));
    }

    void aLoadThatStartsClosesThePickerAndThePlanEditor()
    {
        CatalogPageFixture fixture;
        fixture.seed(sixPhones);
        CatalogWorkspace::Inputs inputs = fixture.inputs();
        // A QPointer becomes null when its widget is deleted, which is how the test sees that the
        // editor is gone. It is declared before the page because the factory below writes to it by
        // reference.
        QPointer<QWidget> sheet;
        int dismissals = 0;
        // The factory must be replaced before the page is constructed from these inputs. It
        // returns a bare widget in place of the real editor and ignores the callback it is given.
        inputs.planEditor = [&](const CatalogWorkspace::PlanEditorDraft& draft, std::function<void()>) {
            sheet = new QWidget;
            sheet->setObjectName(draft.devices.join(u','));
            return sheet.data();
        };
        CatalogWorkspace page(inputs);
        page.resize(1040, 680);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        fixture.model().setSelectedDeviceIDs(idSet({"iPhone10,2"}));
        page.openPlanEditorFromSelection();
        QVERIFY(page.planEditorDraft());
        // The draft takes its devices from the selection at the time of opening.
        QCOMPARE(page.planEditorDraft()->devices, QStringList{QStringLiteral("iPhone10,2")});
        QVERIFY(sheet);
        page.openVersionPicker(QStringLiteral("iPhone10,1"), QRect(100, 100, 24, 30));
        QVERIFY(page.isVersionPickerOpen());

        // Any progress value means that a load is running, even a default one; std::nullopt means
        // that none is.
        fixture.model().setCatalogLoadProgress(CatalogLoadProgress{});
        QVERIFY(!page.isVersionPickerOpen());
        QVERIFY(!page.planEditorDraft());
        // Objects released with deleteLater live until their delete events are delivered, which
        // does not happen by itself inside a running test function. Without this line the two null
        // checks below could still find the widgets.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!sheet);
        QVERIFY(!page.versionPicker());
        Q_UNUSED(dismissals);

        // While the load runs the picker opens disabled and stays; the end changes nothing.
        page.openVersionPicker(QStringLiteral("iPhone10,1"), QRect(100, 100, 24, 30));
        QVERIFY(page.isVersionPickerOpen());
        QVERIFY(!page.versionPicker()->isEnabled());
        fixture.model().setCatalogLoadProgress(std::nullopt);
        QVERIFY(page.isVersionPickerOpen());
        // The picker that opened during the load is enabled where it stands, with no need to open
        // it again.
        QVERIFY(page.versionPicker()->isEnabled());
    }

    void theStateContentFollowsTheLoad()
    {
        CatalogPageFixture fixture;
        auto page = shownPage(fixture);
        // Nothing loaded yet: the progress indicator, and the count line still shown.
        QVERIFY(page->progressIndicator()->isVisible());
        QVERIFY(page->countLabel()->isVisible());

        fixture.model().setHasCompletedCatalogLoad(true);
        // With an error and no devices the error fills the page. The stale notice stays hidden,
        // because there is no older list that it could refer to.
        fixture.model().setDeviceLoadError(QStringLiteral("offline"));
        QVERIFY(page->errorState()->isVisible());
        QCOMPARE(page->errorState()->messageLabel()->text(), QStringLiteral("offline"));
        QVERIFY(!page->staleNotice()->isVisible());

        // The error is still set, but now there are devices: the list is shown and the same
        // message moves to the stale notice.
        fixture.seed(sixPhones);
        QVERIFY(page->deviceView()->isVisible());
        QVERIFY(page->staleNotice()->isVisible());
        QCOMPARE(page->staleMessage()->text(), QStringLiteral("offline"));

        // None of the six iPhones passes an iPad filter, so the empty result is shown instead of
        // the list. Its button must bring the devices back.
        fixture.model().setActiveDeviceTypeFilter(QStringLiteral("iPad"));
        QVERIFY(page->noResultsState()->isVisible());
        QTest::mouseClick(page->noResultsState()->actionButton(), Qt::LeftButton);
        QVERIFY(page->deviceView()->isVisible());
    }

    void tabVisitsTheControlsInTheirVisualOrder()
    {
        CatalogPageFixture fixture;
        fixture.seed(sixPhones);
        // The selection bar is only visible with a selection, and the last two controls in the
        // list of names below belong to it.
        fixture.model().setSelectedDeviceIDs(idSet({"iPhone10,1"}));
        auto page = shownPage(fixture);
        const QList<QWidget*> chain = WindowHarness::tabChain(page.get());
        // Returns the place of the first widget with this object name in the tab chain, or -1 if
        // there is none.
        const auto at = [&](const char* name) {
            for (qsizetype i = 0; i < chain.size(); ++i) {
                if (chain.at(i)->objectName() == QLatin1String(name))
                    return int(i);
            }
            return -1;
        };
        QList<int> order;
        for (const char* name :
             {"facet-library", "facet-signing", "facet-train", "facet-released", "sort-menu", "catalog-select-visible",
              "catalog-devices", "catalog-selection-actions", "catalog-download-selection"})
            order.append(at(name));
        // Must come before the order check: a missing control gives -1, which at the front of the
        // list would still count as sorted. The message is the place of the first missing name in
        // the list above.
        QVERIFY2(!order.contains(-1), qPrintable(QString::number(order.indexOf(-1))));
        // Only the relative order counts, so other widgets may stand between the named ones.
        QVERIFY(std::is_sorted(order.cbegin(), order.cend()));
    }

    void theListIsCompactBelow850()
    {
        CatalogPageFixture fixture;
        fixture.settings().setCatalogPresentation(CatalogPresentation::list);
        fixture.seed(sixPhones);
        // One pixel below the limit is compact and 850 itself is not. The delegate has to change
        // together with the page, since it lays out the cells.
        auto page = shownPage(fixture, {849, 680});
        QVERIFY(page->isCompact());
        QVERIFY(page->deviceView()->deviceDelegate()->isCompact());
        page->resize(850, 680);
        QCoreApplication::processEvents();
        QVERIFY(!page->isCompact());
        QVERIFY(!page->deviceView()->deviceDelegate()->isCompact());
    }

    // Cards have a gap of 14 between them. In compact density two cards of 250 need 2 * 250 + 14 =
    // 514, so 514 gives two columns and 513 only one.
    void gridColumnsKeepTheDensitysMinimumWidth_data()
    {
        QTest::addColumn<InterfaceDensity>("density");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        QTest::newRow("comfortable 1000") << InterfaceDensity::comfortable << 1000 << 3;
        QTest::newRow("comfortable 269") << InterfaceDensity::comfortable << 269 << 1;
        QTest::newRow("compact 514") << InterfaceDensity::compact << 514 << 2;
        QTest::newRow("compact 513") << InterfaceDensity::compact << 513 << 1;
        QTest::newRow("balanced 1300") << InterfaceDensity::balanced << 1300 << 4;
    }
    void gridColumnsKeepTheDensitysMinimumWidth()
    {
        QFETCH(InterfaceDensity, density);
        QFETCH(int, width);
        QFETCH(int, columns);
        QCOMPARE(CatalogDeviceView::columnCount(width, density), columns);
        // The width left after the gaps, shared between the columns: for 1000 and 3 columns it is
        // (1000 - 28) / 3 = 324.
        const int card = (width - (columns - 1) * 14) / columns;
        // There is always at least one column, however narrow the view is, so the minimum width
        // binds only from two columns on.
        QVERIFY(columns == 1 || card >= CatalogDeviceView::minimumCardWidth(density));
        QVERIFY(CatalogDeviceView::minimumCardWidth(density) >= 250);
    }

    void theGridPlacesAsManyCardsInARowAsItHasColumns()
    {
        CatalogPageFixture fixture;
        fixture.settings().setInterfaceDensity(InterfaceDensity::compact);
        fixture.settings().setCatalogPresentation(CatalogPresentation::grid);
        fixture.seed(sixPhones);
        auto page = shownPage(fixture, {1040, 680});
        CatalogDeviceView* view = page->deviceView();
        // Read from the view and not fixed in the test, because it depends on the width the page
        // leaves to the view.
        const int columns = view->columns();
        QVERIFY(columns >= 2);
        QVERIFY(view->cardWidth() >= 250);
        // The first device gives the top edge of the first row; each device whose cell has the
        // same top is counted as part of that row.
        const int top = view->cellRect(QStringLiteral("iPhone10,1")).top();
        int inFirstRow = 0;
        for (const IPSWDevice& device : fixture.model().filteredDevices())
            inFirstRow += view->cellRect(device.identifier).top() == top ? 1 : 0;
        // There are only six devices, so a view with more columns than that still has six cards in
        // its first row.
        QCOMPARE(inFirstRow, std::min(columns, 6));
        // The view must be tall enough to hold the last card, with 14 pixels of tolerance.
        QVERIFY(view->height() >= view->cellRect(QStringLiteral("iPhone10,6")).bottom() - 14);
    }

    void thePageHasAsManyWidgetsForThousandsOfDevicesAsForThirty()
    {
        CatalogPageFixture few;
        few.seedMany(30);
        auto small = shownPage(few);
        CatalogPageFixture many;
        many.seedMany(3000);
        auto large = shownPage(many);
        // Equal counts for 30 and 3000 devices show that no widgets are made per device. A widget
        // added to each cell would break this.
        QCOMPARE(large->findChildren<QWidget*>().size(), small->findChildren<QWidget*>().size());
        // Makes sure that the large page really holds all its rows, since a page that had dropped
        // devices would pass the comparison above as well.
        QCOMPARE(large->deviceModel()->rowCount(), 3000);
    }
};

VELTRANE_TEST_MAIN(CatalogWorkspaceTest)
#include "tst_catalogworkspace.moc"

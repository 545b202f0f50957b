/*
 * Checks how the browser's search focus, chips, picker, cells and controls bar look, speak and
 * react, partly on real widgets and partly through static colour and padding functions.
 * initTestCase turns on key echo before the first test, so expected texts can be localisation
 * keys. The focus tests build toolbars, with nestedField where a field must be buried, bring the
 * window to the front with showActive and then read the application-wide focus widget. Each test
 * makes its own widgets; the echo mode and the focus are what they share. Layout tests wait for
 * exposure before they read geometry.
 */
#include "Shell/Kit/BrowserCellStyle.h"
#include "Shell/Kit/BrowserControls.h"
#include "Shell/Kit/BrowserFilterChip.h"
#include "Shell/Kit/BrowserFilterRow.h"
#include "Shell/Kit/BrowserPresentationPicker.h"
#include "Shell/Kit/SearchField.h"
#include "Shell/Kit/ToolbarSearchFocus.h"
#include "Support/L10n/L10n.h"
#include "Support/TestProgram/TestMain.h"

#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

class tst_BrowserControls : public QObject
{
    Q_OBJECT

    static bool near(double a, double b) { return qAbs(a - b) < 0.003; }

    // A view holding a search field `depth` levels down.
    static QWidget* nestedField(int depth, SearchField** field)
    {
        // The returned view has no parent yet. The tests hand it to QToolBar::addWidget, which
        // takes ownership, so nothing here deletes it.
        auto* outer = new QWidget();
        QWidget* parent = outer;
        // Each level gets a container and, after it, a decoy button as sibling, so a search has to
        // step into the container and not stop at the first child. Depth 1 gives outer with inner
        // and a button, and the field inside inner; depth 0 puts the field directly in outer.
        for (int i = 0; i < depth; ++i) {
            auto* inner = new QWidget(parent);
            new QPushButton(QStringLiteral("decoy"), parent);
            parent = inner;
        }
        *field = new SearchField(parent);
        return outer;
    }

    // QApplication::focusWidget reports focus in the active window, so a test must come through
    // here before it expects a field to have focus. A failed QVERIFY returns from this helper
    // alone; the calling test still runs on, already marked as failed.
    static void showActive(QMainWindow& window)
    {
        window.resize(600, 300);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
    }

private Q_SLOTS:
    // Qt Test runs this slot once before the others. With echo on, a localised text comes back as
    // its key, which keeps the expected strings independent of language and translation edits.
    void initTestCase() { L10n::setKeyEchoMode(true); }

    void searchWithoutAWindowDoesNothing()
    {
        focusToolbarSearch(nullptr); // nothing open: no crash, nothing focused
        QVERIFY(!QApplication::focusWidget());
        QMainWindow bare;
        showActive(bare);
        focusToolbarSearch(&bare); // no toolbar
        auto* toolbar = bare.addToolBar(QStringLiteral("tools"));
        toolbar->addAction(QStringLiteral("Reload"));
        focusToolbarSearch(&bare); // a toolbar without a field
        // Tests for the type and not for null, because showing and activating a window may leave
        // some other widget focused, and that is acceptable here.
        QVERIFY(!qobject_cast<SearchField*>(QApplication::focusWidget()));
    }

    void aSearchItemWinsOverAFieldInsideAnotherItem()
    {
        QMainWindow window;
        auto* toolbar = window.addToolBar(QStringLiteral("tools"));
        SearchField* inView = nullptr;
        // The plain view goes in ahead of both search items, so going by toolbar order alone would
        // pick its field. The expected result is the first of the two items, which also settles
        // the order between them.
        toolbar->addWidget(nestedField(1, &inView));
        auto* first = new SearchToolbarItem(toolbar);
        auto* second = new SearchToolbarItem(toolbar);
        toolbar->addAction(first);
        toolbar->addAction(second);
        showActive(window);
        focusToolbarSearch(&window);
        // Polls instead of comparing once, since focus may arrive only after the event loop has
        // run.
        QTRY_COMPARE(QApplication::focusWidget(), first->field());
    }

    void aNestedFieldIsFoundDepthFirst()
    {
        QMainWindow window;
        auto* toolbar = window.addToolBar(QStringLiteral("tools"));
        // Takes index 0 among the toolbar's actions, which is why the deep view is looked up with
        // at(1) below. Adding another item before it would shift that index.
        toolbar->addAction(QStringLiteral("Reload"));
        SearchField* deep = nullptr;
        toolbar->addWidget(nestedField(4, &deep));
        // This field sits directly in its view, far shallower than the one four levels down. A
        // search that went level by level across the toolbar would find it first, so the test
        // tells the two orders apart.
        SearchField* later = nullptr;
        toolbar->addWidget(nestedField(0, &later));
        showActive(window);
        QCOMPARE(firstSearchField(toolbar->widgetForAction(toolbar->actions().at(1))), deep);
        // Without a window given: the active one.
        focusToolbarSearch(nullptr);
        QTRY_COMPARE(QApplication::focusWidget(), deep);
    }

    void chipColours()
    {
        const KitEnvironment dark{{}, ColorScheme::dark};
        const KitEnvironment light{{}, ColorScheme::light};
        const QColor tint(Qt::blue);
        // The first flag is the selection. A count of 0 dims an unselected chip to the secondary
        // colour, while a count of 3 keeps it primary. Selection wins over the zero count: white
        // text on a full tint, with an invisible border.
        const auto zero = BrowserFilterChip::colors(false, false, 0, tint, light);
        QCOMPARE(zero.foreground, light.secondary());
        const auto zeroSelected = BrowserFilterChip::colors(true, false, 0, tint, light);
        QCOMPARE(zeroSelected.foreground, QColor(Qt::white));
        QCOMPARE(zeroSelected.fill, tint);
        QCOMPARE(zeroSelected.border.alpha(), 0);
        QCOMPARE(BrowserFilterChip::colors(false, false, 3, tint, light).foreground, light.primary());
        // The second flag lifts the fill, in the dark scheme from 0.065 to 0.12. An alpha kept in
        // 8 bits can be off by about 0.002, which the 0.003 tolerance of near absorbs, while the
        // dark and light values differ by at least 0.02, so mixed-up schemes still fail.
        QVERIFY(near(BrowserFilterChip::colors(false, true, {}, tint, dark).fill.alphaF(), 0.12));
        QVERIFY(near(BrowserFilterChip::colors(false, true, {}, tint, light).fill.alphaF(), 0.085));
        QVERIFY(near(BrowserFilterChip::colors(false, false, {}, tint, dark).fill.alphaF(), 0.065));
        QVERIFY(near(BrowserFilterChip::colors(false, false, {}, tint, light).fill.alphaF(), 0.045));
        QVERIFY(near(BrowserFilterChip::colors(false, false, {}, tint, dark).border.alphaF(), 0.09));
        QVERIFY(near(BrowserFilterChip::colors(false, false, {}, tint, light).border.alphaF(), 0.07));
    }

    void chipPaddingSpeechAndClicks()
    {
        QCOMPARE(BrowserFilterChip::leadingPadding(false), 12);
        QCOMPARE(BrowserFilterChip::trailingPadding(false), 12);
        // With the flag set the padding turns uneven, 10 before and 5 after, 15 in all instead of
        // 24.
        QCOMPARE(BrowserFilterChip::leadingPadding(true), 10);
        QCOMPARE(BrowserFilterChip::trailingPadding(true), 5);
        BrowserFilterChip counted(QStringLiteral("iPhone"), "ipad.and.iphone"_sym, 4, true, Qt::blue);
        // The count is spoken after the title and a comma; without a count the name is the bare
        // title, with no trailing separator.
        QCOMPARE(counted.accessibleName(), QStringLiteral("iPhone, 4"));
        QVERIFY(counted.isChecked()); // announced as selected
        BrowserFilterChip plain(QStringLiteral("Mac"), std::nullopt, std::nullopt, false, Qt::blue);
        QCOMPARE(plain.accessibleName(), QStringLiteral("Mac"));
        QVERIFY(plain.sizeHint().height() >= 28);
        QSignalSpy clicked(&plain, &QAbstractButton::clicked);
        // Sized to its own hint on purpose: the last check of this test then proves that the hint
        // leaves the title enough room.
        plain.resize(plain.sizeHint());
        plain.show();
        QVERIFY(QTest::qWaitForWindowExposed(&plain));
        QTest::mouseClick(&plain, Qt::LeftButton, {}, plain.rect().center());
        QCOMPARE(clicked.size(), 1);
        // An ordinary checkable button would toggle itself on this click. The chip reports the
        // click once and keeps its state until its owner changes it.
        QVERIFY(!plain.isChecked()); // the caller owns the selection
        QVERIFY(plain.titleAvailableWidth() >= plain.titleNeededWidth());
    }

    void filterRowHoldsChipsInOneLine()
    {
        BrowserFilterRow row;
        auto* a = new BrowserFilterChip(QStringLiteral("All"), std::nullopt, 12, true, Qt::blue);
        auto* b = new BrowserFilterChip(QStringLiteral("iPad"), std::nullopt, 3, false, Qt::blue);
        row.addChip(a);
        row.addChip(b);
        // 400 pixels leave both short chips room on one line, so equal tops and the gap can be
        // compared directly.
        row.resize(400, row.height());
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        QCOMPARE(a->geometry().top(), b->geometry().top());
        // QRect::right is the last pixel inside the rectangle, hence the extra 1. A chip at 0 that
        // is 60 wide has right 59; the next one at 67 gives 67 - 59 - 1 = 7.
        QCOMPARE(b->geometry().left() - a->geometry().right() - 1, 7);
    }

    void pickerShowsGridFirst()
    {
        // Runs with either stored value to show that the segment order is fixed and that the
        // stored choice changes just which segment is checked.
        for (CatalogPresentation stored : {CatalogPresentation::grid, CatalogPresentation::list}) {
            BrowserPresentationPicker picker(stored);
            QCOMPARE(picker.segments().size(), 2);
            QCOMPARE(picker.segments()[0]->toolTip(), QStringLiteral("settings.interface.catalog.grid"));
            QCOMPARE(picker.segments()[1]->toolTip(), QStringLiteral("settings.interface.catalog.list"));
            QCOMPARE(picker.toolTip(), QStringLiteral("browser.presentation.label"));
            QVERIFY(picker.segments()[stored == CatalogPresentation::grid ? 0 : 1]->isChecked());
            // The spy starts after construction, so it counts the click alone. In the second pass
            // the list is already checked, and clicking it must still emit once.
            QSignalSpy chosen(&picker, &BrowserPresentationPicker::chosen);
            picker.segments()[1]->click();
            QCOMPARE(chosen.size(), 1);
            QCOMPARE(chosen[0][0].value<CatalogPresentation>(), CatalogPresentation::list);
        }
    }

    void cellLook()
    {
        const KitEnvironment dark{{}, ColorScheme::dark};
        const KitEnvironment light{{}, ColorScheme::light};
        const QColor tint(Qt::red);
        // Selection is carried by a stronger fill and by an outline three times as wide, 1.5
        // against 0.5. Both fills are heavier in the dark scheme: 0.20 against 0.12 selected,
        // 0.055 against 0.035 otherwise.
        const BrowserCellStyle selectedDark = BrowserCellStyle::forCell(true, tint, dark);
        QVERIFY(near(selectedDark.fill.alphaF(), 0.20));
        QVERIFY(near(selectedDark.outline.alphaF(), 0.75));
        QCOMPARE(selectedDark.outlineWidth, 1.5);
        QVERIFY(near(BrowserCellStyle::forCell(true, tint, light).fill.alphaF(), 0.12));
        const BrowserCellStyle plainLight = BrowserCellStyle::forCell(false, tint, light);
        QVERIFY(near(plainLight.fill.alphaF(), 0.035));
        QVERIFY(near(plainLight.outline.alphaF(), 0.07));
        QCOMPARE(plainLight.outlineWidth, 0.5);
        QVERIFY(near(BrowserCellStyle::forCell(false, tint, dark).fill.alphaF(), 0.055));
        QVERIFY(near(BrowserCellStyle::forCell(false, tint, dark).outline.alphaF(), 0.10));
    }

    void controlsBarFoldsAndShowsTheBusyState()
    {
        auto* controls = new QWidget();
        auto* layout = new QHBoxLayout(controls);
        // Four long captions give the controls a large minimum width, so the bar has something to
        // fold for while 1600 pixels still hold everything side by side.
        for (int i = 0; i < 4; ++i)
            layout->addWidget(new QPushButton(QStringLiteral("A wide control %1").arg(i)));
        BrowserControls bar(QStringLiteral("1 234 devices"), controls);
        bar.resize(1600, 60);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        QVERIFY(bar.isWide());
        // isVisible needs shown ancestors as well, so these checks mean something only once the
        // bar itself is shown.
        QVERIFY(!bar.spinner()->isVisible());
        bar.setBusy(true);
        QVERIFY(bar.spinner()->isVisible());
        // Busy without a text shows the spinner alone. The label appears once a text is given, as
        // the second setBusy call does.
        QVERIFY(!bar.busyLabel()->isVisible());
        bar.setBusy(true, QStringLiteral("Loading"));
        QVERIFY(bar.busyLabel()->isVisible());
        // Just above the bar's minimum width, so the count no longer fits beside the controls; the
        // extra height leaves room for a second line. Folding may wait for layout events, hence
        // the polling that follows.
        bar.resize(bar.minimumSizeHint().width() + 20, 120);
        QTRY_VERIFY(!bar.isWide());
        // The count stays at the trailing edge, below the controls, never cut.
        QTRY_VERIFY(bar.countLabel()->mapTo(&bar, QPoint(0, 0)).y() > controls->geometry().top());
        // A label narrower than its size hint would cut the text, so the width is compared with
        // the hint.
        QVERIFY(bar.countLabel()->width() >= bar.countLabel()->sizeHint().width());
        // Ending the busy state must also hide the text set earlier, not just the spinner.
        bar.setBusy(false);
        QVERIFY(!bar.spinner()->isVisible());
        QVERIFY(!bar.busyLabel()->isVisible());
    }
};

// The .moc include below carries the meta-object code for a Q_OBJECT class defined in a .cpp, so
// it has to come after the class.
VELTRANE_TEST_MAIN(tst_BrowserControls)
#include "tst_browsercontrols.moc"

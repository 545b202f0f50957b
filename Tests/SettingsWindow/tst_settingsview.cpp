/*
 * Exercises the settings view by building it over a fresh fixture and navigation object for each
 * test, then acting on it with clicks, key presses and direct calls. Outcomes are read in two
 * places: the view's own widgets, and the navigation object, which the view reads its start page
 * from and writes choices back to. A test that needs another start page therefore navigates first
 * and calls showView() second. Text lookups run in key echo mode, so most expected strings are
 * translation keys, not words.
 */
#include "Support/Window/SettingsFixture.h"
#include "Support/Window/WindowHarness.h"

#include "SettingsWindow/SettingsNavigation.h"
#include "SettingsWindow/SettingsPage.h"
#include "SettingsWindow/SettingsSearchResults.h"
#include "SettingsWindow/SettingsSidebar.h"
#include "SettingsWindow/SettingsView.h"
#include "Shell/Kit/SearchField.h"
#include "Support/L10n/L10n.h"
#include "Support/TestProgram/TestMain.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTest>
#include <QVBoxLayout>

using namespace WindowHarness;

namespace {

// The rows of the view's results, by their entries' titles.
QStringList resultTitles(const SettingsView& view)
{
    QStringList titles;
    for (const SettingsResultRow* row : view.results()->rows())
        titles << row->entry().title;
    return titles;
}

// Gives the first row whose title matches exactly, or null when there is none, so callers check
// the result with QVERIFY before they use it.
SettingsResultRow* resultTitled(const SettingsView& view, const QString& title)
{
    for (SettingsResultRow* row : view.results()->rows()) {
        if (row->entry().title == title)
            return row;
    }
    return nullptr;
}

// Sends a mouse click to the list's viewport, since an item view takes its mouse events there and
// visualRect() is in viewport coordinates. The row is scrolled into view first, because the
// rectangle of a row out of sight lies outside the viewport.
void clickSidebarRow(const SettingsView& view, SettingsDestination destination)
{
    SettingsSidebarList* list = view.sidebar()->list();
    const QModelIndex index = view.sidebar()->model()->indexOf(destination);
    list->scrollTo(index);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
}

} // namespace

// The settings window's content: the sidebar, the page or the search results, and the
// cover while a catalogue load runs.
class tst_SettingsView : public QObject
{
    Q_OBJECT

    std::unique_ptr<SettingsFixture> m_fixture;
    // Shared with the view, which changes it on clicks and keys, so it has to outlive m_view.
    // Declaring it earlier gives that order on destruction too.
    std::unique_ptr<SettingsNavigation> m_navigation;
    std::unique_ptr<SettingsView> m_view;

    // Builds and shows the view with whatever page and section the navigation holds at that
    // moment. The size is fixed so that layout checks do not depend on a default window size.
    SettingsView& showView()
    {
        m_view = std::make_unique<SettingsView>(SettingsPageInputs{m_fixture->settings(), m_fixture->loadGate(),
                                                                   m_fixture->backgroundImages(), QStringLiteral("v")},
                                                *m_navigation);
        applyLook(m_view.get(), ColorScheme::light);
        m_view->resize(860, 600);
        m_view->show();
        // QVERIFY leaves its function with a bare return, which would not compile in one that
        // returns a reference, hence the void lambda. If the window is not exposed, the failure is
        // recorded but the view is still returned.
        [&] { QVERIFY(QTest::qWaitForWindowExposed(m_view.get())); }();
        return *m_view;
    }

private Q_SLOTS:
    // With echo on, a lookup gives its key followed by its arguments, such as
    // "settings.footer.version 2.4.1 311", so the expectations hold in whatever language the tests
    // run.
    void initTestCase() { L10n::setKeyEchoMode(true); }
    void init()
    {
        m_fixture = std::make_unique<SettingsFixture>();
        m_navigation = std::make_unique<SettingsNavigation>();
    }
    void cleanup()
    {
        // The view goes first because it works on the navigation and on objects that belong to the
        // fixture. Resetting it is harmless in a test that did not build one.
        m_view.reset();
        m_navigation.reset();
        m_fixture.reset();
    }

    // Four groups of 4, 5, 1 and 1 pages; titles are not selectable; a page row's tooltip
    // is its subtitle. The sidebar keeps between 200 and 280 points and cannot collapse.
    void theSidebarListsThePagesInTheirGroups()
    {
        SettingsView& view = showView();
        const SettingsSidebarModel& model = *view.sidebar()->model();
        QList<int> sizes;
        QStringList headers;
        for (int row = 0; row < model.rowCount(); ++row) {
            const QModelIndex index = model.index(row);
            if (index.data(SettingsSidebarModel::IsHeaderRole).toBool()) {
                headers << index.data().toString();
                // A title opens a new group with a count of 0 and each page row below adds one to
                // the last count: a title and four pages give [4], and the next title makes it [4,
                // 0]. This relies on the first row being a title, as last() needs a non-empty
                // list.
                sizes << 0;
                QVERIFY(!index.flags().testFlag(Qt::ItemIsSelectable));
                QVERIFY(!index.data(Qt::ToolTipRole).isValid());
                continue;
            }
            ++sizes.last();
            // Title rows have already left through continue, so the optional is expected to hold a
            // page here.
            const auto destination = *model.destinationAt(index);
            QCOMPARE(index.data().toString(), SettingsDestinations::titleKey(destination));
            QCOMPARE(index.data(Qt::ToolTipRole).toString(), SettingsDestinations::subtitleKey(destination));
        }
        QCOMPARE(sizes, (QList<int>{4, 5, 1, 1}));
        QCOMPARE(
            headers,
            (QStringList{"prefs.group.app", "prefs.group.firmware", "prefs.group.devices", "prefs.group.account"}));
        QCOMPARE(view.sidebar()->width(), SettingsView::sidebarIdealWidth);
        QCOMPARE(view.sidebar()->minimumWidth(), 200);
        QCOMPARE(view.sidebar()->maximumWidth(), 280);
        QVERIFY(!view.splitter()->childrenCollapsible());
        // Nothing was navigated to before the view was built, so this also pins the page that a
        // new navigation starts on.
        QCOMPARE(view.sidebar()->highlighted(), std::optional(SettingsDestination::general));
    }

    // Blank text keeps the page; a letter shows the results and drops the highlight; an
    // empty field shows the selected page again, made afresh with the focused section.
    void searchingReplacesThePage()
    {
        m_navigation->navigate(SettingsDestination::storage, QStringLiteral("prefs.storage.budget.title"));
        SettingsView& view = showView();
        // A QPointer turns null when its object is deleted, so the check further down tells a
        // destroyed page from one that is merely hidden.
        QPointer<SettingsPage> first = view.page();
        QCOMPARE(first->destination(), SettingsDestination::storage);

        view.setSearchText(QStringLiteral("  \t "));
        QVERIFY(!view.isSearching());
        QCOMPARE(view.page(), first.data());
        QVERIFY(view.results()->isHidden());

        view.setSearchText(QStringLiteral("a"));
        QVERIFY(view.isSearching());
        QVERIFY(!view.page());
        QVERIFY(first.isNull());
        QVERIFY(view.results()->isVisible());
        QCOMPARE(view.sidebar()->highlighted(), std::nullopt);
        // The expected count comes from the search function itself, so new entries that match "a"
        // do not break the test.
        QCOMPARE(view.results()->rows().size(), SettingsSearchEntry::results(u"a").size());

        view.setSearchText(QString());
        QVERIFY(view.page());
        QCOMPARE(view.page()->destination(), SettingsDestination::storage);
        QCOMPARE(view.sidebar()->highlighted(), std::optional(SettingsDestination::storage));
        // Searching left the navigation alone, which is why the page can come back with both its
        // destination and its section.
        QCOMPARE(m_navigation->focusedSection(), std::optional<QString>(QStringLiteral("prefs.storage.budget.title")));
    }

    // A click on a sidebar row while searching ends the search and shows that page at its
    // top; a page that changes is made afresh.
    void aSidebarClickEndsTheSearch()
    {
        // Starts with a focused section, so that finding none after the click shows the click
        // cleared it.
        m_navigation->navigate(SettingsDestination::general, QStringLiteral("prefs.privacy.title"));
        SettingsView& view = showView();
        view.setSearchText(QStringLiteral("ntfy"));
        clickSidebarRow(view, SettingsDestination::storage);
        QCOMPARE(view.searchText(), QString());
        QCOMPARE(m_navigation->selection(), SettingsDestination::storage);
        QCOMPARE(m_navigation->focusedSection(), std::nullopt);
        QCOMPARE(view.page()->destination(), SettingsDestination::storage);
        QCOMPARE(view.page()->scrollArea()->verticalScrollBar()->value(), 0);

        QPointer<SettingsPage> storage = view.page();
        clickSidebarRow(view, SettingsDestination::about);
        // Checked straight after the click without a wait, so the old page has to be gone by the
        // time the click returns.
        QVERIFY(storage.isNull());
        QCOMPARE(view.page()->destination(), SettingsDestination::about);
    }

    // A result opens its page at its card; the about result at the page's top.
    void aResultOpensItsPageAtItsCard_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("title");
        QTest::addColumn<SettingsDestination>("destination");
        QTest::addColumn<std::optional<QString>>("section");
        QTest::newRow("ntfy") << "ntfy" << "ntfy" << SettingsDestination::notifications
                              << std::optional<QString>(QStringLiteral("prefs.notify.channels.title"));
        QTest::newRow("about") << "prefs.about" << "prefs.about.title" << SettingsDestination::about
                               << std::optional<QString>();
        // The title's key begins with prefs.processing while the page is advanced, so a result has
        // to open the destination its entry names, not one read off the key.
        QTest::newRow("processing, raw value advanced")
            << "compression" << "prefs.processing.compression.title" << SettingsDestination::advanced
            << std::optional<QString>(QStringLiteral("prefs.processing.compression.title"));
    }
    void aResultOpensItsPageAtItsCard()
    {
        QFETCH(QString, search);
        QFETCH(QString, title);
        QFETCH(SettingsDestination, destination);
        QFETCH(std::optional<QString>, section);
        // Storage and its budget card are the target of no data row, so both the selection and the
        // section have to change for the checks below to pass.
        m_navigation->navigate(SettingsDestination::storage, QStringLiteral("prefs.storage.budget.title"));
        SettingsView& view = showView();
        view.setSearchText(search);
        SettingsResultRow* row = resultTitled(view, title);
        QVERIFY(row);
        QTest::mouseClick(row, Qt::LeftButton);
        QCOMPARE(view.searchText(), QString());
        QCOMPARE(m_navigation->selection(), destination);
        QCOMPARE(m_navigation->focusedSection(), section);
        QCOMPARE(view.page()->destination(), destination);
        QCOMPARE(view.sidebar()->highlighted(), std::optional(destination));
    }

    // The count and either the rows (a divider indented 58 under each but the last) or the
    // empty state.
    void theResultsShowTheirCountAndDividers()
    {
        SettingsView& view = showView();
        view.setSearchText(QStringLiteral("qqzzxx"));
        QCOMPARE(view.results()->countLabel()->text(), QStringLiteral("redesign.settings.search.count 0"));
        QVERIFY(view.results()->rows().isEmpty());
        QVERIFY(view.results()->emptyState()->isVisible());

        // In echo mode the titles are keys, so a key prefix works as a search text and picks out
        // these five entries.
        view.setSearchText(QStringLiteral("prefs.storage"));
        const QList<SettingsResultRow*> rows = view.results()->rows();
        QCOMPARE(
            resultTitles(view),
            (QStringList{"prefs.storage.folder.title", "prefs.storage.superseded.title",
                         "prefs.storage.retention.title", "prefs.storage.delete.title", "prefs.storage.budget.title"}));
        QCOMPARE(view.results()->countLabel()->text(), QStringLiteral("redesign.settings.search.count 5"));
        QVERIFY(!view.results()->emptyState()->isVisible());
        const QList<QWidget*> dividers = view.results()->dividers();
        QCOMPARE(dividers.size(), rows.size() - 1);
        for (qsizetype i = 0; i < dividers.size(); ++i) {
            QVERIFY(dividers[i]->isVisible());
            // QRect::bottom() is top + height - 1, so the first free line is one further: a row at
            // 0 with height 50 has its bottom at 49 and its divider at 50.
            QCOMPARE(dividers[i]->geometry().top(), rows[i]->geometry().bottom() + 1);
        }
        // The last row reaches the lower edge of its parent, which leaves no room for a divider
        // beneath it.
        QVERIFY(rows.last()->geometry().bottom() + 1 >= rows.last()->parentWidget()->height());
    }

    void theVersionLineFillsMissingKeysWithADash_data()
    {
        QTest::addColumn<QVariantMap>("info");
        QTest::addColumn<QString>("line");
        QTest::newRow("both") << QVariantMap{{"CFBundleShortVersionString", "2.4.1"}, {"CFBundleVersion", "311"}}
                              << "settings.footer.version 2.4.1 311";
        QTest::newRow("none") << QVariantMap{} << "settings.footer.version \u2014 \u2014";
        // A QVariant could turn 2 or true into text, but values that are not strings count as
        // missing and give the dash.
        QTest::newRow("not texts") << QVariantMap{{"CFBundleShortVersionString", 2}, {"CFBundleVersion", true}}
                                   << "settings.footer.version \u2014 \u2014";
    }
    void theVersionLineFillsMissingKeysWithADash()
    {
        QFETCH(QVariantMap, info);
        QFETCH(QString, line);
        QCOMPARE(SettingsView::versionText(info), line);
    }

    // While loading: the cover lies over everything, clicks, typing and choices do nothing;
    // afterwards the same page and search text are there.
    void aLoadFreezesTheViewAndKeepsItsState()
    {
        SettingsView& view = showView();
        QPointer<SettingsPage> page = view.page();
        // The checks follow at once, so the view has to cover itself within this call, not on a
        // later turn of the event loop.
        m_fixture->loadGate().setLoading(true);
        QVERIFY(view.isCovered());
        QVERIFY(!view.splitter()->isEnabled());
        QCOMPARE(view.cover()->geometry(), view.rect());

        clickSidebarRow(view, SettingsDestination::storage);
        QTest::keyClicks(view.sidebar()->searchField(), QStringLiteral("ntfy"));
        // Calls the view directly, past the disabled widgets, so the view itself has to refuse a
        // choice during a load.
        view.select(SettingsDestination::storage, std::nullopt);
        QCOMPARE(m_navigation->selection(), SettingsDestination::general);
        QCOMPARE(view.searchText(), QString());
        QCOMPARE(view.page(), page.data());
        // What lies under the cover is the cover.
        const QPoint row = view.sidebar()->list()->viewport()->mapTo(
            &view,
            view.sidebar()
                ->list()
                ->visualRect(view.sidebar()->model()->indexOf(SettingsDestination::storage))
                .center());
        // QTest hands a click to the widget it is given, whatever lies on top, so this hit test is
        // what shows that a real pointer would meet the cover. childAt() gives the deepest child,
        // which may be a widget inside the cover.
        QWidget* under = view.childAt(row);
        QVERIFY(under == view.cover() || view.cover()->isAncestorOf(under));

        m_fixture->loadGate().setLoading(false);
        QVERIFY(!view.isCovered());
        QVERIFY(view.splitter()->isEnabled());
        QCOMPARE(view.page(), page.data());

        // A search under way survives a load, and a result chosen while loading is dropped.
        view.setSearchText(QStringLiteral("ntfy"));
        m_fixture->loadGate().setLoading(true);
        view.choose(view.results()->rows().first()->entry());
        QCOMPARE(view.searchText(), QStringLiteral("ntfy"));
        QCOMPARE(m_navigation->selection(), SettingsDestination::general);
        m_fixture->loadGate().setLoading(false);
        QCOMPARE(view.searchText(), QStringLiteral("ntfy"));
        QVERIFY(view.results()->isVisible());
    }

    // Tab goes search field, list, page; the arrows step over group titles; Return opens a
    // focused result.
    void theKeyboardReachesEverything()
    {
        SettingsView& view = showView();
        const QList<QWidget*> chain = tabChain(&view);
        const qsizetype search = chain.indexOf(view.sidebar()->searchField());
        const qsizetype list = chain.indexOf(view.sidebar()->list());
        qsizetype page = -1;
        for (qsizetype i = 0; i < chain.size(); ++i) {
            // The page is a container, so its place in the chain is that of the first widget
            // inside it.
            if (view.page()->isAncestorOf(chain[i])) {
                page = i;
                break;
            }
        }
        // indexOf() gives -1 for a missing widget. Requiring search >= 0 and then strictly rising
        // positions rules that out for all three.
        QVERIFY2(search >= 0 && list > search && page > list, qPrintable(QString::number(page)));

        SettingsSidebarList* sidebar = view.sidebar()->list();
        sidebar->setFocus();
        // General is the first page with only a group title above it, so Up has nowhere to go and
        // the selection stays.
        QTest::keyClick(sidebar, Qt::Key_Up);
        QCOMPARE(m_navigation->selection(), SettingsDestination::general);
        QTest::keyClick(sidebar, Qt::Key_Down);
        QCOMPARE(m_navigation->selection(), SettingsDestination::appearance);
        QTest::keyClick(sidebar, Qt::Key_Down);
        QTest::keyClick(sidebar, Qt::Key_Down);
        QCOMPARE(m_navigation->selection(), SettingsDestination::notifications);
        // Notifications is the fourth and last page of the first group, so this step has to pass
        // the second group's title to reach catalog.
        QTest::keyClick(sidebar, Qt::Key_Down);
        QCOMPARE(m_navigation->selection(), SettingsDestination::catalog);
        QTest::keyClick(sidebar, Qt::Key_Up);
        QCOMPARE(m_navigation->selection(), SettingsDestination::notifications);
        QCOMPARE(view.page()->destination(), SettingsDestination::notifications);

        view.setSearchText(QStringLiteral("Telegram"));
        SettingsResultRow* row = resultTitled(view, QStringLiteral("Telegram"));
        QVERIFY(row);
        row->setFocus();
        QTest::keyClick(row, Qt::Key_Return);
        // Retries while the event loop runs, so the search may end a moment after the key press.
        QTRY_COMPARE(view.searchText(), QString());
        QCOMPARE(m_navigation->focusedSection(), std::optional<QString>(QStringLiteral("prefs.notify.channels.title")));
    }
};

VELTRANE_TEST_MAIN(tst_SettingsView)
#include "tst_settingsview.moc"

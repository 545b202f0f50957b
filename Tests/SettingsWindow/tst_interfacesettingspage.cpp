/*
 * Checks the interface settings page in both directions: stored values must show in its controls,
 * and using the controls must write the right raw values. Each test creates a SettingsFixture,
 * optionally with stored values, and builds the page on its settings. It then changes a setting or
 * works a control by click or key, and compares the widgets with the settings and the recorded
 * writes. The fixture is declared before the page, as the page goes on using its settings. The
 * gallery renders the page once for each presence mode in every look.
 */
#include "Support/Window/SettingsFixture.h"
#include "Support/Window/WindowHarness.h"

#include "Settings/ThemePalette.h"
#include "SettingsWindow/IconStyleTile.h"
#include "SettingsWindow/InterfaceSettingsPage.h"
#include "SettingsWindow/SegmentedPicker.h"
#include "SettingsWindow/SettingsStatusBanner.h"
#include "Shell/Kit/MenuBarIconPreview.h"
#include "Support/TestProgram/TestMain.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QComboBox>
#include <QTest>

using namespace WindowHarness;

namespace {

// The mode is the raw stored text, not an enum value, so the page goes through the same parsing as
// it would with saved preferences.
QVariantMap storedPresence(const char* mode)
{
    return {{QStringLiteral("presentationMode"), QString::fromLatin1(mode)}};
}

// The flags follow the order of iconTiles(), with monochrome first and colored second, so {false,
// true} means that colored is chosen. Comparing the whole list also catches two tiles selected at
// once, or none.
QList<bool> tileSelection(const InterfaceSettingsPage& page)
{
    QList<bool> selected;
    for (const IconStyleTile* tile : page.iconTiles())
        selected << tile->isSelected();
    return selected;
}

} // namespace

// The interface page: presence with its warning and icon chooser, the badge row, the icon
// style tiles, the layout pickers and the switches.
class tst_InterfaceSettingsPage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { L10n::setKeyEchoMode(true); }

    // The banner belongs to the tray-only mode alone, while the icon chooser appears in both modes
    // that have a tray icon. The middle row is therefore the only one with both flags true.
    void presenceShowsBannerAndChooser_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("banner");
        QTest::addColumn<bool>("chooser");
        QTest::newRow("both") << "dockAndMenuBar" << false << true;
        QTest::newRow("tray icon only") << "menuBarOnly" << true << true;
        QTest::newRow("window only") << "dockOnly" << false << false;
    }
    void presenceShowsBannerAndChooser()
    {
        QFETCH(QString, mode);
        QFETCH(bool, banner);
        QFETCH(bool, chooser);
        // Stored at the start, and reached from another mode while the page is open.
        SettingsFixture fixture(storedPresence(qPrintable(mode)));
        InterfaceSettingsPage page(fixture.settings());
        // The page is never shown in this test, so isVisible() would be false for all its
        // children. isVisibleTo(&page) tells whether a child would appear once the page does.
        QCOMPARE(page.trayOnlyBanner()->isVisibleTo(&page), banner);
        QCOMPARE(page.iconChooser()->isVisibleTo(&page), chooser);
        QVERIFY(page.badgeRow()->isVisibleTo(&page));
        const AppPresentationMode stored = fixture.settings().presentationMode();
        for (AppPresentationMode other : RawValues::allCases<AppPresentationMode>()) {
            fixture.settings().setPresentationMode(other);
            QVERIFY(page.badgeRow()->isVisibleTo(&page));
        }
        // Going back to the stored mode after visiting the others shows that the banner and
        // chooser are worked out afresh on each change and keep nothing from the modes in between.
        fixture.settings().setPresentationMode(stored);
        QCOMPARE(page.trayOnlyBanner()->isVisibleTo(&page), banner);
        QCOMPARE(page.iconChooser()->isVisibleTo(&page), chooser);
        QCOMPARE(page.presencePicker()->checkedSegment()->text(), TitleKeys::title(stored));
    }

    void pressingTheSelectedTileStoresAgain()
    {
        SettingsFixture fixture({{QStringLiteral("statusBarIconStyle"), QStringLiteral("colored")}});
        InterfaceSettingsPage page(fixture.settings());
        QCOMPARE(tileSelection(page), (QList<bool>{false, true}));
        // Pressing the chosen tile must not switch it off. The value is written once more, and as
        // that is the only write in the list, building the page wrote nothing to this key.
        page.iconTiles()[1]->click();
        QCOMPARE(fixture.defaults().writesOf(QStringLiteral("statusBarIconStyle")), QVariantList{"colored"});
        QCOMPARE(tileSelection(page), (QList<bool>{false, true}));
        page.iconTiles()[0]->click();
        QCOMPARE(fixture.settings().statusBarIconStyle(), StatusBarIconStyle::monochrome);
        QCOMPARE(tileSelection(page), (QList<bool>{true, false}));
        // Selection is also checked through the accessibility interface, since a screen reader
        // gets it from there and not from the way the tile is painted. Both tiles are queried, so
        // that the old choice is seen to lose its selected state.
        QAccessibleInterface* chosen = QAccessible::queryAccessibleInterface(page.iconTiles()[0]);
        QAccessibleInterface* other = QAccessible::queryAccessibleInterface(page.iconTiles()[1]);
        QVERIFY(chosen && other);
        QCOMPARE(chosen->role(), QAccessible::Button);
        QVERIFY(chosen->state().selected);
        QVERIFY(!other->state().selected);
    }

    // Unknown stored values show the defaults; the known ones show themselves.
    void storedValuesShowTheirChoice_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("style colored") << "statusBarIconStyle" << QVariant("colored") << "colored";
        QTest::newRow("style other") << "statusBarIconStyle" << QVariant("rainbow") << "monochrome";
        QTest::newRow("style none") << "statusBarIconStyle" << QVariant() << "monochrome";
        QTest::newRow("catalogue grid") << "catalogPresentation" << QVariant("grid") << "grid";
        QTest::newRow("catalogue other") << "catalogPresentation" << QVariant("table") << "list";
        QTest::newRow("catalogue none") << "catalogPresentation" << QVariant() << "list";
        QTest::newRow("library grid") << "libraryPresentation" << QVariant("grid") << "grid";
        QTest::newRow("library other") << "libraryPresentation" << QVariant(3) << "list";
        QTest::newRow("grouping flat") << "libraryGrouping" << QVariant("flat") << "flat";
        QTest::newRow("grouping other") << "libraryGrouping" << QVariant("byColour") << "byDevice";
    }
    void storedValuesShowTheirChoice()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, stored);
        QFETCH(QString, shown);
        QVariantMap values;
        // An invalid variant is left out of the map, so the "none" rows start with the key absent
        // rather than present and empty.
        if (stored.isValid())
            values.insert(key, stored);
        SettingsFixture fixture(values);
        InterfaceSettingsPage page(fixture.settings());
        QString current;
        if (key == QLatin1String("statusBarIconStyle")) {
            for (const IconStyleTile* tile : page.iconTiles()) {
                if (tile->isSelected())
                    current = RawValues::text(tile->style());
            }
        } else {
            // Keys other than the two named here fall through to the grouping picker, so a new key
            // in the table needs a branch of its own. The raw value is read from the item data and
            // not from its text, which changes with the language.
            QComboBox* picker = key == QLatin1String("catalogPresentation") ? page.catalogPicker()
                : key == QLatin1String("libraryPresentation")               ? page.libraryPicker()
                                                                            : page.groupingPicker();
            // If no tile was selected, current would still be empty here and the comparison would
            // fail.
            current = picker->currentData(ChoiceBinding::rawValueRole).toString();
        }
        QCOMPARE(current, shown);
    }

    void themeChangeRetintsTheTiles()
    {
        SettingsFixture fixture;
        InterfaceSettingsPage page(fixture.settings());
        // The theme changes after the page is built, so this covers the update of existing tiles.
        // The previews are checked one by one because each holds a tint of its own besides the
        // accent of its tile.
        fixture.settings().setSelectedTheme(AppTheme::ruby);
        const QColor ruby = ThemePalette::accentRGB(AppTheme::ruby).toColor();
        for (IconStyleTile* tile : page.iconTiles()) {
            QCOMPARE(tile->accent(), ruby);
            for (const MenuBarIconPreview* preview : tile->previews())
                QCOMPARE(preview->tint(), ruby);
        }
    }

    // Every bound control from the keyboard, the segments and tiles included; the arrow keys
    // move along a segmented picker and choose.
    void worksFromTheKeyboard()
    {
        ScopedLanguage english(QStringLiteral("en")); // real titles: the segments fit in a row
        SettingsFixture fixture;
        InterfaceSettingsPage page(fixture.settings());
        page.resize(860, 1400);
        page.show();
        VERIFY_NO_PROBLEMS(checkBoundControls(&page, fixture.defaults()));

        // The check above has already worked the controls, so the density is put back to a known
        // value before the key press.
        fixture.settings().setInterfaceDensity(InterfaceDensity::comfortable);
        QAbstractButton* first = page.densityPicker()->segments().first();
        first->setFocus(Qt::TabFocusReason);
        // Clearing comes after the setter and the focus change, so the list compared below holds
        // only what the arrow key wrote: one step right from comfortable gives the single write
        // "balanced".
        fixture.defaults().clearWrites();
        QTest::keyClick(first, Qt::Key_Right);

        QCOMPARE(fixture.settings().interfaceDensity(), InterfaceDensity::balanced);
        QCOMPARE(fixture.defaults().writesOf(QStringLiteral("interfaceDensity")), QVariantList{"balanced"});
        // The picker must still be laid out as a row, which the English titles are there to
        // ensure. Focus has to move together with the choice, or the next arrow key would start
        // from the old segment.
        QVERIFY(!page.densityPicker()->isStacked());
        QVERIFY(page.densityPicker()->segments()[1]->hasFocus());
    }

    void tabReachesEveryPickerAndTileInOrder()
    {
        SettingsFixture fixture;
        InterfaceSettingsPage page(fixture.settings());
        page.resize(860, 1400);
        page.show();
        // One stop a picker, at its chosen option.
        const QList<QWidget*> expected{page.presencePicker()->checkedSegment(),
                                       page.iconTiles()[0],
                                       page.badgePicker(),
                                       page.densityPicker()->checkedSegment(),
                                       page.catalogPicker(),
                                       page.libraryPicker(),
                                       page.groupingPicker()};
        QList<QWidget*> chain = tabChain(&page);
        // Widgets outside the expected list, such as the switches, are dropped while the order of
        // the rest is kept: a chain of picker, switch, tile becomes picker, tile. A missing stop
        // leaves the chain shorter than expected and a swapped pair changes its order, so either
        // one fails the comparison.
        chain.erase(std::remove_if(chain.begin(), chain.end(), [&](QWidget* w) { return !expected.contains(w); }),
                    chain.end());
        QCOMPARE(chain, expected);
    }

    // The row names become part of the picture names, as in "settings-interface-page-tray-only",
    // so they must stay distinct and renaming one renames its pictures.
    void gallery_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("both") << "dockAndMenuBar";
        QTest::newRow("tray-only") << "menuBarOnly";
        QTest::newRow("window-only") << "dockOnly";
    }
    void gallery()
    {
        QFETCH(QString, mode);
        SettingsFixture fixture(storedPresence(qPrintable(mode)));
        VERIFY_NO_PROBLEMS(renderEveryLook(QStringLiteral("settings-interface-page-%1").arg(QTest::currentDataTag()),
                                           QSize(860, 600),
                                           [&](const Look&) { return new InterfaceSettingsPage(fixture.settings()); }));
    }
};

VELTRANE_TEST_MAIN(tst_InterfaceSettingsPage)
#include "tst_interfacesettingspage.moc"

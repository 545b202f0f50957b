/*
 * Checks the fixed facts about the settings pages (raw values, sidebar groups, symbols, texts) and
 * the behaviour of the navigation object that holds the current page and section. Key-echo mode is
 * switched on once, so most tests compare text keys and do not depend on wording. The symbol and
 * text test instead opens a language scope to look up real texts. The last test records the
 * navigation's signals in a list, because their order is what it checks.
 */
#include "Support/Window/WindowHarness.h"

#include "SettingsWindow/SettingsDestination.h"
#include "SettingsWindow/SettingsNavigation.h"
#include "Shell/Kit/SymbolCatalog.h"
#include "Support/L10n/L10n.h"
#include "Support/TestProgram/TestMain.h"

#include <QSignalSpy>
#include <QTest>

namespace Destinations = SettingsDestinations;

// The pages of the settings window and the one navigation state.
class tst_SettingsNavigation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the first test; with echo on, a title lookup gives its key, such as
    // "prefs.group.app".
    void initTestCase() { L10n::setKeyEchoMode(true); }

    // The expected values are wrapped in std::optional because a streamed value must have exactly
    // the column's type; a bare enumerator would not match it.
    void rawValuesParseExactly_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<std::optional<SettingsDestination>>("expected");
        QTest::newRow("storage") << "storage" << std::optional(SettingsDestination::storage);
        // Case counts: "Storage" gives an empty optional although "storage" parses.
        QTest::newRow("capitalised") << "Storage" << std::optional<SettingsDestination>();
        QTest::newRow("processing page") << "advanced" << std::optional(SettingsDestination::advanced);
        // The page whose texts say "processing" has the raw value "advanced", so its title word
        // must not parse.
        QTest::newRow("processing title") << "processing" << std::optional<SettingsDestination>();
        // A leading space is not trimmed away.
        QTest::newRow("padded") << " about" << std::optional<SettingsDestination>();
        QTest::newRow("empty") << "" << std::optional<SettingsDestination>();
    }
    void rawValuesParseExactly()
    {
        QFETCH(QString, raw);
        QFETCH(std::optional<SettingsDestination>, expected);
        QCOMPARE(Destinations::fromRawValue(raw), expected);
    }

    // Four groups of 4, 5, 1 and 1 pages in sidebar order, each page once.
    void groupsHoldEveryPageOnce()
    {
        const QList<Destinations::Group>& groups = Destinations::groups();
        QStringList titles;
        QList<qsizetype> sizes;
        QList<SettingsDestination> pages;
        for (const Destinations::Group& group : groups) {
            titles << group.title;
            sizes << group.pages.size();
            // Appends the group's pages one by one, which flattens the groups into a single list
            // in sidebar order.
            pages << group.pages;
        }
        QCOMPARE(
            titles,
            (QStringList{"prefs.group.app", "prefs.group.firmware", "prefs.group.devices", "prefs.group.account"}));
        QCOMPARE(sizes, (QList<qsizetype>{4, 5, 1, 1}));
        // One comparison covers order, gaps and repeats: the 4 + 5 + 1 + 1 = 11 flattened pages
        // must equal the full list of cases. A page added to the enum but to no group fails here.
        QCOMPARE(pages, RawValues::allCases<SettingsDestination>());
    }

    // Raw value and text keys differ for this page, so renaming one to match the other breaks this
    // test.
    void theProcessingPageKeepsItsRawValue()
    {
        QCOMPARE(RawValues::text(SettingsDestination::advanced), QStringLiteral("advanced"));
        QCOMPARE(Destinations::title(SettingsDestination::advanced), QStringLiteral("prefs.processing.title"));
        QCOMPARE(Destinations::subtitle(SettingsDestination::advanced), QStringLiteral("prefs.processing.subtitle"));
        QCOMPARE(Destinations::symbol(SettingsDestination::advanced).toString(),
                 QStringLiteral("arrow.triangle.branch"));
    }

    // Every page has a drawn symbol and its texts in both languages.
    void everyPageHasItsSymbolAndTexts()
    {
        for (const QString& language : {QStringLiteral("en"), QStringLiteral("it")}) {
            // Made anew in each round, so titles and missing keys are gathered for one language at
            // a time.
            WindowHarness::ScopedLanguage scoped(language);
            QSet<QString> titles;
            for (SettingsDestination page : RawValues::allCases<SettingsDestination>()) {
                QVERIFY2(SymbolCatalog::resourcePath(Destinations::symbol(page).toString()),
                         qPrintable(Destinations::symbol(page).toString()));
                // A set drops repeats, so two pages sharing a title in one language would leave
                // fewer than 11 entries.
                titles.insert(Destinations::title(page));
                QVERIFY(!Destinations::subtitle(page).isEmpty());
            }
            QCOMPARE(titles.size(), qsizetype(11));
            // Read after the lookups above, so a key without text in this language shows up here.
            QCOMPARE(scoped.takeMissingKeys(), QStringList());
        }
    }

    void aFreshNavigationIsAtGeneralWithoutFocus()
    {
        const SettingsNavigation navigation;
        QCOMPARE(navigation.selection(), SettingsDestination::general);
        QCOMPARE(navigation.focusedSection(), std::nullopt);
    }

    // The section changes before the page, so a page made for the new selection finds it.
    void theSectionIsSetBeforeThePage()
    {
        SettingsNavigation navigation;
        QStringList events;
        // The handler appends during the emit, as sender and receiver live in the same thread, so
        // the list keeps the true signal order.
        connect(&navigation, &SettingsNavigation::focusedSectionChanged, this,
                [&](const std::optional<QString>& section) {
                    events << QStringLiteral("section ") + section.value_or(QStringLiteral("-"));
                });
        connect(&navigation, &SettingsNavigation::selectionChanged, this, [&](SettingsDestination page) {
            // The section is read from the navigation inside the handler, which shows what a page
            // built at that moment would find.
            events << QStringLiteral("page %1 at %2")
                          .arg(RawValues::text(page), navigation.focusedSection().value_or(QStringLiteral("-")));
        });
        navigation.navigate(SettingsDestination::storage, QStringLiteral("Firmware Folder"));
        // The same place again changes nothing; a link row clears the section.
        navigation.navigate(SettingsDestination::storage, QStringLiteral("Firmware Folder"));
        navigation.navigate(SettingsDestination::advanced, std::nullopt);
        // Three calls give four events: two for the first, none for the repeat, two for the last,
        // where "-" stands for the cleared section.
        QCOMPARE(events,
                 (QStringList{"section Firmware Folder", "page storage at Firmware Folder", "section -",
                              "page advanced at -"}));
    }
};

// The test class is declared in a .cpp file, so its moc output has to be included below it.
VELTRANE_TEST_MAIN(tst_SettingsNavigation)
#include "tst_settingsnavigation.moc"

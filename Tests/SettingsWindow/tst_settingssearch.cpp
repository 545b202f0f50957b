/*
 * Checks the settings search from its data up to its results. The index is compared entry by entry
 * in key-echo mode, which fixes both content and order; the search tests then name entries by
 * their 1-based position in that order, so moving or inserting an entry shifts the expected
 * numbers too. Searches run in real English and Italian texts inside a language scope. Further
 * tests tie each section to a card on its page and check the folding of case and accents on its
 * own.
 */
#include "Support/Window/WindowHarness.h"

#include "SettingsWindow/SettingsCardTitles.h"
#include "SettingsWindow/SettingsSearchEntry.h"
#include "Support/L10n/L10n.h"
#include "Support/TestProgram/TestMain.h"

#include <QTest>

namespace {

// The positions (1-based) of the entries a search finds.
QList<int> positionsFound(const QString& text)
{
    // Tries each entry on its own with matches(), separately from results(), so the search test
    // can hold the two against each other. A text that finds nothing gives an empty list.
    QList<int> found;
    const QList<SettingsSearchEntry> index = SettingsSearchEntry::index();
    for (qsizetype i = 0; i < index.size(); ++i) {
        // The loop counts from 0 and the expected lists from 1, so the entry at index 18 is
        // reported as 19.
        if (index[i].matches(text))
            found.append(int(i + 1));
    }
    return found;
}

// What a blank search must find. The 45 is the length of the index and has to change together with
// the list of expected lines below.
QList<int> everyPosition()
{
    QList<int> all;
    for (int i = 1; i <= 45; ++i)
        all.append(i);
    return all;
}

} // namespace

// The search index and its matching rule.
class tst_SettingsSearch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Echoed keys keep the index listing independent of wording; tests that need real texts open a
    // language scope of their own.
    void initTestCase() { L10n::setKeyEchoMode(true); }

    // The index in key-echo mode, one line per entry: page, title, detail and section
    // ("=" the title itself, "-" none).
    void theIndexHoldsItsEntriesInOrder()
    {
        QStringList lines;
        for (const SettingsSearchEntry& entry : SettingsSearchEntry::index()) {
            // The missing section is tested first, since the later branches dereference the
            // optional. The crash entry, for example, prints "prefs.privacy.title" because its
            // section differs from its own title, while the about entry prints "-".
            const QString section = !entry.section ? QStringLiteral("-")
                : *entry.section == entry.title    ? QStringLiteral("=")
                                                   : *entry.section;
            lines << QStringList{RawValues::text(entry.destination), entry.title, entry.detail, section}.join(u' ');
        }
        // The order is part of the check, and the positions in the search rows count along this
        // list: "notifications Telegram" is the 21st line, hence 21 there. Where a line is split
        // over two literals, the compiler joins them, so the space at the end of the first half is
        // needed.
        const QStringList expected{
            "general settings.language.title settings.language.relaunch_note =",
            "general prefs.startup.title redesign.settings.search.startup =",
            "general settings.updates.title settings.updates.subtitle =",
            "general prefs.safety.title prefs.safety.confirm.detail =",
            "general prefs.access.title prefs.access.subtitle =",
            "general prefs.privacy.title prefs.privacy.local.detail =",
            "general prefs.privacy.crash.title prefs.privacy.crash.detail prefs.privacy.title",
            "appearance settings.appearance.theme.title settings.appearance.theme.footer =",
            "appearance settings.appearance.mode.title redesign.settings.search.appearance "
            "settings.appearance.theme.title",
            "appearance settings.background.banner.title settings.background.banner.subtitle =",
            "appearance settings.background.window.title settings.background.window.subtitle =",
            "appearance prefs.appicon.title prefs.appicon.subtitle =",
            "interface prefs.presence.title prefs.presence.subtitle =",
            "interface prefs.menubar.icon prefs.menubar.hint prefs.presence.title",
            "interface prefs.dockbadge.title prefs.dockbadge.detail prefs.presence.title",
            "interface prefs.layout.title redesign.settings.search.layout =",
            "interface prefs.visibility.title redesign.settings.search.visibility =",
            "notifications prefs.notify.mac.title prefs.notify.mac.download.detail =",
            "notifications prefs.notify.channels.title prefs.notify.channels.subtitle =",
            "notifications ntfy prefs.notify.ntfy.detail prefs.notify.channels.title",
            "notifications Telegram prefs.notify.telegram.detail prefs.notify.channels.title",
            "notifications Discord prefs.notify.discord.detail prefs.notify.channels.title",
            "notifications prefs.notify.webhook.title prefs.notify.webhook.detail prefs.notify.channels.title",
            "notifications prefs.notify.events.title prefs.notify.events.subtitle =",
            "catalog prefs.catalog.types.title prefs.catalog.types.subtitle =",
            "catalog prefs.catalog.betas.title prefs.catalog.betas.detail prefs.catalog.versions.title",
            "catalog prefs.catalog.empty.title prefs.catalog.empty.detail prefs.catalog.versions.title",
            "downloads prefs.downloads.parallel.title prefs.downloads.parallel.detail =",
            "downloads prefs.downloads.verify.title prefs.downloads.verify.detail =",
            "storage prefs.storage.folder.title prefs.storage.folder.subtitle =",
            "storage prefs.storage.superseded.title prefs.storage.superseded.subtitle =",
            "storage prefs.storage.retention.title prefs.storage.retention.detail prefs.storage.superseded.title",
            "storage prefs.storage.delete.title prefs.storage.delete.subtitle =",
            "storage prefs.storage.budget.title prefs.storage.budget.detail =",
            "advanced prefs.processing.compression.title prefs.processing.compression.subtitle =",
            "advanced prefs.processing.icloud.title prefs.processing.icloud.subtitle =",
            "automation prefs.automation.schedule.title prefs.automation.schedule.subtitle =",
            "automation prefs.automation.watched.title prefs.automation.watched.subtitle =",
            "automation prefs.automation.wake.title prefs.automation.wake.subtitle =",
            "automation prefs.automation.report.title redesign.settings.search.report =",
            "automation prefs.automation.test.title prefs.automation.test.subtitle =",
            "devices Apple Configurator prefs.devices.configurator.subtitle "
            "settings.advanced.installer.get_configurator",
            "devices prefs.devices.arrival.title prefs.devices.arrival.subtitle =",
            "devices prefs.devices.install.title prefs.devices.install.subtitle =",
            "about prefs.about.title prefs.about.subtitle -",
        };
        QCOMPARE(lines, expected);
        // Index 29 is the 30th line above. The id starts with the page's raw value and a colon;
        // the title part is a key here because echo mode is on.
        QCOMPARE(SettingsSearchEntry::index()[29].id(), QStringLiteral("storage:prefs.storage.folder.title"));
    }

    // Each row gives a language, the typed text and the 1-based positions it must find, in index
    // order.
    void searching_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<int>>("found");
        // Both entries whose texts name Telegram: its own and the channels card's.
        QTest::newRow("lower case") << "en" << "telegram" << QList<int>{19, 21};
        // Capitals, accents and combining marks in the typed text must all lead to the same two
        // entries as the plain word.
        QTest::newRow("capitals") << "en" << "TELEGRAM" << QList<int>{19, 21};
        QTest::newRow("accents") << "en" << "télégram" << QList<int>{19, 21};
        // Here each accent is a separate combining character after its "e", unlike the single
        // accented letters in the row before.
        QTest::newRow("decomposed accent") << "en" << "te\u0301le\u0301gram" << QList<int>{19, 21};
        // A part from the middle of a word is enough; no match at a word's start is needed.
        QTest::newRow("inside a word") << "en" << "legra" << QList<int>{19, 21};
        // A word of the page's title and one of an entry's detail, in either order.
        QTest::newRow("page and detail") << "en" << "storage replaces" << QList<int>{31};
        // A tab separates words as a space does, and neither order nor case matters.
        QTest::newRow("detail and page") << "en" << "REPLACES\tStorage" << QList<int>{31};
        // Every word has to be found in the same entry. "telegram" alone finds 19 and 21 and
        // "storage replaces" finds 31, but no entry holds both words of this row.
        QTest::newRow("a word nowhere") << "en" << "storage telegram" << QList<int>{};
        // The section names the card to show; it is not searched.
        QTest::newRow("section only") << "en" << "filters" << QList<int>{};
        // Without a word there is nothing to fail on, so the whole index is found.
        QTest::newRow("blank") << "en" << "" << everyPosition();
        // The no-break space and the em space count as white space too; treated as a word, they
        // would narrow the result.
        QTest::newRow("white space") << "en" << " \t\n\u00a0\u2003" << everyPosition();
        QTest::newRow("italian page and detail") << "it" << "archiviazione sostituito" << QList<int>{31};
        QTest::newRow("italian accents") << "it" << "telegràm" << QList<int>{19, 21};
        QTest::newRow("italian section only") << "it" << "filtri" << QList<int>{};
        // The typed word lacks the accent of the Italian "modalità", so the entry's text has to be
        // folded as well as the typed one.
        QTest::newRow("italian accent folded") << "it" << "modalita colore" << QList<int>{9};
    }
    void searching()
    {
        QFETCH(QString, language);
        QFETCH(QString, text);
        QFETCH(QList<int>, found);
        // Has to come before the index is built, because the entries take their texts in the
        // language in use.
        WindowHarness::ScopedLanguage scoped(language);
        QCOMPARE(positionsFound(text), found);
        // Results keep the index order: the ones found, in their places.
        QList<SettingsSearchEntry> expected;
        const QList<SettingsSearchEntry> index = SettingsSearchEntry::index();
        // Turns the 1-based positions back into entries: {19, 21} picks index[18] and index[20].
        // An empty list leaves nothing expected, so results() must then be empty.
        for (int position : found)
            expected << index[position - 1];
        // Compares whole entries in order, so results() may neither sort by relevance nor repeat
        // an entry.
        QCOMPARE(SettingsSearchEntry::results(text), expected);
        QCOMPARE(scoped.takeMissingKeys(), QStringList());
    }

    // A section names a card its page shows, by the same localised title, in both languages.
    void everySectionIsACardOfItsPage()
    {
        for (const QString& language : {QStringLiteral("en"), QStringLiteral("it")}) {
            WindowHarness::ScopedLanguage scoped(language);
            // The index is fetched again inside the scope, so its sections are in the same
            // language as the card titles built below.
            for (const SettingsSearchEntry& entry : SettingsSearchEntry::index()) {
                // An entry may go without a section just on the about page; elsewhere a missing
                // one fails here instead of being skipped.
                if (!entry.section) {
                    QCOMPARE(entry.destination, SettingsDestination::about);
                    continue;
                }
                QStringList cards;
                // The page lists its cards as keys while the section is already localised, so the
                // keys are translated before comparing.
                for (const char* key : SettingsCardTitle::ofPage(entry.destination))
                    cards << L10n::tr(QString::fromLatin1(key));
                // On failure the message gives the entry's id and the section that no card
                // carries.
                QVERIFY2(cards.contains(*entry.section),
                         qPrintable(entry.id() + QStringLiteral(" -> ") + *entry.section));
            }
            QCOMPARE(scoped.takeMissingKeys(), QStringList());
        }
    }

    // Tests the folding directly, so a fault in it can be told apart from one in the matching.
    void foldingDropsCaseAndMarks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("folded");
        QTest::newRow("capitals") << "ÉTÉ" << "ete";
        // Two code points go in and one comes out: the mark is dropped and its base letter stays.
        QTest::newRow("combining mark") << "e\u0301" << "e";
        QTest::newRow("cedilla") << "Ça" << "ca";
        // Text that is already lower case and unaccented comes back unchanged.
        QTest::newRow("plain") << "ntfy" << "ntfy";
    }
    void foldingDropsCaseAndMarks()
    {
        QFETCH(QString, text);
        QFETCH(QString, folded);
        QCOMPARE(SettingsSearch::fold(text), folded);
    }
};

VELTRANE_TEST_MAIN(tst_SettingsSearch)
#include "tst_settingssearch.moc"

/*
 * Tests localized text from the bottom up: filling format specifiers, parsing .strings tables, and
 * looking keys up in the chosen language with English behind it. Lookups go through one shared
 * Localizer whose table root, language and key-echo mode persist between calls, so each test
 * starts from the state init() sets. The last two tests read the shipped tables from the program's
 * resources and check their content instead of the code.
 */
#include "Support/Fixtures/Printers.h"
#include "Support/L10n/L10n.h"
#include "Support/L10n/LocalizedString.h"
#include "Support/L10n/Plural.h"
#include "Support/L10n/StringFormat.h"
#include "Support/L10n/StringsTable.h"
#include "Support/TestProgram/TestMain.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <limits>

using namespace L10n;

class TestL10n : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each test function and each data row. The tests rely on it:
    // several end in another language, in key-echo mode or with a table root in a temporary
    // folder. Recording of missing keys is not reset here, so a test that turns it on has to turn
    // it off.
    void init()
    {
        Localizer::shared().setTableRoot(QStringLiteral(":/l10n"));
        setKeyEchoMode(false);
        setPreferredLanguages({QStringLiteral("en")});
    }

    void englishTextIsFilled()
    {
        const QString expected = QStringLiteral("The server answered with HTTP status 404.");
        QCOMPARE(L10n::tr(QStringLiteral("error.http %lld"), 404), expected);
        // The same text must come out whether the arguments are passed one by one, as a list, or
        // kept in a LocalizedString until text() is called.
        QCOMPARE(L10n::tr(QStringLiteral("error.http %lld"), QVariantList{qint64(404)}), expected);

        const LocalizedString message{QStringLiteral("error.http %lld"), {404}};
        QCOMPARE(message.text(), expected);
        QCOMPARE(message, (LocalizedString{QStringLiteral("error.http %lld"), {404}}));
        // Equality covers the arguments as well as the key; the same message with another status
        // is a different one.
        QVERIFY(message != (LocalizedString{QStringLiteral("error.http %lld"), {500}}));
    }

    void unknownKeyShowsTheKey()
    {
        QCOMPARE(L10n::tr(QStringLiteral("no.such.key")), QStringLiteral("no.such.key"));
        // A key without an entry serves as its own format, so its specifiers are still filled from
        // the arguments.
        QCOMPARE(L10n::tr(QStringLiteral("no.such.key %@ %lld"), QStringLiteral("x"), 3),
                 QStringLiteral("no.such.key x 3"));
    }

    void keyEchoModeShowsKeyWithArguments()
    {
        setKeyEchoMode(true);
        QCOMPARE(L10n::tr(QStringLiteral("error.http %lld"), 404), QStringLiteral("error.http 404"));
        // LocalizedString::text() follows the mode too, not just tr().
        QCOMPARE((LocalizedString{QStringLiteral("error.untrusted_url %@"), {QStringLiteral("http://a")}}).text(),
                 QStringLiteral("error.untrusted_url http://a"));
        setKeyEchoMode(false);
        // Leaving the mode must take effect on the next lookup, with no echoed text left over.
        QVERIFY(L10n::tr(QStringLiteral("error.http %lld"), 404) != QStringLiteral("error.http 404"));
    }

    // A count of one takes the singular entry where the table has one, in both languages;
    // other counts, and keys without one, take the plural text.
    void pluralForms_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QString>("expected");
        QTest::newRow("en 1") << "en" << qint64(1) << "Checking for version 18.2: 1 device to check.";
        QTest::newRow("en 0") << "en" << qint64(0) << "Checking for version 18.2: 0 devices to check.";
        QTest::newRow("en 2") << "en" << qint64(2) << "Checking for version 18.2: 2 devices to check.";
        QTest::newRow("it 1") << "it" << qint64(1) << "Controllo della versione 18.2: 1 dispositivo da controllare.";
        QTest::newRow("it 3") << "it" << qint64(3) << "Controllo della versione 18.2: 3 dispositivi da controllare.";
    }

    void pluralForms()
    {
        QFETCH(QString, language);
        QFETCH(qint64, count);
        QFETCH(QString, expected);
        setPreferredLanguages({language});
        // The count goes in twice: first to choose between singular and plural, then as the second
        // argument, which fills %lld after the version has filled %@. With 1 in English this gives
        // "18.2: 1 device", with 0 "18.2: 0 devices".
        QCOMPARE(L10n::trPlural(QStringLiteral("activity.auto_launch.start.message %@ %lld"), count,
                                QStringLiteral("18.2"), count),
                 expected);
        // No singular entry: the one text serves every count, and looking for one notes no
        // missing key in the window tests' recording.
        Localizer::shared().setRecordingMissingKeys(true);
        // countText() takes the number once and uses it both to choose the form and to fill the
        // text.
        QCOMPARE(L10n::countText(QStringLiteral("error.http %lld"), 1), L10n::tr(QStringLiteral("error.http %lld"), 1));
        QCOMPARE(Localizer::shared().takeMissingKeys(), QStringList());
        Localizer::shared().setRecordingMissingKeys(false);
        setKeyEchoMode(true);
        // Echo shows the key as the caller wrote it, also for a count of one. The mode stays on at
        // the end; init() clears it before the next row.
        QCOMPARE(L10n::countText(QStringLiteral("secrets.migrated %lld"), 1), QStringLiteral("secrets.migrated 1"));
    }

    void italianIsChosenAndDiffers()
    {
        const QString english = L10n::tr(QStringLiteral("error.http %lld"), 404);
        setPreferredLanguages({QStringLiteral("it")});
        QCOMPARE(currentLanguage(), QStringLiteral("it"));
        const QString italian = L10n::tr(QStringLiteral("error.http %lld"), 404);
        QCOMPARE(italian, QStringLiteral("Il server ha risposto con lo stato HTTP 404."));
        QVERIFY(italian != english);
        // A regional tag falls back to its base language, so en-GB gives the same text as en.
        setPreferredLanguages({QStringLiteral("en-GB")});
        QCOMPARE(L10n::tr(QStringLiteral("error.http %lld"), 404), english);
    }

    void languageChoice_data()
    {
        QTest::addColumn<QStringList>("preferred");
        QTest::addColumn<QString>("systemLocale");
        QTest::addColumn<QString>("expected");
        QTest::newRow("it") << QStringList{"it"} << "en_US" << "it";
        QTest::newRow("it-IT first") << QStringList{"it-IT", "en"} << "en_US" << "it";
        QTest::newRow("en first on Italian system") << QStringList{"en", "it"} << "it_IT" << "en";
        QTest::newRow("other language, Italian system") << QStringList{"fr"} << "it_IT" << "it";
        // Italian is second in the list and is still not taken. Only the first preference counts;
        // when it is neither English nor Italian the system locale decides, and when that is
        // neither as well, the result is English.
        QTest::newRow("other language, German system") << QStringList{"fr", "it"} << "de_DE" << "en";
        QTest::newRow("none, Italian system") << QStringList{} << "it_IT" << "it";
        QTest::newRow("none, English system") << QStringList{} << "en_GB" << "en";
    }

    void languageChoice()
    {
        QFETCH(QStringList, preferred);
        QFETCH(QString, systemLocale);
        QFETCH(QString, expected);
        // The locale is passed in, so the rows do not depend on the machine the test runs on.
        QCOMPARE(Localizer::languageFor(preferred, QLocale(systemLocale)), expected);
    }

    void specifiers_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QVariantList>("arguments");
        QTest::addColumn<QString>("expected");
        // The argument's integer type need not match the specifier: an int fills %lld and a qint64
        // fills %d.
        QTest::newRow("in order") << "%@ has %lld of %d" << QVariantList{"iPhone", 3, qint64(5)} << "iPhone has 3 of 5";
        QTest::newRow("positional") << "%2$@ before %1$@" << QVariantList{"a", "b"} << "b before a";
        QTest::newRow("positional integer") << "%2$lld/%1$lld" << QVariantList{1, 2} << "2/1";
        // A positional specifier does not move the running position: after %2$@ has taken b, the
        // plain ones still begin with a.
        QTest::newRow("positional leaves order") << "%2$@ %@ %@" << QVariantList{"a", "b"} << "b a b";
        QTest::newRow("percent") << "100%% of %lld%%" << QVariantList{7} << "100% of 7%";
        // The smallest qint64 and the largest quint64 would both come out wrong if they passed
        // through a double or a narrower or wrongly signed type.
        QTest::newRow("64-bit") << "%lld %llu"
                                << QVariantList{std::numeric_limits<qint64>::min(), qulonglong(18446744073709551615ull)}
                                << "-9223372036854775808 18446744073709551615";
        QTest::newRow("ld i u") << "%ld %i %u" << QVariantList{-1, 2, 3} << "-1 2 3";
        // 1.25 is exact in binary and lies halfway between two results; the tie goes to the even
        // digit, so 1.2 and not 1.3. Without a precision %f writes six decimals.
        QTest::newRow("fixed") << "%.1fs %.2f %f" << QVariantList{1.25, 2.0, 0.5} << "1.2s 2.00 0.500000";
        // A width pads on the left, a minus sign moves the padding to the right, and a leading 0
        // pads with zeros.
        QTest::newRow("width") << "[%5.1f][%-3@][%03lld]" << QVariantList{3.14159, "x", 7} << "[  3.1][x  ][007]";
        // The sign counts towards the width and stands before the zeros: -1.5 in %06.2f is the six
        // characters -01.50.
        QTest::newRow("signed decimals") << "%+.1f|%06.2f|%e|%g" << QVariantList{2.0, -1.5, 1234.5, 0.0001}
                                         << "+2.0|-01.50|1.234500e+03|0.0001";
        // A specifier without an argument, positional or not, leaves nothing behind, and the text
        // around it stays.
        QTest::newRow("missing arguments") << "a%@b%lldc%.1fd%2$@" << QVariantList{} << "abcd";
        // Text that is no number gives an empty place, not a 0 that would look like a real value.
        QTest::newRow("unusable argument") << "[%lld]" << QVariantList{"text"} << "[]";
        // A percent sign that starts no known specifier is ordinary text, also as the last
        // character.
        QTest::newRow("unknown specifier kept") << "50%w %" << QVariantList{1} << "50%w %";
        QTest::newRow("extra arguments ignored") << "%@" << QVariantList{"a", "b"} << "a";
        QTest::newRow("no specifiers") << "plain" << QVariantList{1} << "plain";
    }

    void specifiers()
    {
        QFETCH(QString, format);
        QFETCH(QVariantList, arguments);
        QFETCH(QString, expected);
        QCOMPARE(StringFormat::fill(format, arguments), expected);
    }

    void tableParsing()
    {
        const QString text = QStringLiteral("/* header\n   \"commented\" = \"out\"; */\n"
                                            "// line comment \"x\" = \"y\";\n"
                                            "\"plain\" = \"Plain\";\n"
                                            "\"escapes %@\"=\"Say \\\"hi\\\"\\nto \\\\ %@ \\u00E8\";  // trailing\n"
                                            "\"broken\" = \"no semicolon\"\n"
                                            "\"after\" /* inline */ = /* here */ \"still parsed\";\n"
                                            "\"short\";\n"
                                            "unquoted = \"x\";\n"
                                            "\"last\" = \"Ultimo\";\n");
        const StringsTable table = StringsTable::parse(text);
        QCOMPARE(table.value(QStringLiteral("plain")), QStringLiteral("Plain"));
        // The table's escapes are resolved when it is parsed, but %@ stays, since it is filled
        // only at lookup.
        QCOMPARE(table.value(QStringLiteral("escapes %@")), QStringLiteral("Say \"hi\"\nto \\ %@ \u00E8"));
        QCOMPARE(table.value(QStringLiteral("after")), QStringLiteral("still parsed"));
        // An entry with no value stands for its own key.
        QCOMPARE(table.value(QStringLiteral("short")), QStringLiteral("short"));
        QCOMPARE(table.value(QStringLiteral("last")), QStringLiteral("Ultimo"));
        QVERIFY(!table.contains(QStringLiteral("commented")));
        QVERIFY(!table.contains(QStringLiteral("x")));
        QVERIFY(!table.contains(QStringLiteral("broken")));
        // plain, escapes, after, short and last; neither the faulty entries nor the commented ones
        // count.
        QCOMPARE(table.size(), 5);
        QCOMPARE(table.errors().size(), 2);
        // The number is that of the line with the faulty entry, not of the one where parsing
        // resumes.
        QVERIFY2(table.errors().at(0).startsWith(QStringLiteral("line 6:")), qPrintable(table.errors().at(0)));
        QVERIFY2(table.errors().at(1).startsWith(QStringLiteral("line 9:")), qPrintable(table.errors().at(1)));

        // Text that ends inside a string costs only the open entry; the finished one before it is
        // kept.
        const StringsTable unterminated = StringsTable::parse(QStringLiteral("\"a\" = \"b\";\n\"c\" = \"open"));
        QCOMPARE(unterminated.size(), 1);
        QCOMPARE(unterminated.errors().size(), 1);
    }

    // Every subsystem's tables merge, the chosen language falls back to English per key,
    // and a key missing in both shows as the key.
    void tablesMergeWithEnglishFallback()
    {
        QTemporaryDir root;
        QVERIFY(root.isValid());
        // QFile does not create folders, so the path is made first. The file is closed when the
        // lambda returns, so its bytes are on disk before the Localizer reads them. A failed
        // QVERIFY in here leaves only the lambda, not the test.
        auto write = [&](const QString& relative, const QByteArray& bytes) {
            QDir().mkpath(QFileInfo(root.filePath(relative)).absolutePath());
            QFile file(root.filePath(relative));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        };
        write(QStringLiteral("en/Alpha.strings"), "\"a\" = \"A en\";\n\"only.en %lld\" = \"only English %lld\";");
        write(QStringLiteral("en/Beta.strings"), "\"b\" = \"B en\";");
        // The file starts with a UTF-8 byte order mark, which must not become part of the first
        // key or make the entry fail.
        write(QStringLiteral("it/Alpha.strings"), "\xEF\xBB\xBF\"a\" = \"A it\";");
        write(QStringLiteral("it/Beta.strings"), "\"b\" = \"B \xC3\xA8\";");
        // Only .strings files are tables; if this one were read, a could come out as "wrong".
        write(QStringLiteral("it/Ignored.txt"), "\"a\" = \"wrong\";");

        Localizer::shared().setTableRoot(root.path());
        setPreferredLanguages({QStringLiteral("it")});
        QCOMPARE(L10n::tr(QStringLiteral("a")), QStringLiteral("A it"));
        QCOMPARE(L10n::tr(QStringLiteral("b")), QStringLiteral("B \u00E8"));
        QCOMPARE(L10n::tr(QStringLiteral("only.en %lld"), 2), QStringLiteral("only English 2"));
        // This key is in the shipped tables, but the new root replaces them instead of adding to
        // them, so the key itself shows.
        QCOMPARE(L10n::tr(QStringLiteral("error.http %lld"), 404), QStringLiteral("error.http 404"));
        setPreferredLanguages({QStringLiteral("en")});
        QCOMPARE(L10n::tr(QStringLiteral("a")), QStringLiteral("A en"));
        QCOMPARE(L10n::tr(QStringLiteral("b")), QStringLiteral("B en"));

        // The window tests' recording: a key the chosen language lacks is noted once, also
        // when English had it; key-echo lookups and recording switched off note nothing.
        Localizer& localizer = Localizer::shared();
        setPreferredLanguages({QStringLiteral("it")});
        localizer.setRecordingMissingKeys(true);
        // Found in Italian, so not noted. The next two are missing there and are noted, although
        // English fills the first of them.
        L10n::tr(QStringLiteral("a"));
        L10n::tr(QStringLiteral("only.en %lld"), 1);
        L10n::tr(QStringLiteral("nowhere"));
        // Same key with another argument: the key is noted, not the filled text, so this adds
        // nothing.
        L10n::tr(QStringLiteral("only.en %lld"), 2);
        setKeyEchoMode(true);
        L10n::tr(QStringLiteral("echoed"));
        setKeyEchoMode(false);
        // Keys come in the order they were first missed.
        QCOMPARE(localizer.takeMissingKeys(), (QStringList{"only.en %lld", "nowhere"}));
        // Taking the list also empties it.
        QCOMPARE(localizer.takeMissingKeys(), QStringList());
        localizer.setRecordingMissingKeys(false);
        L10n::tr(QStringLiteral("nowhere"));
        QCOMPARE(localizer.takeMissingKeys(), QStringList());
    }

    // The shipped tables parse without a problem, both languages have the same keys, and
    // no key stands in two tables (one would silently win over the other).
    void shippedTablesAgree()
    {
        const QDir english(QStringLiteral(":/l10n/en"));
        // Sorted by name, so that the two folders can be compared as lists.
        const QStringList files = english.entryList({QStringLiteral("*.strings")}, QDir::Files, QDir::Name);
        // Two empty folders would agree and the loop would check nothing, so tables must be
        // present at all.
        QVERIFY(!files.isEmpty());
        // Maps each key to the file it was first seen in, so that a clash can name both files.
        QHash<QString, QString> tableOfKey;
        QCOMPARE(QDir(QStringLiteral(":/l10n/it")).entryList({QStringLiteral("*.strings")}, QDir::Files, QDir::Name),
                 files);
        for (const QString& name : files) {
            const StringsTable en = StringsTable::load(QStringLiteral(":/l10n/en/") + name);
            const StringsTable it = StringsTable::load(QStringLiteral(":/l10n/it/") + name);
            QVERIFY2(en.errors().isEmpty(), qPrintable(en.errors().join(u'\n')));
            QVERIFY2(it.errors().isEmpty(), qPrintable(it.errors().join(u'\n')));
            QStringList enKeys = en.entries().keys();
            QStringList itKeys = it.entries().keys();
            // Sorted because only the set of keys matters, not the order in which a table stores
            // them.
            enKeys.sort();
            itKeys.sort();
            QCOMPARE(itKeys, enKeys);
            for (const QString& key : enKeys) {
                QVERIFY2(!tableOfKey.contains(key),
                         qPrintable(QStringLiteral("%1 is in %2 and %3").arg(key, tableOfKey.value(key), name)));
                // Entering the English keys is enough, since the Italian ones were just found to
                // be the same.
                tableOfKey.insert(key, name);
            }
        }
    }

    // The texts name what this system has: the file manager, the panel, the chosen cloud
    // folder; never places that exist only on a Mac.
    void shippedTextsNameNoMacOnlyPlaces()
    {
        // Some entries are phrases instead of single words: "macOS protects" is ruled out, while a
        // text may name macOS in another way.
        const QStringList macOnly = {QStringLiteral("Finder"),         QStringLiteral("Dock"),
                                     QStringLiteral("menu bar"),       QStringLiteral("barra dei menu"),
                                     QStringLiteral("iCloud"),         QStringLiteral("this Mac"),
                                     QStringLiteral("questo Mac"),     QStringLiteral("App Store"),
                                     QStringLiteral("macOS protects"), QStringLiteral("protette da macOS")};
        for (const QString& language : {QStringLiteral("en"), QStringLiteral("it")}) {
            const QDir folder(QStringLiteral(":/l10n/") + language);
            // A folder without tables would pass here unnoticed; shippedTablesAgree() is the test
            // that requires files.
            for (const QString& name : folder.entryList({QStringLiteral("*.strings")}, QDir::Files, QDir::Name)) {
                const StringsTable table = StringsTable::load(folder.filePath(name));
                for (auto it = table.entries().cbegin(); it != table.entries().cend(); ++it)
                    for (const QString& word : macOnly)
                        QVERIFY2(
                            !it.value().contains(word, Qt::CaseSensitive),
                            qPrintable(QStringLiteral("%1/%2: %3 = %4").arg(language, name, it.key(), it.value())));
            }
        }
    }
};

VELTRANE_GUILESS_TEST_MAIN(TestL10n)
#include "tst_l10n.moc"

/*
 * Checks the values behind the settings: the texts under which enumerations are stored, the
 * localisation keys of their titles and details, and the numbers and names of the weekdays. The
 * enumerations are different C++ types, so the templates storedType and titleKeys reduce each one
 * to functions that deal only in strings, and storedTypes() and titledTypes() file these under the
 * type's name. A table row then needs just that name and the expected strings. Echo mode and
 * preferred language are L10n state shared by the tests, so cleanup() resets them each time.
 */
#include "Settings/AppAppearanceMode.h"
#include "Settings/AppIconVariant.h"
#include "Settings/AppLanguage.h"
#include "Settings/AppPresentationMode.h"
#include "Settings/AppTheme.h"
#include "Settings/BackdropArtwork.h"
#include "Settings/CatalogPresentation.h"
#include "Settings/DeleteMode.h"
#include "Settings/DeviceArrivalAlert.h"
#include "Settings/DockBadgeMode.h"
#include "Settings/InterfaceDensity.h"
#include "Settings/StartupWorkspace.h"
#include "Settings/StatusBarIconStyle.h"
#include "Settings/SupersededCleanupPolicy.h"
#include "Settings/Weekday.h"
#include "Support/L10n/L10n.h"
#include "Support/TestProgram/TestMain.h"

#include <QLocale>
#include <QTest>

#include <functional>

namespace {

// What the tests ask of every stored enumeration, by type name: its raw texts in
// declaration order, and a stored text read back (its raw text again, or "<none>").
struct StoredType
{
    std::function<QStringList()> rawTexts;
    std::function<QString(const QString&)> readBack;
};

// Wraps one enumeration in two lambdas without captures. E is fixed when the template is
// instantiated and no longer shows in the result, which lets unlike types share one hash.
template<RawRepresentable E>
StoredType storedType()
{
    return {
        [] {
            QStringList texts;
            for (const E value : RawValues::allCases<E>())
                texts.append(RawValues::text(value));
            return texts;
        },
        [](const QString& text) {
            const std::optional<E> value = RawValues::parse<E>(text);
            return value ? RawValues::text(*value) : QStringLiteral("<none>");
        },
    };
}

const QHash<QString, StoredType>& storedTypes()
{
    // Built at the first call and kept until the program ends, so the reference handed out stays
    // valid. Another stored enumeration needs an entry here and a row in
    // rawValuesAreTheCaseNamesInOrder_data; the entry alone is not tested.
    static const QHash<QString, StoredType> types{
        {"StartupWorkspace", storedType<StartupWorkspace>()},
        {"DeleteMode", storedType<DeleteMode>()},
        {"SupersededCleanupPolicy", storedType<SupersededCleanupPolicy>()},
        {"InterfaceDensity", storedType<InterfaceDensity>()},
        {"CatalogPresentation", storedType<CatalogPresentation>()},
        {"AppPresentationMode", storedType<AppPresentationMode>()},
        {"StatusBarIconStyle", storedType<StatusBarIconStyle>()},
        {"DeviceArrivalAlert", storedType<DeviceArrivalAlert>()},
        {"DockBadgeMode", storedType<DockBadgeMode>()},
        {"AppAppearanceMode", storedType<AppAppearanceMode>()},
        {"AppLanguage", storedType<AppLanguage>()},
        {"AppTheme", storedType<AppTheme>()},
        {"BackdropArtwork", storedType<BackdropArtwork>()},
        {"AppIconVariant", storedType<AppIconVariant>()},
    };
    return types;
}

// The title keys of every case, in declaration order.
template<Titled E>
QStringList titleKeys()
{
    QStringList keys;
    for (const E value : RawValues::allCases<E>())
        keys.append(TitleKeys::key(value));
    return keys;
}

const QHash<QString, std::function<QStringList()>>& titledTypes()
{
    // AppLanguage and StatusBarIconStyle appear in storedTypes() but not here, so no title is
    // checked for them. An entry added here is covered by everyShownKeyIsTranslated even before it
    // has a row in titleKeys_data.
    static const QHash<QString, std::function<QStringList()>> types{
        {"StartupWorkspace", titleKeys<StartupWorkspace>},
        {"DeleteMode", titleKeys<DeleteMode>},
        {"SupersededCleanupPolicy", titleKeys<SupersededCleanupPolicy>},
        {"InterfaceDensity", titleKeys<InterfaceDensity>},
        {"CatalogPresentation", titleKeys<CatalogPresentation>},
        {"AppPresentationMode", titleKeys<AppPresentationMode>},
        {"DeviceArrivalAlert", titleKeys<DeviceArrivalAlert>},
        {"DockBadgeMode", titleKeys<DockBadgeMode>},
        {"AppAppearanceMode", titleKeys<AppAppearanceMode>},
        {"AppTheme", titleKeys<AppTheme>},
        {"BackdropArtwork", titleKeys<BackdropArtwork>},
        {"AppIconVariant", titleKeys<AppIconVariant>},
    };
    return types;
}

// Every key this library shows, details included.
QStringList allShownKeys()
{
    QStringList keys;
    // Iterating a QHash gives its values in no fixed order, and some theme keys come up again
    // under AppIconVariant. Neither matters, as each key is looked up by itself.
    for (const auto& keysOf : titledTypes())
        keys += keysOf();
    // The cleanup policies and the themes have a detail text besides the title, and titledTypes()
    // does not know those keys.
    for (const SupersededCleanupPolicy policy : RawValues::allCases<SupersededCleanupPolicy>())
        keys.append(SupersededCleanupPolicies::detailKey(policy));
    for (const AppTheme theme : RawValues::allCases<AppTheme>())
        keys.append(AppThemes::detailKey(theme));
    return keys;
}

} // namespace

class SettingsValuesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this after every test function and every row. Resetting here and not at the
    // end of a test matters because a failed QCOMPARE returns at once and would leave echo mode or
    // Italian on for the tests that follow.
    void cleanup()
    {
        L10n::setKeyEchoMode(false);
        L10n::setPreferredLanguages({QStringLiteral("en")});
    }

    // The texts are written out, not derived from the cases: they are what the settings store, so
    // a changed text would make an old value unreadable. The order is compared with them, so a
    // case inserted or moved also fails its row.
    void rawValuesAreTheCaseNamesInOrder_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QStringList>("raws");
        QTest::newRow("StartupWorkspace")
            << "StartupWorkspace"
            << QStringList{"overview", "catalog", "plans", "devices", "transfers", "library", "activity"};
        QTest::newRow("DeleteMode") << "DeleteMode" << QStringList{"permanent", "trash"};
        QTest::newRow("SupersededCleanupPolicy")
            << "SupersededCleanupPolicy" << QStringList{"off", "trash", "permanent"};
        QTest::newRow("InterfaceDensity") << "InterfaceDensity" << QStringList{"comfortable", "balanced", "compact"};
        QTest::newRow("CatalogPresentation") << "CatalogPresentation" << QStringList{"grid", "list"};
        QTest::newRow("AppPresentationMode")
            << "AppPresentationMode" << QStringList{"dockAndMenuBar", "dockOnly", "menuBarOnly"};
        QTest::newRow("StatusBarIconStyle") << "StatusBarIconStyle" << QStringList{"monochrome", "colored"};
        QTest::newRow("DeviceArrivalAlert") << "DeviceArrivalAlert" << QStringList{"banner", "openWorkspace", "none"};
        // A picker built from the cases shows them in this order.
        QTest::newRow("DockBadgeMode") << "DockBadgeMode"
                                       << QStringList{"active", "activeAndErrors", "errors", "updates", "off"};
        QTest::newRow("AppAppearanceMode") << "AppAppearanceMode" << QStringList{"system", "light", "dark"};
        QTest::newRow("AppLanguage") << "AppLanguage" << QStringList{"system", "english", "italian"};
        QTest::newRow("AppTheme") << "AppTheme" << QStringList{"cobalt",   "forest", "sunset", "graphite",
                                                               "obsidian", "lagoon", "ruby",   "amethyst"};
        QTest::newRow("BackdropArtwork") << "BackdropArtwork" << QStringList{"aurora", "waves", "contours", "grid"};
        // default is a C++ keyword, so the enumerator itself cannot be spelled like this raw text.
        QTest::newRow("AppIconVariant") << "AppIconVariant"
                                        << QStringList{"default", "cobalt", "forest", "sunset", "graphite"};
    }

    // Each raw text reads back as its case; a stored text that differs only in letter case
    // or by white space reads as nothing, so the settings fall back to their default.
    void rawValuesAreTheCaseNamesInOrder()
    {
        QFETCH(QString, type);
        QFETCH(QStringList, raws);
        // operator[] on a const QHash returns a copy, and for an unknown name a default one whose
        // empty functions would throw when called; this check stops the row before that. The
        // reference below keeps the copy alive.
        QVERIFY(storedTypes().contains(type));
        const StoredType& stored = storedTypes()[type];
        QCOMPARE(stored.rawTexts(), raws);
        for (const QString& raw : raws) {
            QCOMPARE(stored.readBack(raw), raw);
            // Only the first letter changes: "dockOnly" gives "DockOnly", while toUpper() below
            // gives "DOCKONLY". The raw text must not be empty, or there would be no character at
            // index 0.
            QString flipped = raw;
            flipped[0] = flipped[0].isUpper() ? flipped[0].toLower() : flipped[0].toUpper();
            for (const QString& nearMiss : {raw.toUpper(), flipped, u' ' + raw, raw + u' ', raw + u'\n'})
                QCOMPARE(stored.readBack(nearMiss), QStringLiteral("<none>"));
        }
        // An empty text names no case and must not fall to the first one.
        QCOMPARE(stored.readBack(QString()), QStringLiteral("<none>"));
    }

    // Title keys do not follow from the raw texts: dockAndMenuBar has settings.presentation.both,
    // openWorkspace ends in open and activeAndErrors in active_errors. Hence a table of their own.
    void titleKeys_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QStringList>("keys");
        QTest::newRow("StartupWorkspace")
            << "StartupWorkspace"
            << QStringList{"workspace.overview",  "workspace.catalog", "workspace.plans",   "workspace.devices",
                           "workspace.transfers", "workspace.library", "workspace.activity"};
        QTest::newRow("DeleteMode") << "DeleteMode"
                                    << QStringList{"settings.delete.permanent", "settings.delete.trash"};
        QTest::newRow("SupersededCleanupPolicy")
            << "SupersededCleanupPolicy"
            << QStringList{"settings.storage.superseded.off", "settings.storage.superseded.trash",
                           "settings.storage.superseded.permanent"};
        QTest::newRow("InterfaceDensity")
            << "InterfaceDensity"
            << QStringList{"settings.interface.density.comfortable", "settings.interface.density.balanced",
                           "settings.interface.density.compact"};
        QTest::newRow("CatalogPresentation")
            << "CatalogPresentation"
            << QStringList{"settings.interface.catalog.grid", "settings.interface.catalog.list"};
        QTest::newRow("AppPresentationMode")
            << "AppPresentationMode"
            << QStringList{"settings.presentation.both", "settings.presentation.dock_only",
                           "settings.presentation.menu_bar_only"};
        QTest::newRow("DeviceArrivalAlert")
            << "DeviceArrivalAlert"
            << QStringList{"settings.devices.arrival.banner", "settings.devices.arrival.open",
                           "settings.devices.arrival.none"};
        QTest::newRow("DockBadgeMode") << "DockBadgeMode"
                                       << QStringList{"settings.dock_badge.active", "settings.dock_badge.active_errors",
                                                      "settings.dock_badge.errors", "settings.dock_badge.updates",
                                                      "settings.dock_badge.off"};
        QTest::newRow("AppAppearanceMode")
            << "AppAppearanceMode"
            << QStringList{"settings.appearance.mode.system", "settings.appearance.mode.light",
                           "settings.appearance.mode.dark"};
        QTest::newRow("AppTheme") << "AppTheme"
                                  << QStringList{
                                         "settings.appearance.theme.cobalt",   "settings.appearance.theme.forest",
                                         "settings.appearance.theme.sunset",   "settings.appearance.theme.graphite",
                                         "settings.appearance.theme.obsidian", "settings.appearance.theme.lagoon",
                                         "settings.appearance.theme.ruby",     "settings.appearance.theme.amethyst"};
        QTest::newRow("BackdropArtwork") << "BackdropArtwork"
                                         << QStringList{"settings.background.artwork.aurora",
                                                        "settings.background.artwork.waves",
                                                        "settings.background.artwork.contours",
                                                        "settings.background.artwork.grid"};
        // The coloured icons reuse their themes' keys.
        QTest::newRow("AppIconVariant") << "AppIconVariant"
                                        << QStringList{
                                               "settings.appicon.variant.default", "settings.appearance.theme.cobalt",
                                               "settings.appearance.theme.forest", "settings.appearance.theme.sunset",
                                               "settings.appearance.theme.graphite"};
    }

    // Inside the class this slot hides the template titleKeys, which the test reaches through
    // titledTypes().
    void titleKeys()
    {
        QFETCH(QString, type);
        QFETCH(QStringList, keys);
        QVERIFY(titledTypes().contains(type));
        QCOMPARE(titledTypes()[type](), keys);
    }

    void titlesAndDetailsResolveAtEveryCall()
    {
        // With echo mode on, a title is its bare key, which shows whether the right one was
        // picked: the details of a cleanup policy end in .detail, those of a theme in
        // .description.
        L10n::setKeyEchoMode(true);
        QCOMPARE(TitleKeys::title(DeviceArrivalAlert::openWorkspace), QStringLiteral("settings.devices.arrival.open"));
        QCOMPARE(SupersededCleanupPolicies::detailText(SupersededCleanupPolicy::trash),
                 QStringLiteral("settings.storage.superseded.trash.detail"));
        QCOMPARE(AppThemes::detailText(AppTheme::amethyst),
                 QStringLiteral("settings.appearance.theme.amethyst.description"));
        // Must be off before the language changes, or title() would go on returning the same key
        // in both languages.
        L10n::setKeyEchoMode(false);

        // Nothing is cached: the next call follows the language in use.
        const QString english = TitleKeys::title(StartupWorkspace::library);
        L10n::setPreferredLanguages({QStringLiteral("it")});
        QCOMPARE(TitleKeys::title(StartupWorkspace::library), QStringLiteral("Libreria"));
        QVERIFY(english != TitleKeys::title(StartupWorkspace::library));
    }

    // A key missing from a table would show as the bare key in the settings window.
    void everyShownKeyIsTranslated_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << "en";
        QTest::newRow("Italian") << "it";
    }

    void everyShownKeyIsTranslated()
    {
        QFETCH(QString, language);
        // Needs echo mode off, which would make tr() return the key and fail both rows.
        L10n::setPreferredLanguages({language});
        // tr() gives back the key itself when it has no text for it, so equality means a missing
        // entry; the key then serves as the failure message.
        for (const QString& key : allShownKeys())
            QVERIFY2(L10n::tr(key) != key, qPrintable(key));
    }

    void weekdayFromRawValue_data()
    {
        // A row's value must have exactly the column's type, hence the qint64 around the plain
        // numbers.
        QTest::addColumn<qint64>("raw");
        QTest::addColumn<int>("expected"); // 0: none
        QTest::newRow("0") << qint64(0) << 0;
        QTest::newRow("-1") << qint64(-1) << 0;
        QTest::newRow("8") << qint64(8) << 0;
        // Would be 1 if the number were narrowed to 32 bits before the range check.
        QTest::newRow("2^32 + 1") << (qint64(1) << 32) + 1 << 0;
        QTest::newRow("1 is Sunday") << qint64(1) << int(Weekday::sunday);
        QTest::newRow("2 is Monday") << qint64(2) << int(Weekday::monday);
        QTest::newRow("7 is Saturday") << qint64(7) << int(Weekday::saturday);
    }

    void weekdayFromRawValue()
    {
        QFETCH(qint64, raw);
        QFETCH(int, expected);
        const std::optional<Weekday> day = Weekdays::fromRawValue(raw);
        // std::nullopt becomes 0, which cannot be mistaken for a day since the numbers start at 1.
        QCOMPARE(day ? Weekdays::rawValue(*day) : 0, expected);
    }

    // The order matters beyond this list: the short names also run from Sunday, so the day
    // numbered n has its name at index n - 1, Monday's 2 at index 1.
    void weekdayCasesRunSundayToSaturday()
    {
        QList<int> raws;
        for (const Weekday day : Weekdays::allCases())
            raws.append(Weekdays::rawValue(day));
        QCOMPARE(raws, (QList<int>{1, 2, 3, 4, 5, 6, 7}));
    }

    // Sunday first whatever day the locale starts its week on, each name capitalised.
    void shortSymbolsOfALocale_data()
    {
        // The Italian locale data give "dom", which must come out as "Dom", while the German names
        // keep their dots. In the German, Italian and Dutch locales the week starts on Monday, yet
        // the list starts with Sunday.
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("German") << "de_DE" << QStringList{"So.", "Mo.", "Di.", "Mi.", "Do.", "Fr.", "Sa."};
        QTest::newRow("Italian, lower case in the locale")
            << "it_IT" << QStringList{"Dom", "Lun", "Mar", "Mer", "Gio", "Ven", "Sab"};
        QTest::newRow("US English, week starts on Sunday")
            << "en_US" << QStringList{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
        QTest::newRow("Dutch") << "nl_NL" << QStringList{"Zo", "Ma", "Di", "Wo", "Do", "Vr", "Za"};
    }

    void shortSymbolsOfALocale()
    {
        QFETCH(QString, locale);
        QFETCH(QStringList, expected);
        QCOMPARE(Weekdays::shortSymbols(QLocale(locale)), expected);
    }
};

VELTRANE_GUILESS_TEST_MAIN(SettingsValuesTest)
#include "tst_settingsvalues.moc"

/*
 * Checks how download plans, their run records, ledger entries and the enumerations behind them
 * are turned into text and JSON and read back. Rows of JSON from the _data slots are decoded and
 * compared either with a plan built by bare() or with(), or with an expected error kind and path;
 * what decodes is written out and read again. Most expectations on titles rest on L10n echoing
 * keys instead of translating them, a mode set before the first test. The one test that needs real
 * translations switches the mode off and must put it back.
 */
#include "Model/DownloadPlan.h"
#include "Model/PlanCleanup.h"
#include "Model/PlanFamily.h"
#include "Model/PlanLedgerEntry.h"
#include "Model/PlanRule.h"
#include "Model/PlanRunRecord.h"
#include "Model/PlanTemplate.h"
#include "Model/PlanTrigger.h"
#include "Support/Fixtures/Printers.h"
#include "Support/Json/JsonReader.h"
#include "Support/Json/JsonWriter.h"
#include "Support/L10n/L10n.h"
#include "Support/TestProgram/TestMain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

#include <cmath>
#include <stdexcept>

using Json::DecodingError;
using Json::JsonReader;

namespace {

// The tables keep the expected outcome as an int, so that one column can hold either an error kind
// or success. This value has to stay different from the kinds below, or a row that should succeed
// could not be told from one that should fail.
constexpr int ok = -1;
constexpr int typeMismatch = int(DecodingError::Kind::typeMismatch);
constexpr int valueNotFound = int(DecodingError::Kind::valueNotFound);
constexpr int keyNotFound = int(DecodingError::Kind::keyNotFound);
constexpr int dataCorrupted = int(DecodingError::Kind::dataCorrupted);

// Written in upper case on purpose: planWriting compares the written id with this exact text, and
// the lower-case row in planDecoding_data replaces it literally.
const QString planId = QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
// Passed to fromJson as the moment of reading, which becomes createdAt when the JSON has none. A
// fixed value lets the expected plans be compared exactly.
const Date readingTime{789012345.5};

// {"id": …} followed by the given members.
QByteArray planJson(const char* members = "")
{
    // The members land directly after the closing quote of the id, so a non-empty text must begin
    // with its own comma, as in ,"name":"Phones". Both places are filled in one arg call, so a
    // percent sign followed by a digit in the members is not taken for another placeholder.
    return QStringLiteral(R"({"id":"%1"%2})").arg(planId, QString::fromUtf8(members)).toUtf8();
}

// The plan that {"id": …} alone reads as.
DownloadPlan bare()
{
    // What is not set here keeps the defaults of DownloadPlan. The tests therefore also hold the
    // decoder to the same defaults as the type itself: changing one without the other makes the
    // "id alone" row fail.
    DownloadPlan plan;
    plan.id = QUuid::fromString(planId);
    plan.createdAt = readingTime;
    return plan;
}

// Builds an expected plan by changing a fresh bare() plan, so a row states just the field its JSON
// sets and the comparison still covers the untouched ones.
DownloadPlan with(const std::function<void(DownloadPlan&)>& change)
{
    DownloadPlan plan = bare();
    change(plan);
    return plan;
}

// The JSON form of sampleEntry(). The two must be changed together, since
// ledgerEntryRequiresEveryMember compares them member by member. The .25 in the date is exact in
// binary, so no rounding enters that comparison.
const char* const ledgerEntry =
    R"({"fileName":"iPhone_18.1_22B83_Restore.ipsw","deviceIdentifiers":["iPhone17,1","iPhone17,2"],"version":"18.1","build":"22B83","recordedAt":700000000.25})";

// The values are given by position, so their order has to follow the members of PlanLedgerEntry.
PlanLedgerEntry sampleEntry()
{
    return PlanLedgerEntry{QStringLiteral("iPhone_18.1_22B83_Restore.ipsw"),
                           {QStringLiteral("iPhone17,1"), QStringLiteral("iPhone17,2")},
                           QStringLiteral("18.1"),
                           QStringLiteral("22B83"),
                           Date{700000000.25}};
}

// Used in failure messages, where the compact JSON shows which field went wrong.
QString describe(const DownloadPlan& plan)
{
    return QString::fromUtf8(Json::writeCompact(plan.toJson()));
}

// A missing key or a value that is no array gives an empty list, and an element that is no string
// gives an empty text, so a wrong shape shows up as a failed comparison in the caller.
QStringList strings(const QJsonValue& value)
{
    QStringList list;
    for (const QJsonValue& element : value.toArray())
        list.append(element.toString());
    return list;
}

// Collects the raw texts in the order allCases gives them; rawValues compares the list as a whole,
// so a case added, removed or moved makes its row fail.
template<RawRepresentable E>
QStringList rawValueList()
{
    QStringList list;
    for (E value : RawValues::allCases<E>())
        list.append(RawValues::text(value));
    return list;
}

} // namespace

// Qt Test calls a _data slot once and then the slot of the same name once per row. QFETCH finds a
// column by its name and type, so a column renamed or retyped in one of the two must be changed in
// the other as well.
class PlanRecordsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the other slots. With keys echoed, a title that would be translated comes
    // back as its key, for example plan.family.mac, and the expectations hold in whatever language
    // the tests run.
    void initTestCase() { L10n::setKeyEchoMode(true); }

    // Raw values in declaration order; each reads back, and nothing else does.
    void rawValues_data()
    {
        QTest::addColumn<QStringList>("actual");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QStringList>("rejected");
        // The rejected texts show that case counts and that the family key is a separate name:
        // AppleSiliconMac is what familyKey gives for mac, yet it does not parse as a raw value.
        QTest::newRow("families") << rawValueList<PlanFamily>()
                                  << QStringList{"iPhone", "iPad", "mac", "appleTV", "homePod", "visionPro", "iPod"}
                                  << QStringList{"iphone", "Mac", "AppleTV", "AppleSiliconMac", ""};
        QTest::newRow("rules") << rawValueList<PlanRule>() << QStringList{"currentRelease", "newestSigned"}
                               << QStringList{"CurrentRelease", "current_release"};
        QTest::newRow("cleanups") << rawValueList<PlanCleanup>()
                                  << QStringList{"deletePermanently", "moveToTrash", "keep"}
                                  << QStringList{"Keep", "permanent", "trash"};
        // latestiPhone is refused although it differs from latestIPhone in the case of a single
        // letter.
        QTest::newRow("templates") << rawValueList<PlanTemplate>()
                                   << QStringList{"latestMobile", "latestIPhone", "latestIPad", "latestMac",
                                                  "restorableMobile"}
                                   << QStringList{"latestiPhone", "LatestMac", "latest_mac"};
        QTest::newRow("triggers") << rawValueList<PlanTrigger>() << QStringList{"manual", "automatic", "scheduled"}
                                  << QStringList{"Manual", "auto"};
    }
    void rawValues()
    {
        QFETCH(QStringList, actual);
        QFETCH(QStringList, expected);
        QFETCH(QStringList, rejected);
        QCOMPARE(actual, expected);
        // The enumeration is a template argument and cannot be a column, so the row's name picks
        // the parser. The last return serves "triggers"; a row for a further enumeration needs its
        // own branch, or its texts would be tried against PlanTrigger.
        const QString table = QString::fromLatin1(QTest::currentDataTag());
        const auto parses = [&](const QString& text) {
            if (table == "families")
                return RawValues::parse<PlanFamily>(text).has_value();
            if (table == "rules")
                return RawValues::parse<PlanRule>(text).has_value();
            if (table == "cleanups")
                return RawValues::parse<PlanCleanup>(text).has_value();
            if (table == "templates")
                return RawValues::parse<PlanTemplate>(text).has_value();
            return RawValues::parse<PlanTrigger>(text).has_value();
        };
        // This shows that a text parses to something, not to which case; the two comparisons at
        // the end check the case itself for one family and one template.
        for (const QString& raw : expected)
            QVERIFY2(parses(raw), qPrintable(raw));
        for (const QString& raw : rejected)
            QVERIFY2(!parses(raw), qPrintable(raw));
        QCOMPARE(RawValues::parse<PlanFamily>(u"visionPro"), PlanFamily::visionPro);
        QCOMPARE(RawValues::parse<PlanTemplate>(u"latestIPad"), PlanTemplate::latestIPad);
    }

    // A value outside an enumeration (a stray cast) is a programming error: it has no raw
    // value and no texts, and a record holding one refuses to be written rather than
    // saving the first case in its place.
    void strayValuesAreRefused()
    {
        QVERIFY_THROWS_EXCEPTION(std::logic_error, RawValues::text(PlanTrigger(9)));
        QVERIFY_THROWS_EXCEPTION(std::logic_error, PlanRules::titleKey(PlanRule(9)));
        QVERIFY_THROWS_EXCEPTION(std::logic_error, PlanCleanups::titleKey(PlanCleanup(9)));
        QVERIFY_THROWS_EXCEPTION(std::logic_error, PlanFamilies::symbolName(PlanFamily(9)));
        QVERIFY_THROWS_EXCEPTION(std::logic_error, PlanTemplates::families(PlanTemplate(9)));
        // The plan is valid until its cleanup is overwritten, so the exception from toJson can be
        // put down to that one field.
        DownloadPlan plan = DownloadPlan::make(PlanTemplate::latestMac, Date{0});
        plan.cleanup = PlanCleanup(9);
        QVERIFY_THROWS_EXCEPTION(std::logic_error, plan.toJson());
        // The extra parentheses keep the commas inside the braces from being read as separators
        // between macro arguments.
        QVERIFY_THROWS_EXCEPTION(std::logic_error, (PlanRunRecord{Date{0}, PlanTrigger(-1), std::nullopt, 0}.toJson()));
    }

    // A family goes by several names that are easy to mix up. homePod, for one, has the raw value
    // homePod, the title HomePod, the family key AudioAccessory and the symbol homepod.
    void families_data()
    {
        QTest::addColumn<PlanFamily>("family");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("familyKey");
        QTest::addColumn<QString>("symbol");
        QTest::newRow("iPhone") << PlanFamily::iPhone << "iPhone" << "iPhone" << "iphone";
        QTest::newRow("iPad") << PlanFamily::iPad << "iPad" << "iPad" << "ipad";
        QTest::newRow("mac") << PlanFamily::mac << "plan.family.mac" << "AppleSiliconMac" << "macbook";
        QTest::newRow("appleTV") << PlanFamily::appleTV << "Apple TV" << "AppleTV" << "appletv";
        QTest::newRow("homePod") << PlanFamily::homePod << "HomePod" << "AudioAccessory" << "homepod";
        QTest::newRow("visionPro") << PlanFamily::visionPro << "Apple Vision Pro" << "RealityDevice" << "visionpro";
        QTest::newRow("iPod") << PlanFamily::iPod << "iPod touch" << "iPod" << "ipodtouch";
    }
    void families()
    {
        QFETCH(PlanFamily, family);
        QFETCH(QString, title);
        QFETCH(QString, familyKey);
        QFETCH(QString, symbol);
        QCOMPARE(PlanFamilies::title(family), title); // key-echo mode: only mac's title is a key
        QCOMPARE(PlanFamilies::familyKey(family), familyKey);
        QCOMPARE(PlanFamilies::symbolName(family), symbol);
    }

    // The plan made from each template, and the template's own table.
    void templates_data()
    {
        QTest::addColumn<PlanTemplate>("planTemplate");
        QTest::addColumn<QString>("titleKey");
        QTest::addColumn<QSet<PlanFamily>>("families");
        QTest::addColumn<PlanRule>("rule");
        QTest::addColumn<QString>("symbol");
        QTest::newRow("latestMobile") << PlanTemplate::latestMobile << "plan.template.latest_mobile"
                                      << QSet<PlanFamily>{PlanFamily::iPhone, PlanFamily::iPad}
                                      << PlanRule::currentRelease << "sparkles";
        QTest::newRow("latestIPhone") << PlanTemplate::latestIPhone << "plan.template.latest_iphone"
                                      << QSet<PlanFamily>{PlanFamily::iPhone} << PlanRule::currentRelease << "iphone";
        QTest::newRow("latestIPad") << PlanTemplate::latestIPad << "plan.template.latest_ipad"
                                    << QSet<PlanFamily>{PlanFamily::iPad} << PlanRule::currentRelease << "ipad";
        QTest::newRow("latestMac") << PlanTemplate::latestMac << "plan.template.latest_mac"
                                   << QSet<PlanFamily>{PlanFamily::mac} << PlanRule::currentRelease << "macbook";
        // Covers the same families as latestMobile; what sets it apart is the rule newestSigned
        // and its own symbol.
        QTest::newRow("restorableMobile") << PlanTemplate::restorableMobile << "plan.template.restorable_mobile"
                                          << QSet<PlanFamily>{PlanFamily::iPhone, PlanFamily::iPad}
                                          << PlanRule::newestSigned << "wrench.and.screwdriver";
    }
    void templates()
    {
        QFETCH(PlanTemplate, planTemplate);
        QFETCH(QString, titleKey);
        QFETCH(QSet<PlanFamily>, families);
        QFETCH(PlanRule, rule);
        QFETCH(QString, symbol);
        QCOMPARE(PlanTemplates::titleKey(planTemplate), titleKey);
        // The detail key is the title key with a suffix, so plan.template.latest_mac goes with
        // plan.template.latest_mac.detail. Renaming one key in the string tables means renaming
        // both.
        QCOMPARE(PlanTemplates::detailKey(planTemplate), titleKey + ".detail");

        const Date created{123.456};
        const DownloadPlan plan = DownloadPlan::make(planTemplate, created);
        QVERIFY(!plan.id.isNull());
        // Two plans made from the same template at the same moment must still be told apart, so
        // the id cannot be derived from those two arguments.
        QVERIFY(plan.id != DownloadPlan::make(planTemplate, created).id);
        QCOMPARE(plan.name, titleKey); // the title as text, in key-echo mode its key
        QCOMPARE(plan.planTemplate, planTemplate);
        QCOMPARE(plan.families, families);
        // No device list at all, which is different from an empty one: customSymbols and
        // planEquality both depend on the distinction.
        QVERIFY(!plan.devices);
        QCOMPARE(plan.rule, rule);
        QCOMPARE(plan.cleanup, PlanCleanup::deletePermanently);
        QVERIFY(plan.keepsUpToDate);
        QCOMPARE(plan.createdAt, created);
        QVERIFY(plan.ledger.isEmpty());
        // A new plan has not run and knows of no release yet, so all three stay unset and toJson
        // leaves them out.
        QVERIFY(!plan.lastRun && !plan.knownReleaseVersion && !plan.releaseChangedAt);
        QCOMPARE(plan.symbolName(), symbol);

        // The template decides the symbol even when families or devices were edited.
        DownloadPlan edited = plan;
        // Without a template these edits would matter: the family alone would give homepod and the
        // device list checklist. An unchanged symbol proves that the template is asked first.
        edited.families = {PlanFamily::homePod};
        edited.devices = QStringList{};
        QCOMPARE(edited.symbolName(), symbol);
    }

    // Symbols of plans without a template, in order of precedence: a device list gives checklist,
    // then exactly one family gives that family's symbol, and anything else gives the stack.
    void customSymbols_data()
    {
        QTest::addColumn<QSet<PlanFamily>>("families");
        QTest::addColumn<std::optional<QStringList>>("devices");
        QTest::addColumn<QString>("symbol");
        // Typed as the column's optional list, because the streamed value must have exactly the
        // type declared in addColumn; a plain std::nullopt would not match.
        const std::optional<QStringList> none;
        // The list is empty and the family is iPhone, yet the result is checklist and not iphone:
        // what counts is that a list is present, not what it holds.
        QTest::newRow("empty device list")
            << QSet<PlanFamily>{PlanFamily::iPhone} << std::optional(QStringList{}) << "checklist";
        QTest::newRow("device list") << QSet<PlanFamily>{} << std::optional(QStringList{"iPad16,3"}) << "checklist";
        QTest::newRow("homePod") << QSet<PlanFamily>{PlanFamily::homePod} << none << "homepod";
        QTest::newRow("mac") << QSet<PlanFamily>{PlanFamily::mac} << none << "macbook";
        QTest::newRow("two families") << QSet<PlanFamily>{PlanFamily::iPhone, PlanFamily::iPad} << none
                                      << "square.stack.3d.up";
        // No family at all falls into the same case as several, since only a single family has a
        // symbol to lend.
        QTest::newRow("no family") << QSet<PlanFamily>{} << none << "square.stack.3d.up";
    }
    void customSymbols()
    {
        QFETCH(QSet<PlanFamily>, families);
        QFETCH(std::optional<QStringList>, devices);
        QFETCH(QString, symbol);
        // A default plan has no template, so symbolName goes on to the devices and families set
        // below.
        DownloadPlan plan;
        plan.families = families;
        plan.devices = devices;
        QCOMPARE(plan.symbolName(), symbol);
    }

    // Every key the plan types show is in both string tables.
    void textsInBothLanguages_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << "en";
        QTest::newRow("it") << "it";
    }
    void textsInBothLanguages()
    {
        QFETCH(QString, language);
        // Added by hand because the other family titles are fixed product names without a key. The
        // loops below gather the rest from allCases, so a new rule, cleanup or template is covered
        // without a change here.
        QStringList keys{QStringLiteral("plan.family.mac")};
        for (PlanRule rule : RawValues::allCases<PlanRule>())
            keys << PlanRules::titleKey(rule) << PlanRules::detailKey(rule);
        for (PlanCleanup cleanup : RawValues::allCases<PlanCleanup>())
            keys << PlanCleanups::titleKey(cleanup);
        for (PlanTemplate planTemplate : RawValues::allCases<PlanTemplate>())
            keys << PlanTemplates::titleKey(planTemplate) << PlanTemplates::detailKey(planTemplate);

        // While keys are echoed, tr gives back the key itself and the check for text != key
        // further down would fail for all of them.
        L10n::setKeyEchoMode(false);
        L10n::setPreferredLanguages({language});
        // A failed QCOMPARE or QVERIFY2 returns from the slot at once. The guard restores the mode
        // and the language on that path too; otherwise the later row and the tests after it would
        // see translated titles.
        const auto restore = qScopeGuard([] {
            L10n::setPreferredLanguages({QStringLiteral("en")});
            L10n::setKeyEchoMode(true);
        });
        // Confirms that the language was really taken up. If another one had been chosen, the loop
        // would go on to check the wrong table.
        QCOMPARE(L10n::currentLanguage(), language);
        for (const QString& key : keys) {
            const QString text = L10n::tr(key);
            // A key that comes back unchanged or as empty text counts as missing from the table;
            // the message names it.
            QVERIFY2(text != key && !text.isEmpty(), qPrintable(key));
        }
        QCOMPARE(PlanFamilies::title(PlanFamily::mac), QStringLiteral("Mac"));
        // The name of a plan is text translated when the plan is made, not a key looked up when it
        // is shown.
        QCOMPARE(DownloadPlan::make(PlanTemplate::latestMac, Date{}).name, L10n::tr("plan.template.latest_mac"));
        // The English and Italian tables differ where the words do.
        if (language == "it")
            QCOMPARE(PlanCleanups::title(PlanCleanup::moveToTrash), QStringLiteral("Sposta nel Cestino"));
        else
            QCOMPARE(PlanCleanups::title(PlanCleanup::moveToTrash), QStringLiteral("Move to Trash"));
    }

    // The decoder is strict with some members and lenient with others. A bad template, rule,
    // cleanup or lastRun falls back to its default and the plan still loads, while a wrong type in
    // id, name, families, devices, keepsUpToDate, createdAt, ledger or the release fields fails
    // the whole plan. In rows that expect an error the last column is a placeholder and is not
    // compared.
    void planDecoding_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("errorKind");
        QTest::addColumn<QString>("errorPath");
        QTest::addColumn<DownloadPlan>("expected");
        const DownloadPlan none;

        QTest::newRow("id alone") << planJson() << ok << "" << bare();
        // A null is treated like a missing key for all members but the id. Even createdAt then
        // takes the moment of reading.
        QTest::newRow("nulls take defaults") << planJson(
            R"(,"name":null,"template":null,"families":null,"devices":null,"rule":null,"cleanup":null,)"
            R"("keepsUpToDate":null,"createdAt":null,"ledger":null,"lastRun":null,"knownReleaseVersion":null,)"
            R"("releaseChangedAt":null)") << ok
                                             << "" << bare();
        QTest::newRow("unknown keys ignored") << planJson(R"(,"colour":"red","version":2)") << ok << "" << bare();
        QByteArray lowerId = planJson();
        lowerId.replace("E621E1F8-C36C-495A-93FC-0C247A3E6E5F", "e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
        QTest::newRow("id in lower case") << lowerId << ok << "" << bare();

        // For a missing key the path names the object that lacks it, here the root and therefore
        // an empty text. For a null or a wrong value, as in the next row, the path names the key.
        QTest::newRow("no id") << QByteArray(R"({"name":"x"})") << keyNotFound << "" << none;
        QTest::newRow("id null") << QByteArray(R"({"id":null})") << valueNotFound << "id" << none;
        QTest::newRow("id no UUID") << QByteArray(R"({"id":"E621E1F8C36C495A93FC0C247A3E6E5F"})") << dataCorrupted
                                    << "id" << none;
        // QUuid::fromString accepts this braced form, so the decoder has to be stricter than Qt's
        // own parser.
        QTest::newRow("id in braces") << QByteArray(R"({"id":"{E621E1F8-C36C-495A-93FC-0C247A3E6E5F}"})")
                                      << dataCorrupted << "id" << none;
        QTest::newRow("id a number") << QByteArray(R"({"id":5})") << typeMismatch << "id" << none;
        QTest::newRow("not an object") << QByteArray(R"([{"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F"}])")
                                       << typeMismatch << "" << none;

        QTest::newRow("name") << planJson(R"(,"name":"Phones")") << ok << ""
                              << with([](DownloadPlan& p) { p.name = "Phones"; });
        QTest::newRow("name a number") << planJson(R"(,"name":7)") << typeMismatch << "name" << none;
        // Two members are wrong and the one reported is name, although keepsUpToDate comes first
        // both in the text and in alphabetical order. The order is that in which the decoder reads
        // the members, and moving those reads changes which error is seen.
        QTest::newRow("first offending key wins")
            << planJson(R"(,"keepsUpToDate":"yes","name":7)") << typeMismatch << "name" << none;

        QTest::newRow("template") << planJson(R"(,"template":"latestMac")") << ok << ""
                                  << with([](DownloadPlan& p) { p.planTemplate = PlanTemplate::latestMac; });
        // An unknown template leaves the plan without one, so that a plan naming a template this
        // program does not have can still be read.
        QTest::newRow("template unknown") << planJson(R"(,"template":"latestWatch")") << ok << "" << bare();
        QTest::newRow("template wrong case") << planJson(R"(,"template":"LatestMac")") << ok << "" << bare();
        QTest::newRow("template a number") << planJson(R"(,"template":3)") << ok << "" << bare();

        // Unknown names are dropped one by one: Watch is no family and ipad has the wrong case,
        // which leaves iPhone alone.
        QTest::newRow("families filtered") << planJson(R"(,"families":["iPhone","Watch","ipad"])") << ok << ""
                                           << with([](DownloadPlan& p) { p.families = {PlanFamily::iPhone}; });
        QTest::newRow("families repeated")
            << planJson(R"(,"families":["mac","iPod","mac"])") << ok << ""
            << with([](DownloadPlan& p) { p.families = {PlanFamily::mac, PlanFamily::iPod}; });
        QTest::newRow("families a string") << planJson(R"(,"families":"iPhone")") << typeMismatch << "families" << none;
        // Dropping applies to texts that name no family. An element that is no text fails the
        // plan, and the path carries its index counted from zero, here families[1].
        QTest::newRow("families holding a number")
            << planJson(R"(,"families":["iPhone",1])") << typeMismatch << "families[1]" << none;
        QTest::newRow("families holding null")
            << planJson(R"(,"families":[null])") << valueNotFound << "families[0]" << none;

        // An empty list must come back as an empty list and not as an unset one, since the two
        // plans are not equal.
        QTest::newRow("devices empty") << planJson(R"(,"devices":[])") << ok << ""
                                       << with([](DownloadPlan& p) { p.devices = QStringList{}; });
        QTest::newRow("devices") << planJson(R"(,"devices":["iPhone17,1","iPad16,3"])") << ok << ""
                                 << with([](DownloadPlan& p) { p.devices = QStringList{"iPhone17,1", "iPad16,3"}; });
        QTest::newRow("devices a string")
            << planJson(R"(,"devices":"iPhone17,1")") << typeMismatch << "devices" << none;
        QTest::newRow("devices holding an object")
            << planJson(R"(,"devices":[{}])") << typeMismatch << "devices[0]" << none;

        QTest::newRow("rule") << planJson(R"(,"rule":"newestSigned")") << ok << ""
                              << with([](DownloadPlan& p) { p.rule = PlanRule::newestSigned; });
        QTest::newRow("rule a number") << planJson(R"(,"rule":1)") << ok << "" << bare();
        QTest::newRow("rule unknown") << planJson(R"(,"rule":"oldest")") << ok << "" << bare();
        QTest::newRow("cleanup") << planJson(R"(,"cleanup":"moveToTrash")") << ok << ""
                                 << with([](DownloadPlan& p) { p.cleanup = PlanCleanup::moveToTrash; });
        QTest::newRow("cleanup unknown") << planJson(R"(,"cleanup":"shred")") << ok << "" << bare();
        // Even a known raw value is ignored when it is wrapped in an array; cleanup stays at
        // deletePermanently.
        QTest::newRow("cleanup an array") << planJson(R"(,"cleanup":["keep"])") << ok << "" << bare();

        QTest::newRow("keepsUpToDate false") << planJson(R"(,"keepsUpToDate":false)") << ok << ""
                                             << with([](DownloadPlan& p) { p.keepsUpToDate = false; });
        // Neither the text "true" nor the number 1 is converted: just a JSON boolean will do.
        QTest::newRow("keepsUpToDate a string")
            << planJson(R"(,"keepsUpToDate":"true")") << typeMismatch << "keepsUpToDate" << none;
        QTest::newRow("keepsUpToDate a number")
            << planJson(R"(,"keepsUpToDate":1)") << typeMismatch << "keepsUpToDate" << none;

        // Dates are plain numbers of seconds from a reference date, so a negative value is valid
        // and lies before it.
        QTest::newRow("createdAt") << planJson(R"(,"createdAt":-0.001)") << ok << ""
                                   << with([](DownloadPlan& p) { p.createdAt = Date{-0.001}; });
        QTest::newRow("createdAt as text")
            << planJson(R"(,"createdAt":"2024-01-01T00:00:00Z")") << typeMismatch << "createdAt" << none;

        QTest::newRow("ledger") << planJson(QStringLiteral(R"(,"ledger":[%1])").arg(ledgerEntry).toUtf8().constData())
                                << ok << "" << with([](DownloadPlan& p) { p.ledger = {sampleEntry()}; });
        // Only the second entry lacks its date.
        const QByteArray noRecordedAt = planJson(
            QStringLiteral(R"(,"ledger":[%1,{"fileName":"a.ipsw","deviceIdentifiers":[],"version":"1","build":"1A1"}])")
                .arg(ledgerEntry)
                .toUtf8()
                .constData());
        // One incomplete entry fails the whole plan; the good entry before it is not kept. The
        // path ends at ledger[1] because a missing key is reported on the object that lacks it.
        QTest::newRow("ledger entry without recordedAt") << noRecordedAt << keyNotFound << "ledger[1]" << none;
        QTest::newRow("ledger an object") << planJson(R"(,"ledger":{})") << typeMismatch << "ledger" << none;
        QTest::newRow("ledger entry null") << planJson(R"(,"ledger":[null])") << valueNotFound << "ledger[0]" << none;

        QTest::newRow("lastRun")
            << planJson(R"(,"lastRun":{"at":5.5,"trigger":"scheduled","releaseVersion":"18.1","queued":3})") << ok << ""
            << with([](DownloadPlan& p) { p.lastRun = PlanRunRecord{Date{5.5}, PlanTrigger::scheduled, "18.1", 3}; });
        // The same kind of record read by PlanRunRecord::fromJson is an error, as runRecord_data
        // shows. Inside a plan the failure is swallowed and the plan simply has no last run.
        QTest::newRow("lastRun with unknown trigger")
            << planJson(R"(,"lastRun":{"at":5.5,"trigger":"hourly","queued":3})") << ok << "" << bare();
        QTest::newRow("lastRun without queued")
            << planJson(R"(,"lastRun":{"at":5.5,"trigger":"manual"})") << ok << "" << bare();
        // An otherwise complete record is dropped as a whole because of its one bad member; it is
        // not kept with the release left out.
        QTest::newRow("lastRun with numeric release")
            << planJson(R"(,"lastRun":{"at":5.5,"trigger":"manual","releaseVersion":18,"queued":0})") << ok << ""
            << bare();
        QTest::newRow("lastRun a string") << planJson(R"(,"lastRun":"yesterday")") << ok << "" << bare();

        QTest::newRow("release bookkeeping") << planJson(R"(,"knownReleaseVersion":"18.2","releaseChangedAt":0.1)")
                                             << ok << "" << with([](DownloadPlan& p) {
                                                    p.knownReleaseVersion = "18.2";
                                                    p.releaseChangedAt = Date{0.1};
                                                });
        // A number is not turned into text here, and unlike the release inside lastRun this one
        // fails the plan.
        QTest::newRow("knownReleaseVersion a number")
            << planJson(R"(,"knownReleaseVersion":18.2)") << typeMismatch << "knownReleaseVersion" << none;
        QTest::newRow("releaseChangedAt as text")
            << planJson(R"(,"releaseChangedAt":"now")") << typeMismatch << "releaseChangedAt" << none;
    }
    // The second read gets Date{} as its moment of reading instead of readingTime. The plans still
    // match because createdAt is written by toJson, so the fallback has no effect.
    void planDecoding()
    {
        QFETCH(QByteArray, json);
        QFETCH(int, errorKind);
        QFETCH(QString, errorPath);
        QFETCH(DownloadPlan, expected);
        try {
            const DownloadPlan plan = DownloadPlan::fromJson(JsonReader::parse(json), readingTime);
            // Reaching this point means that decoding succeeded. In a row that expects an error
            // the test fails here and prints the plan that was read.
            QVERIFY2(errorKind == ok, qPrintable(describe(plan)));
            QVERIFY2(plan == expected, qPrintable(describe(plan) + " != " + describe(expected)));
            // What was read is written back and reads the same.
            QVERIFY(DownloadPlan::fromJson(JsonReader::parse(Json::writeCompact(plan.toJson())), Date{}) == plan);
        } catch (const DecodingError& error) {
            QVERIFY2(errorKind != ok, error.what());
            // The path is compared as well as the kind, because an error with the right kind could
            // still come from the wrong member.
            QCOMPARE(int(error.kind()), errorKind);
            QCOMPARE(error.codingPathText(), errorPath);
        }
    }

    void createdAtDefaultsToTheMomentOfReading()
    {
        // Without a second argument fromJson takes the current time. The exact value cannot be
        // known, so it is enclosed between a reading of the clock before and one after.
        const Date before = Date::now();
        const DownloadPlan plan = DownloadPlan::fromJson(JsonReader::parse(planJson()));
        const Date after = Date::now();
        QVERIFY(before <= plan.createdAt && plan.createdAt <= after);
    }

    void planWriting()
    {
        DownloadPlan plan = bare();
        // The id is parsed from lower case and QUuid does not remember the case, so upper-case
        // output has to come from the writer.
        plan.id = QUuid::fromString(planId.toLower());
        // A QSet has no dependable order of iteration, so the writer must sort by raw value to
        // give the same JSON for the same plan. The order below is neither that of insertion here
        // nor that of the enumeration.
        plan.families = {PlanFamily::mac, PlanFamily::iPod, PlanFamily::iPhone, PlanFamily::appleTV};
        const QJsonObject written = plan.toJson();
        QCOMPARE(written.value("id").toString(), planId);
        QCOMPARE(strings(written.value("families")), (QStringList{"appleTV", "iPhone", "iPod", "mac"}));
        QCOMPARE(written.value("rule").toString(), QStringLiteral("currentRelease"));
        QCOMPARE(written.value("cleanup").toString(), QStringLiteral("deletePermanently"));
        QCOMPARE(written.value("keepsUpToDate"), QJsonValue(true));
        QCOMPARE(written.value("ledger"), QJsonValue(QJsonArray()));
        QCOMPARE(written.value("createdAt").toDouble(), readingTime.secondsSinceReferenceDate);
        // Unset members are left out and not written as null.
        for (const char* key : {"template", "devices", "lastRun", "knownReleaseVersion", "releaseChangedAt"})
            QVERIFY2(!written.contains(key), key);
        // The eight are id, name, families, rule, cleanup, keepsUpToDate, createdAt and ledger.
        // The count catches a member that is written unexpectedly.
        QCOMPARE(written.size(), 8);

        plan.families.clear();
        QCOMPARE(plan.toJson().value("families"), QJsonValue(QJsonArray()));
        // An empty list is written as an empty array while an unset one is left out, which is how
        // the difference survives saving.
        plan.devices = QStringList{};
        QCOMPARE(plan.toJson().value("devices"), QJsonValue(QJsonArray()));
    }

    // Every field survives a trip through bytes; dates bit for bit.
    void planRoundTrip()
    {
        // The fields are set away from their defaults, since a field lost in writing would
        // otherwise be filled in by the decoder and go unnoticed.
        DownloadPlan plan;
        plan.id = QUuid::createUuid();
        // Accented letters, quotation marks and a symbol beyond Latin-1 exercise both the escaping
        // of JSON and the encoding as UTF-8.
        plan.name = QStringLiteral("Età dell'oro \"quoted\" ✓");
        plan.planTemplate = PlanTemplate::restorableMobile;
        plan.families = {PlanFamily::visionPro, PlanFamily::homePod};
        plan.devices = QStringList{"RealityDevice14,1", "AudioAccessory6,1"};
        plan.rule = PlanRule::newestSigned;
        plan.cleanup = PlanCleanup::keep;
        plan.keepsUpToDate = false;
        // The next double above the given number. At this size neighbours lie about 0.00000012
        // apart, so a writer that rounds to fewer digits than the value needs would land on
        // another double and fail the test.
        plan.createdAt = Date{std::nextafter(757382400.123456789, 1e10)};
        PlanLedgerEntry second = sampleEntry();
        second.fileName = QStringLiteral("iPad_18.1_22B83_Restore.ipsw");
        second.recordedAt = Date{-1.0 / 3.0};
        plan.ledger = {sampleEntry(), second};
        // In doubles 0.1 + 0.2 is 0.30000000000000004 and not 0.3, so shortened output would be
        // caught here too.
        plan.lastRun = PlanRunRecord{Date{0.1 + 0.2}, PlanTrigger::automatic, std::nullopt, 0};
        plan.knownReleaseVersion = QStringLiteral("18.1");
        plan.releaseChangedAt = Date{1e-9};

        const QByteArray bytes = Json::writeCompact(plan.toJson());
        const DownloadPlan back = DownloadPlan::fromJson(JsonReader::parse(bytes));
        QVERIFY2(back == plan, bytes.constData());
        QCOMPARE(back.createdAt.secondsSinceReferenceDate, plan.createdAt.secondsSinceReferenceDate);
        QCOMPARE(back.lastRun->at.secondsSinceReferenceDate, 0.1 + 0.2);
        QVERIFY(!back.lastRun->releaseVersion);
        // Looks at the bytes through QJsonDocument instead of the plan decoder, which accepts
        // lower case as well and would hide an id written that way.
        QCOMPARE(QJsonDocument::fromJson(bytes).object().value("id").toString(),
                 plan.id.toString(QUuid::WithoutBraces).toUpper());
    }

    void planEquality()
    {
        const DownloadPlan plan = DownloadPlan::make(PlanTemplate::latestMobile, Date{10});
        DownloadPlan other = plan;
        other.families = {PlanFamily::iPad, PlanFamily::iPhone}; // a set: order of insertion does not count
        QVERIFY(other == plan);
        other.devices = QStringList{}; // an empty list is not no list
        QVERIFY(!(other == plan));
        // Starting again from the original keeps the differences apart, so that each inequality
        // rests on a single field.
        other = plan;
        other.lastRun = PlanRunRecord{Date{10}, PlanTrigger::manual, std::nullopt, 0};
        QVERIFY(!(other == plan));
        other = plan;
        other.ledger = {sampleEntry()};
        QVERIFY(!(other == plan));
        other = plan;
        // The smallest possible step above 10, roughly 0.0000000000000018. Dates are compared
        // exactly, without a tolerance.
        other.createdAt = Date{std::nextafter(10.0, 11.0)};
        QVERIFY(!(other == plan));
    }

    // Read on its own, a run record is strict: apart from releaseVersion, which may be missing or
    // null, its members are required.
    void runRecord_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("errorKind");
        QTest::addColumn<QString>("errorPath");
        QTest::addColumn<PlanRunRecord>("expected");
        const PlanRunRecord none;
        QTest::newRow("complete") << QByteArray(
            R"({"at":12.75,"trigger":"automatic","releaseVersion":"18.2","queued":4})")
                                  << ok << "" << PlanRunRecord{Date{12.75}, PlanTrigger::automatic, "18.2", 4};
        QTest::newRow("no release") << QByteArray(R"({"at":12.75,"trigger":"manual","queued":0})") << ok << ""
                                    << PlanRunRecord{Date{12.75}, PlanTrigger::manual, std::nullopt, 0};
        QTest::newRow("null release") << QByteArray(
            R"({"at":12.75,"trigger":"manual","releaseVersion":null,"queued":0})")
                                      << ok << "" << PlanRunRecord{Date{12.75}, PlanTrigger::manual, std::nullopt, 0};
        // A text that names no trigger is corrupted data, while a trigger that is no text at all
        // is a type mismatch, as two rows further down.
        QTest::newRow("unknown trigger") << QByteArray(R"({"at":1,"trigger":"hourly","queued":0})") << dataCorrupted
                                         << "trigger" << none;
        QTest::newRow("trigger wrong case")
            << QByteArray(R"({"at":1,"trigger":"Scheduled","queued":0})") << dataCorrupted << "trigger" << none;
        QTest::newRow("trigger a number")
            << QByteArray(R"({"at":1,"trigger":0,"queued":0})") << typeMismatch << "trigger" << none;
        QTest::newRow("no at") << QByteArray(R"({"trigger":"manual","queued":0})") << keyNotFound << "" << none;
        QTest::newRow("no queued") << QByteArray(R"({"at":1,"trigger":"manual"})") << keyNotFound << "" << none;
        // The number of queued items must be whole; 1.5 is refused and neither rounded nor cut to
        // 1.
        QTest::newRow("queued a fraction")
            << QByteArray(R"({"at":1,"trigger":"manual","queued":1.5})") << typeMismatch << "queued" << none;
        QTest::newRow("release a number") << QByteArray(R"({"at":1,"trigger":"manual","releaseVersion":18,"queued":0})")
                                          << typeMismatch << "releaseVersion" << none;
    }
    void runRecord()
    {
        QFETCH(QByteArray, json);
        QFETCH(int, errorKind);
        QFETCH(QString, errorPath);
        QFETCH(PlanRunRecord, expected);
        try {
            const PlanRunRecord record = PlanRunRecord::fromJson(JsonReader::parse(json));
            QCOMPARE(errorKind, ok);
            QVERIFY(record == expected);
            const QJsonObject written = record.toJson();
            QCOMPARE(written.contains("releaseVersion"), record.releaseVersion.has_value());
            // Three members without a release and four with one. A release read as null is
            // therefore left out when the record is written again.
            QCOMPARE(written.size(), record.releaseVersion ? 4 : 3);
            // The reader is built straight from the object, so this checks the members alone and
            // not their trip through bytes.
            QVERIFY(PlanRunRecord::fromJson(JsonReader(written)) == record);
        } catch (const DecodingError& error) {
            QVERIFY2(errorKind != ok, error.what());
            QCOMPARE(int(error.kind()), errorKind);
            QCOMPARE(error.codingPathText(), errorPath);
        }
    }

    // All five members are required: missing, null or of another type.
    void ledgerEntryRequiresEveryMember_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("wrongValue");
        QTest::newRow("fileName") << "fileName" << QJsonValue(1);
        // A single identifier as plain text is not taken for a list of one.
        QTest::newRow("deviceIdentifiers") << "deviceIdentifiers" << QJsonValue("iPhone17,1");
        QTest::newRow("version") << "version" << QJsonValue(18.1);
        QTest::newRow("build") << "build" << QJsonValue(QJsonArray{"22B83"});
        QTest::newRow("recordedAt") << "recordedAt" << QJsonValue("2024-10-28");
    }
    void ledgerEntryRequiresEveryMember()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, wrongValue);
        const QJsonObject complete = sampleEntry().toJson();
        // Ties the sample entry to its JSON text. It also shows that the object the failures below
        // start from is complete, so that each failure comes from the key being changed.
        QCOMPARE(complete, QJsonDocument::fromJson(ledgerEntry).object());
        // Turns the outcome into an int like those of the tables: the kind of the error, or ok
        // when reading succeeds, which the comparisons below then report as a failure.
        const auto kindOfFailure = [](const QJsonObject& object) {
            try {
                PlanLedgerEntry::fromJson(JsonReader(object));
            } catch (const DecodingError& error) {
                return int(error.kind());
            }
            return ok;
        };
        QJsonObject object = complete;
        object.remove(key);
        QCOMPARE(kindOfFailure(object), keyNotFound);
        // The same object goes through all three states. insert adds the key again after its
        // removal, and the next insert replaces the null with the wrong value.
        object.insert(key, QJsonValue::Null);
        QCOMPARE(kindOfFailure(object), valueNotFound);
        object.insert(key, wrongValue);
        QCOMPARE(kindOfFailure(object), typeMismatch);
    }

    void ledgerEntryIdentity()
    {
        const PlanLedgerEntry entry = sampleEntry();
        QVERIFY(PlanLedgerEntry::fromJson(JsonReader(entry.toJson())) == entry);
        PlanLedgerEntry copy = entry;
        QVERIFY(copy == entry);
        // Both calls use the same seed, since hashes of equal entries need to agree only under one
        // seed.
        QCOMPARE(qHash(copy, 7), qHash(entry, 7));
        // The identifiers are an ordered list, so the same devices in another order make a
        // different entry, unlike the families of a plan.
        PlanLedgerEntry reordered = entry;
        std::reverse(reordered.deviceIdentifiers.begin(), reordered.deviceIdentifiers.end());
        QVERIFY(!(reordered == entry));
        // Three entries go in and two remain: copy falls together with entry, and reordered stays
        // separate.
        QCOMPARE(QSet<PlanLedgerEntry>({entry, copy, reordered}).size(), 2);
        // The two zeros compare equal although their bits differ. A hash taken over the raw bytes
        // of the date would tell them apart and break the rule that equal entries have equal
        // hashes, and with it lookup in a QSet.
        const PlanLedgerEntry positiveZero{"a", {}, "1", "1A1", Date{0.0}};
        const PlanLedgerEntry negativeZero{"a", {}, "1", "1A1", Date{-0.0}};
        QVERIFY(positiveZero == negativeZero);
        QCOMPARE(qHash(positiveZero), qHash(negativeZero));
    }
};

VELTRANE_GUILESS_TEST_MAIN(PlanRecordsTest)
#include "tst_planrecords.moc"

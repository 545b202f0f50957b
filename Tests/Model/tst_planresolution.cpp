/*
 * Tests the path from a download plan to file names: which devices a plan covers, which signed
 * build a device gets or why it is left out, and which files the chosen builds share. Tables of
 * short texts drive most of it. The helpers in the unnamed namespace turn table rows into devices,
 * plans and catalogues, then turn results back into texts, so a failed comparison prints as
 * readable strings. Tests build their own plans and catalogues, and rely together only on the
 * default locale set before the first of them. For download addresses the expected names are
 * computed with QUrl rather than written down.
 */
#include "Model/DownloadPlan.h"
#include "Model/FirmwareCatalog.h"
#include "Model/PlanFamily.h"
#include "Model/PlanFile.h"
#include "Model/PlanResolution.h"
#include "Model/PlanResolver.h"
#include "Model/ProductTypeFamily.h"
#include "Model/SafeFirmwareFileName.h"
#include "Support/Json/RawValue.h"
#include "Support/TestProgram/TestMain.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <limits>

namespace {

// One fixed fetch time for the catalogue entries, so no result here depends on when the test runs.
const Date fetched{720000000};

// Devices as "identifier|name" texts.
QList<IPSWDevice> devicesFrom(const QStringList& rows)
{
    // A row without a bar is given the name "Name of " plus its identifier, the same form target()
    // uses. Splitting yields at least one part even for an empty text, so at(0) is in range.
    QList<IPSWDevice> devices;
    for (const QString& row : rows) {
        const QStringList parts = row.split(QLatin1Char('|'));
        devices.append(IPSWDevice{parts.value(1, QStringLiteral("Name of ") + parts.at(0)), parts.at(0), std::nullopt});
    }
    return devices;
}

// A custom plan of the given family raw values, or with a device list when `listed` is set.
DownloadPlan planOf(const QStringList& families, std::optional<QStringList> listed = std::nullopt,
                    PlanRule rule = PlanRule::currentRelease)
{
    // `listed` keeps two cases apart: no value leaves the choice to the families, while an empty
    // list is a real list that covers nothing. The id is new on each call, so a test that needs
    // the very same plan twice must keep the object.
    DownloadPlan plan;
    plan.id = QUuid::createUuid();
    for (const QString& raw : families)
        plan.families.insert(RawValues::parse<PlanFamily>(raw).value());
    plan.devices = std::move(listed);
    plan.rule = rule;
    return plan;
}

// `filename` stays unset, so a name has to come from the URL unless a test fills it in. Version
// 18.1 gets build id B18.1, which is why composed names in the tables below contain "18.1_B18.1".
IPSWFirmware build(const QString& identifier, const QString& version, bool isSigned)
{
    IPSWFirmware firmware;
    firmware.identifier = identifier;
    firmware.version = version;
    firmware.buildid = QStringLiteral("B") + version;
    firmware.url = QStringLiteral("https://updates.cdn-apple.com/%1_%2_Restore.ipsw").arg(identifier, version);
    firmware.isSigned = isSigned;
    return firmware;
}

// Each row "identifier|name|builds": builds are versions separated by spaces, a trailing
// "*" marking a signed one; "-" for a device the catalogue has no entry for.
struct Fixture
{
    // Holds a device for every row, in row order, including those the catalogue knows nothing
    // about.
    QList<IPSWDevice> devices;
    FirmwareCatalog catalog;
};

// For example "iPhone17,1|A|18.2 18.1*" gives device A an unsigned 18.2 and a signed 18.1, in that
// order. Rows need all three fields, since the third is read with at(2).
Fixture fixtureFrom(const QStringList& rows)
{
    Fixture fixture;
    for (const QString& row : rows) {
        const QStringList parts = row.split(QLatin1Char('|'));
        const QString identifier = parts.at(0);
        fixture.devices.append(IPSWDevice{parts.at(1), identifier, std::nullopt});
        // The device is already in the list at this point, so it is known by name but has no
        // catalogue entry. An empty third field is a different case: it goes on to store an entry
        // with no builds.
        if (parts.at(2) == QLatin1String("-"))
            continue;
        QList<IPSWFirmware> builds;
        // `version` is a copy because the star is cut off it below. The star has to be tested
        // before the cut, or every build would count as unsigned.
        for (QString version : parts.at(2).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const bool isSigned = version.endsWith(QLatin1Char('*'));
            if (isSigned)
                version.chop(1);
            builds.append(build(identifier, version, isSigned));
        }
        fixture.catalog.update(identifier, builds, fetched, FirmwareCatalog::Source::device);
    }
    return fixture;
}

QStringList identifiersOf(const QList<IPSWDevice>& devices)
{
    QStringList identifiers;
    for (const IPSWDevice& device : devices)
        identifiers << device.identifier;
    return identifiers;
}

// The major is printed for olderRelease alone, as in "olderRelease(17)"; for the other kinds the
// number is not part of what the tables compare.
QString reasonText(const PlanExclusion::Reason& reason)
{
    const QString kind = RawValues::text(reason.kind);
    return reason.kind == PlanExclusion::Reason::Kind::olderRelease ? kind + QStringLiteral("(%1)").arg(reason.major)
                                                                    : kind;
}

// "name@version" per target, "name:reason" per exclusion.
QStringList targetTexts(const PlanResolution& resolution)
{
    // The texts keep the order of the result, so comparing whole lists also checks the sorting.
    // Names are used instead of identifiers because the tables expect the order to follow names.
    QStringList texts;
    for (const PlanTarget& target : resolution.targets)
        texts << target.name + QLatin1Char('@') + target.firmware.version;
    return texts;
}

QStringList exclusionTexts(const PlanResolution& resolution)
{
    QStringList texts;
    for (const PlanExclusion& exclusion : resolution.excluded)
        texts << exclusion.name + QLatin1Char(':') + reasonText(exclusion.reason);
    return texts;
}

// A missing value prints as "-", matching the marker in the tables. A string that really is "-"
// would look the same, so no row may expect that as a value.
QString optionalText(const std::optional<qint64>& value)
{
    return value ? QString::number(*value) : QStringLiteral("-");
}
QString optionalText(const std::optional<QString>& value)
{
    return value ? *value : QStringLiteral("-");
}

// "fileName <- id id …" per planned file, with the primary identifier first.
QStringList fileTexts(const QList<PlanFile>& files)
{
    QStringList texts;
    for (const PlanFile& file : files)
        texts << file.fileName + QStringLiteral(" <- ") + file.deviceIdentifiers.join(QLatin1Char(' '));
    return texts;
}

// What the URL parser makes of a download address: the last non-empty segment of its
// decoded path, when the text parses in strict mode and has a scheme.
std::optional<QString> parsedLastComponent(const QString& text)
{
    // Strict mode refuses malformed text where the tolerant mode would repair it. The scheme check
    // is needed as well, since "iPhone.ipsw" is a valid relative URL.
    const QUrl url(text, QUrl::StrictMode);
    if (text.isEmpty() || !url.isValid() || url.scheme().isEmpty())
        return std::nullopt;
    // Decoding happens before the split, so an encoded slash separates segments too:
    // "/a/b%2Fc.ipsw" ends in "c.ipsw". Dot segments are not resolved, so "/a/.." ends in "..".
    // Skipping empty parts makes a trailing slash harmless: "/a/b.ipsw/" still ends in "b.ipsw".
    const QStringList segments = url.path(QUrl::FullyDecoded).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return segments.isEmpty() ? std::nullopt : std::optional(segments.last());
}

// The identifier is passed apart from the firmware, and the two are not compared, so a caller has
// to keep them in step.
PlanTarget target(const QString& identifier, IPSWFirmware firmware)
{
    return PlanTarget{identifier, QStringLiteral("Name of ") + identifier, std::move(firmware)};
}

} // namespace

// Qt Test runs the private slots as tests and pairs them by name: X_data fills a table, then X
// runs once per row. QFETCH looks a column up by the variable's name and type, so a renamed or
// retyped column must be changed in both slots.
class PlanResolutionTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this slot once before the tests, so the locale is in place before any names
    // are sorted.
    void initTestCase()
    {
        // The localised order is the current locale's; the expectations hold in any locale
        // with Latin letters, and the test machine's C locale is the interesting case.
        QLocale::setDefault(QLocale::c());
    }

    // Four spellings of Mac identifiers share a single key, yet VirtualMac2,1 has none: "Mac"
    // somewhere inside the text is not enough. "IPAD13,16" shows that case is ignored, while the
    // key comes back in its own fixed spelling.
    void familyKeys_data()
    {
        QTest::addColumn<QString>("productType");
        QTest::addColumn<QString>("key"); // "-" for none
        QTest::newRow("iPhone") << "iPhone15,2" << "iPhone";
        QTest::newRow("iPad in any case") << "IPAD13,16" << "iPad";
        QTest::newRow("iPod") << "iPod9,1" << "iPod";
        QTest::newRow("Apple TV") << "AppleTV14,1" << "AppleTV";
        QTest::newRow("HomePod") << "AudioAccessory5,1" << "AudioAccessory";
        QTest::newRow("Vision") << "RealityDevice14,1" << "RealityDevice";
        QTest::newRow("T2") << "iBridge2,1" << "iBridge";
        QTest::newRow("MacBook") << "MacBookPro18,3" << "AppleSiliconMac";
        QTest::newRow("iMac") << "iMac21,1" << "AppleSiliconMac";
        QTest::newRow("Mac mini") << "Macmini9,1" << "AppleSiliconMac";
        QTest::newRow("plain Mac") << "Mac14,2" << "AppleSiliconMac";
        QTest::newRow("Watch") << "Watch6,1" << "-";
        QTest::newRow("virtual Mac") << "VirtualMac2,1" << "-";
        QTest::newRow("developer board") << "ADP3,2" << "-";
        QTest::newRow("empty") << "" << "-";
        // Lower-casing, not case folding: a long s folds to "s" but lower-cases to itself.
        QTest::newRow("long s") << QStringLiteral("AudioAcce\u017F\u017Fory1,1") << "-";
    }

    void familyKeys()
    {
        QFETCH(QString, productType);
        QFETCH(QString, key);
        QCOMPARE(optionalText(ProductTypeFamily::familyKey(productType)), key);
    }

    void everyPlanFamilyIsAProductTypeFamily()
    {
        QStringList keys;
        for (const ProductTypeFamily& family : ProductTypeFamily::all())
            keys << family.key;
        // The count is pinned so that adding or removing a family fails here and the tables get
        // looked at again. The eight are the distinct keys expected in familyKeys_data.
        QCOMPARE(keys.size(), 8);
        // The check runs one way only. A product family may lack a plan family, as iBridge does:
        // the row with all seven plan families below still leaves iBridge2,1 out.
        for (PlanFamily family : RawValues::allCases<PlanFamily>())
            QVERIFY2(keys.contains(PlanFamilies::familyKey(family)), qPrintable(PlanFamilies::familyKey(family)));
    }

    void coveredDevices_data()
    {
        QTest::addColumn<QStringList>("families");
        // A column of QStringList cannot hold "no list", so this flag tells an absent list from an
        // empty one.
        QTest::addColumn<bool>("hasList");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QStringList>("devices");
        QTest::addColumn<QStringList>("covered");

        // The excluded devices stand between the Macs on purpose: a correct result has to skip
        // them and still keep the Macs in their original order.
        const QStringList mixed = {"MacBookPro18,3",    "VirtualMac2,1", "Mac14,2",    "ADP3,2",
                                   "iMac21,1",          "iPhone15,2",    "iBridge2,1", "Watch6,1",
                                   "AudioAccessory5,1", "AppleTV14,1"};
        QTest::newRow("mac family, never the virtual Mac or the board")
            << QStringList{"mac"} << false << QStringList{} << mixed
            << QStringList{"MacBookPro18,3", "Mac14,2", "iMac21,1"};
        // Naming a device outright does not override the exclusion. The lower-case "virtualmac1,1"
        // is in both the list and the devices, so it matches exactly and is dropped for being a
        // virtual Mac, whatever its case.
        QTest::newRow("listed special devices stay out")
            << QStringList{} << true << QStringList{"ADP3,2", "VirtualMac2,1", "virtualmac1,1", "iPhone15,2"}
            << (mixed + QStringList{"virtualmac1,1"}) << QStringList{"iPhone15,2"};
        QTest::newRow("homePod and appleTV") << QStringList{"homePod", "appleTV"} << false << QStringList{} << mixed
                                             << QStringList{"AudioAccessory5,1", "AppleTV14,1"};
        QTest::newRow("every family leaves out T2 and Watch")
            << QStringList{"iPhone", "iPad", "mac", "appleTV", "homePod", "visionPro", "iPod"} << false << QStringList{}
            << QStringList{"iBridge2,1", "Watch6,1", "iPod9,1"} << QStringList{"iPod9,1"};
        // The iPhone family would cover iPhone15,2 here, so an empty result proves that an empty
        // list is not treated as a missing one.
        QTest::newRow("empty list covers nothing")
            << QStringList{"iPhone"} << true << QStringList{} << mixed << QStringList{};
        QTest::newRow("a list overrides the families")
            << QStringList{"iPhone"} << true << QStringList{"AppleTV14,1"} << mixed << QStringList{"AppleTV14,1"};
        // One entry differs in case and the other has a trailing space. Neither is trimmed or
        // folded, unlike family matching, which ignores case.
        QTest::newRow("listed identifiers compare exactly")
            << QStringList{} << true << QStringList{"iphone15,2", "AppleTV14,1 "} << mixed << QStringList{};
        QTest::newRow("device list order, not list order")
            << QStringList{} << true << QStringList{"iPhone15,2", "Mac14,2"} << mixed
            << QStringList{"Mac14,2", "iPhone15,2"};
    }

    void coveredDevices()
    {
        QFETCH(QStringList, families);
        QFETCH(bool, hasList);
        QFETCH(QStringList, listed);
        QFETCH(QStringList, devices);
        QFETCH(QStringList, covered);
        const DownloadPlan plan = planOf(families, hasList ? std::optional(listed) : std::nullopt);
        QCOMPARE(identifiersOf(PlanResolution::coveredDevices(plan, devicesFrom(devices))), covered);
    }

    void repeatedIdentifierIsCoveredOnceWithItsFirstName()
    {
        // The repeat comes last and under another name, so the test would notice both a doubled
        // device and a later name replacing the first.
        const QList<IPSWDevice> devices =
            devicesFrom({"iPhone15,2|iPhone 14 Pro", "iPad13,16|iPad Air", "iPhone15,2|Duplicate"});
        const QList<IPSWDevice> covered = PlanResolution::coveredDevices(planOf({"iPhone", "iPad"}), devices);
        QCOMPARE(identifiersOf(covered), (QStringList{"iPhone15,2", "iPad13,16"}));
        QCOMPARE(covered.first().name, QStringLiteral("iPhone 14 Pro"));
    }

    // The rule travels through the table as an int and resolve() casts it back. `release` is the
    // highest major among the signed builds and `releaseVersion` the highest full version.
    void resolve_data()
    {
        QTest::addColumn<int>("rule");
        QTest::addColumn<QStringList>("catalogue");
        QTest::addColumn<QStringList>("targets");
        QTest::addColumn<QStringList>("excluded");
        QTest::addColumn<QString>("release");
        QTest::addColumn<QString>("releaseVersion");

        const int current = int(PlanRule::currentRelease);
        const int newest = int(PlanRule::newestSigned);
        // The majors are 18, 18 and 17. Under the current-release rule the highest, 18, keeps A
        // and B and drops C; under the newest-signed rule C stays as well, and the reported
        // release is 18 either way.
        const QStringList threeReleases = {"iPhone17,1|A|18.1*", "iPhone16,1|B|18.0.1*", "iPhone14,2|C|17.7*"};

        QTest::newRow("current release") << current << threeReleases << QStringList{"A@18.1", "B@18.0.1"}
                                         << QStringList{"C:olderRelease(17)"} << "18" << "18.1";
        QTest::newRow("newest signed") << newest << threeReleases << QStringList{"A@18.1", "B@18.0.1", "C@17.7"}
                                       << QStringList{} << "18" << "18.1";
        QTest::newRow("the newest signed build, not the newest")
            << current << QStringList{"iPhone17,1|A|18.2 18.1*"} << QStringList{"A@18.1"} << QStringList{} << "18"
            << "18.1";
        // A version with no readable major cannot belong to release 18, so it is excluded, and its
        // reason carries 0 in place of the major.
        QTest::newRow("a version without a major is an older release")
            << current << QStringList{"iPhone17,1|A|beta*", "iPhone16,1|B|18.1*"} << QStringList{"B@18.1"}
            << QStringList{"A:olderRelease(0)"} << "18" << "18.1";
        // Without any major there is no release to fall behind, so nothing is excluded. A release
        // version is still reported: "beta" orders after "alpha".
        QTest::newRow("no major anywhere: all are targets")
            << current << QStringList{"iPhone17,1|A|alpha*", "iPhone16,1|B|beta*"} << QStringList{"A@alpha", "B@beta"}
            << QStringList{} << "-" << "beta";
        // D has no entry and C has an entry without builds; both count as unknown. A has builds
        // but none signed, which is a separate reason. The exclusions come out as A, C, D although
        // the rows start with D.
        QTest::newRow("unknown and not signed")
            << current << QStringList{"iPhone17,1|D|-", "iPhone16,1|A|18.1 18.0", "iPhone15,2|C|", "iPhone14,2|B|18.1*"}
            << QStringList{"B@18.1"} << QStringList{"A:notSigned", "C:unknown", "D:unknown"} << "18" << "18.1";
        // Exclusions form one list sorted by name, not one group per reason: the unknown A comes
        // before the older B.
        QTest::newRow("exclusions of both kinds by name")
            << current << QStringList{"iPhone17,1|Z|18.1*", "iPhone16,1|B|17.0*", "iPhone15,2|A|-"}
            << QStringList{"Z@18.1"} << QStringList{"A:unknown", "B:olderRelease(17)"} << "18" << "18.1";
        QTest::newRow("no covered device") << newest << QStringList{} << QStringList{} << QStringList{} << "-" << "-";
        QTest::newRow("nothing signed: no release")
            << current << QStringList{"iPhone17,1|A|18.1"} << QStringList{} << QStringList{"A:notSigned"} << "-" << "-";
        QTest::newRow("release version by number, not text")
            << newest << QStringList{"iPhone17,1|A|18.9*", "iPhone16,1|B|18.10*"} << QStringList{"A@18.9", "B@18.10"}
            << QStringList{} << "18" << "18.10";
        // 18.1 and 18.01 are equal as numbers, so the tie goes to the first target. First means
        // after sorting by name: A wins with "18.01" although B's row comes earlier.
        QTest::newRow("equal release versions keep the first target's")
            << newest << QStringList{"iPhone17,1|B|18.1*", "iPhone16,1|A|18.01*"} << QStringList{"A@18.01", "B@18.1"}
            << QStringList{} << "18" << "18.01";
        // Digits compare as whole numbers, so 9 comes before 10, and case is ignored, so "ipad
        // Air" sorts among the others instead of after every capital letter.
        QTest::newRow("names in file-browser order")
            << current << QStringList{"iPad14,1|iPad 10|18.1*", "iPad13,1|ipad Air|18.1*", "iPad12,1|iPad 9|18.1*"}
            << QStringList{"iPad 9@18.1", "iPad 10@18.1", "ipad Air@18.1"} << QStringList{} << "18" << "18.1";
        // IPAD and ipad compare as equal, so the sort has to be stable to leave them in device
        // order.
        QTest::newRow("names equal but for case keep their order")
            << current << QStringList{"iPad14,1|IPAD|18.1*", "iPad13,1|Alpha|18.1*", "iPad12,1|ipad|18.1*"}
            << QStringList{"Alpha@18.1", "IPAD@18.1", "ipad@18.1"} << QStringList{} << "18" << "18.1";
        // The highest major is in the second row, so taking the first one seen would fail. "-18.1"
        // has the major -18, not 18, and is therefore older.
        QTest::newRow("highest major wins over list order")
            << current << QStringList{"iPhone14,2|A|17.7*", "iPhone17,1|B|26.0*", "iPhone16,1|C|-18.1*"}
            << QStringList{"B@26.0"} << QStringList{"A:olderRelease(17)", "C:olderRelease(-18)"} << "26" << "26.0";
        // Each platform follows its own newest release: an iPad is never left out because the
        // newest iOS release is ahead of the newest iPadOS one.
        QTest::newRow("each family its own release")
            << current << QStringList{"iPhone17,1|A|26.0*", "iPhone14,2|B|18.7*", "iPad14,1|C|18.6*", "iPad8,1|D|17.7*"}
            << QStringList{"A@26.0", "C@18.6"} << QStringList{"B:olderRelease(18)", "D:olderRelease(17)"} << "26"
            << "26.0";
    }

    // A template of iPhones and iPads covers exactly the iPads the iPad template covers and
    // the iPhones the iPhone template covers, whichever platform's release is ahead.
    void templatesAgreeOnEachFamily()
    {
        // The newest iPhone release here is 18 and the newest iPad release 17. With a single
        // release for the whole plan, C at 17.7 would be a target of the iPad plan but missing
        // from the combined one.
        const Fixture fixture =
            fixtureFrom({"iPhone17,1|A|18.2*", "iPhone14,2|B|17.7*", "iPad14,1|C|17.7*", "iPad8,1|D|16.7*"});
        const PlanResolver resolver(fixture.devices);
        const QStringList both = targetTexts(resolver.resolve(planOf({"iPhone", "iPad"}), fixture.catalog));
        const QStringList phones = targetTexts(resolver.resolve(planOf({"iPhone"}), fixture.catalog));
        const QStringList pads = targetTexts(resolver.resolve(planOf({"iPad"}), fixture.catalog));
        QCOMPARE(phones, QStringList{"A@18.2"});
        QCOMPARE(pads, QStringList{"C@17.7"});
        QCOMPARE(both, (QStringList{"A@18.2", "C@17.7"}));
    }

    void resolve()
    {
        QFETCH(int, rule);
        QFETCH(QStringList, catalogue);
        QFETCH(QStringList, targets);
        QFETCH(QStringList, excluded);
        QFETCH(QString, release);
        QFETCH(QString, releaseVersion);

        const Fixture fixture = fixtureFrom(catalogue);
        const DownloadPlan plan = planOf({"iPhone", "iPad"}, std::nullopt, PlanRule(rule));
        // The same plan object is used again below, so both answers are for one plan and can be
        // compared whole.
        const PlanResolution resolution = PlanResolution::resolve(plan, fixture.devices, fixture.catalog);
        QCOMPARE(targetTexts(resolution), targets);
        QCOMPARE(exclusionTexts(resolution), excluded);
        QCOMPARE(optionalText(resolution.release), release);
        QCOMPARE(optionalText(resolution.releaseVersion), releaseVersion);
        // A resolver reused over several plans gives the same answer as a fresh resolution.
        const PlanResolver resolver(fixture.devices);
        // The fixtures hold only iPhones and iPads, so a Mac plan covers nothing and must give the
        // empty resolution. Running it first also shows that a resolver carries nothing over into
        // the next plan.
        QCOMPARE(resolver.resolve(planOf({"mac"}), fixture.catalog), PlanResolution::empty());
        QCOMPARE(resolver.resolve(plan, fixture.catalog), resolution);
    }

    void targetCarriesTheCataloguesBuildAndName()
    {
        // The unsigned 18.2 is newer, so the target must hold the digest's 18.1 build. Comparing
        // whole targets checks every compared field of the build, not just its version. The digest
        // value is dereferenced unchecked, so the row needs a signed build.
        const Fixture fixture = fixtureFrom({"iPhone17,1|iPhone 16 Pro|18.2 18.1*"});
        const PlanResolution resolution = PlanResolution::resolve(planOf({"iPhone"}), fixture.devices, fixture.catalog);
        QCOMPARE(resolution.targets,
                 (QList<PlanTarget>{
                     {"iPhone17,1", "iPhone 16 Pro", *fixture.catalog.digests().value("iPhone17,1").newestSigned}}));
    }

    // The major is the first non-empty piece between dots, and all of it must be a number: ".18.1"
    // gives 18, but "18b" gives nothing instead of 18. One sign is accepted, spaces and non-ASCII
    // digits are not. The last rows mark the limits of qint64, where one past the largest value
    // gives none and does not wrap around.
    void majorVersions_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("major");
        QTest::newRow("plain") << "18.1" << "18";
        QTest::newRow("leading dot") << ".18.1" << "18";
        QTest::newRow("no dot") << "26" << "26";
        QTest::newRow("plus sign") << "+18.1" << "18";
        QTest::newRow("minus sign") << "-3.1" << "-3";
        QTest::newRow("letters after digits") << "18b" << "-";
        QTest::newRow("word") << "beta" << "-";
        QTest::newRow("empty") << "" << "-";
        QTest::newRow("dots only") << "..." << "-";
        QTest::newRow("sign alone") << "-.1" << "-";
        QTest::newRow("two signs") << "+-1" << "-";
        QTest::newRow("space") << " 18.1" << "-";
        QTest::newRow("non-ASCII digits") << QStringLiteral("\u0661\u0668.1") << "-";
        QTest::newRow("largest") << "9223372036854775807.1" << "9223372036854775807";
        QTest::newRow("smallest") << "-9223372036854775808" << "-9223372036854775808";
        QTest::newRow("past 64 bits") << "9223372036854775808.1" << "-";
    }

    void majorVersions()
    {
        QFETCH(QString, version);
        QFETCH(QString, major);
        QCOMPARE(optionalText(PlanResolution::majorVersion(version)), major);
    }

    void plannedFileNames_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("filename"); // "-" for none
        QTest::addColumn<QString>("planned");  // "-" for none
        const QString url = QStringLiteral("https://updates.cdn-apple.com/2024/iPhone17,1_18.1_22B83_Restore.ipsw");
        QTest::newRow("last path component") << url << "-" << "iPhone17,1_18.1_22B83_Restore.ipsw";
        QTest::newRow("the build's own name first") << url << "Other_Restore.ipsw" << "Other_Restore.ipsw";
        // An unusable own name ends the search here, with no fallback to the URL's good name.
        // plannedFiles() differs: it does go on to the URL's name.
        QTest::newRow("an unsafe own name") << url << "a/b.ipsw" << "-";
        // The URL has to parse even when the build brings a usable name of its own.
        QTest::newRow("URL text that does not parse") << "not a url" << "Other_Restore.ipsw" << "-";
        QTest::newRow("no scheme") << "iPhone.ipsw" << "-" << "-";
        QTest::newRow("no path") << "https://updates.cdn-apple.com" << "-" << "-";
        QTest::newRow("percent-encoded name decoded")
            << "https://updates.cdn-apple.com/a/iPad%20Air_Restore.ipsw" << "-" << "iPad Air_Restore.ipsw";
        // This row and the next two have a last component that parses well but is refused as a
        // file name: a parent directory, a leading dot and a wrong extension.
        QTest::newRow("dot-dot component") << "https://updates.cdn-apple.com/a/.." << "-" << "-";
        QTest::newRow("hidden component") << "https://updates.cdn-apple.com/a/.x.ipsw" << "-" << "-";
        QTest::newRow("not a firmware file") << "https://updates.cdn-apple.com/a/x.zip" << "-" << "-";
    }

    void plannedFileNames()
    {
        QFETCH(QString, url);
        QFETCH(QString, filename);
        QFETCH(QString, planned);
        IPSWFirmware firmware = build(QStringLiteral("iPhone17,1"), QStringLiteral("18.1"), true);
        firmware.url = url;
        if (filename != QLatin1String("-"))
            firmware.filename = filename;
        QCOMPARE(optionalText(PlanFile::plannedFileName(firmware)), planned);
    }

    // Plain addresses are read without the URL parser; whichever way a text goes, the name
    // must be the one the parser (and so the download engine) arrives at.
    void fileNamesAgreeWithTheURLParser_data()
    {
        // The table has no expected column, because the test works the answer out with QUrl. A new
        // edge case therefore needs only its address.
        QTest::addColumn<QString>("url");
        // These addresses sit around the border of what counts as plain: unusual hosts, ports,
        // escapes, queries, other schemes and dot segments. The hosts of 64 and 63 letters lie on
        // either side of the 63-character limit for a DNS label.
        const QStringList edges = {
            "https://updates.cdn-apple.com/2024FallFCS/fullrestores/062-1/iPhone17,1_18.1_22B83_Restore.ipsw",
            "https://updates.cdn-apple.com/a/b.ipsw/",
            "https://updates.cdn-apple.com/",
            "https://UPDATES.cdn-apple.com/a/b.ipsw",
            "HTTPS://updates.cdn-apple.com/a/b.ipsw",
            "https://updates.cdn-apple.com:443/a/b.ipsw",
            "https://updates.cdn-apple.com:x/a/b.ipsw",
            "https://updates..cdn-apple.com/a/b.ipsw",
            "https://-updates.cdn-apple.com/a/b.ipsw",
            "https://updates-.cdn-apple.com/a/b.ipsw",
            "https://1.2.3.4/a/b.ipsw",
            "https://999.1.1.1/a/b.ipsw",
            "https://" + QString(64, QLatin1Char('a')) + ".com/a/b.ipsw",
            "https://" + QString(63, QLatin1Char('a')) + ".com/a/b.ipsw",
            "https://updates.cdn-apple.com/a/b%20c.ipsw",
            "https://updates.cdn-apple.com/a/b%2Fc.ipsw",
            "https://updates.cdn-apple.com/a/b c.ipsw",
            "https://updates.cdn-apple.com/a/b.ipsw?x=1",
            "https://updates.cdn-apple.com/a/b.ipsw#f",
            "https://user@updates.cdn-apple.com/a/b.ipsw",
            "ftp://updates.cdn-apple.com/a/b.ipsw",
            "https:///a/b.ipsw",
            "https://updates.cdn-apple.com/a/../b.ipsw",
            "https://updates.cdn-apple.com/a/..",
            QStringLiteral("https://updates.cdn-apple.com/a/\u00e9.ipsw"),
        };
        for (const QString& url : edges)
            QTest::newRow(qPrintable(url)) << url;
        // Every address in the recorded catalogue answers.
        for (const QString& resource : {QStringLiteral(":/catalogue/device-iPhone8,1.json"),
                                        QStringLiteral(":/catalogue/device-iPhone1,2-null-releasedate.json")}) {
            QFile file(resource);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QJsonArray firmwares = QJsonDocument::fromJson(file.readAll()).object().value("firmwares").toArray();
            // Without this check an unreadable or changed recording would add no rows, and the
            // test would pass without having looked at it.
            QVERIFY(!firmwares.isEmpty());
            for (const QJsonValue& firmware : firmwares) {
                const QString url = firmware.toObject().value("url").toString();
                QTest::newRow(qPrintable(url)) << url;
            }
        }
    }

    void fileNamesAgreeWithTheURLParser()
    {
        QFETCH(QString, url);
        IPSWFirmware firmware = build(QStringLiteral("iPhone17,1"), QStringLiteral("18.1"), true);
        firmware.url = url;
        const std::optional<QString> parsed = parsedLastComponent(url);
        const bool usable = parsed && SafeFirmwareFileName::isSafe(*parsed);
        // The safety check applies to this function and to its caching form, so both must give
        // none for a component such as "..", even though the parser finds it.
        QCOMPARE(optionalText(PlanFile::plannedFileName(firmware)), usable ? *parsed : QStringLiteral("-"));
        QCOMPARE(optionalText(PlanFile::cachingPlannedFileName()(firmware)), usable ? *parsed : QStringLiteral("-"));
        // The fallback of a planned file is the parser's last component too.
        const QList<PlanFile> files =
            PlanFile::plannedFiles({target("iPhone17,1", firmware)}, [](const IPSWFirmware&) { return std::nullopt; });
        // The naming function passed above finds no name, which forces the fallback. That fallback
        // skips the safety check, so ".." is kept as it is. When the parser finds no component
        // either, the name is composed as identifier, version and build id, joined by underscores.
        QCOMPARE(files.first().fileName, parsed ? *parsed : QStringLiteral("iPhone17,1_18.1_B18.1.ipsw"));
    }

    void plannedFiles_data()
    {
        // Each target "identifier|url|filename" ("-" for no filename).
        QTest::addColumn<QStringList>("targets");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QList<bool>>("safe");
        const QString shared = QStringLiteral("https://updates.cdn-apple.com/a/UniversalMac_15.1_24B83_Restore.ipsw");
        // The "_Restore" ending tells the sources apart: a name taken from this URL has it, while
        // a composed name for the same build is "iPhone17,1_18.1_B18.1.ipsw".
        const QString own = QStringLiteral("https://updates.cdn-apple.com/a/iPhone17,1_18.1_B18.1_Restore.ipsw");
        // The iPhone stands between the two Macs, so grouping has to reach past a neighbour. Files
        // keep the order of first appearance: Mac15,3 joins the first file instead of starting a
        // third.
        QTest::newRow("a shared build becomes one file")
            << QStringList{"Mac14,2|" + shared + "|-", "iPhone17,1|" + own + "|-", "Mac15,3|" + shared + "|-"}
            << QStringList{"UniversalMac_15.1_24B83_Restore.ipsw <- Mac14,2 Mac15,3",
                           "iPhone17,1_18.1_B18.1_Restore.ipsw <- iPhone17,1"}
            << QList<bool>{true, true};
        QTest::newRow("URL that does not parse: composed name")
            << QStringList{"iPhone17,1|not a url|-"} << QStringList{"iPhone17,1_18.1_B18.1.ipsw <- iPhone17,1"}
            << QList<bool>{true};
        QTest::newRow("unsafe own name: the URL's name")
            << QStringList{"iPhone17,1|" + own + "|../evil.ipsw"}
            << QStringList{"iPhone17,1_18.1_B18.1_Restore.ipsw <- iPhone17,1"} << QList<bool>{true};
        // The fallback names are only matching keys; the file says so.
        QTest::newRow("unsafe URL name kept as a key") << QStringList{"iPhone17,1|https://updates.cdn-apple.com/a/..|-"}
                                                       << QStringList{".. <- iPhone17,1"} << QList<bool>{false};
        // The identifier goes into the composed name unchanged, so its slash ends up there too and
        // the file is reported as not safe.
        QTest::newRow("unsafe composed name kept as a key")
            << QStringList{"../x|bad url|-"} << QStringList{"../x_18.1_B18.1.ipsw <- ../x"} << QList<bool>{false};
    }

    void plannedFiles()
    {
        QFETCH(QStringList, targets);
        QFETCH(QStringList, files);
        QFETCH(QList<bool>, safe);
        QList<PlanTarget> list;
        for (const QString& row : targets) {
            const QStringList parts = row.split(QLatin1Char('|'));
            // Every row gets version 18.1, so composed names differ only in their identifier.
            IPSWFirmware firmware = build(parts.at(0), QStringLiteral("18.1"), true);
            firmware.url = parts.at(1);
            if (parts.at(2) != QLatin1String("-"))
                firmware.filename = parts.at(2);
            list.append(target(parts.at(0), firmware));
        }
        // No naming function is passed here, so the rows exercise the default one together with
        // its fallbacks.
        const QList<PlanFile> planned = PlanFile::plannedFiles(list);
        QCOMPARE(fileTexts(planned), files);
        QList<bool> safety;
        for (const PlanFile& file : planned)
            safety << file.hasSafeFileName();
        QCOMPARE(safety, safe);
    }

    void sharedFileKeepsItsFirstTarget()
    {
        IPSWFirmware first = build(QStringLiteral("Mac14,2"), QStringLiteral("15.1"), true);
        IPSWFirmware second = first;
        // The builds now differ in identifier and build id, and the naming function gives both the
        // same name. Targets are thus joined by file name alone, and the file keeps the first
        // target's build while listing the devices and names of both.
        second.identifier = QStringLiteral("Mac15,3");
        second.buildid = QStringLiteral("other");
        const QList<PlanFile> files =
            PlanFile::plannedFiles({target("Mac14,2", first), target("Mac15,3", second)},
                                   [](const IPSWFirmware&) { return std::optional(QStringLiteral("Mac.ipsw")); });
        QCOMPARE(files,
                 (QList<PlanFile>{
                     {"Mac.ipsw", first, "Mac14,2", {"Mac14,2", "Mac15,3"}, {"Name of Mac14,2", "Name of Mac15,3"}}}));
    }
};

// The test class is declared in a .cpp file, so its moc output has to be included here for
// Q_OBJECT to link, and it must come after the class because it needs the full definition.
VELTRANE_GUILESS_TEST_MAIN(PlanResolutionTest)
#include "tst_planresolution.moc"

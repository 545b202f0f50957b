/*
 * Answers title, family key and symbol queries from one constant table, each by finding the
 * family's row. A new family therefore needs a row here as well as in the raw value table.
 */
#include "Model/PlanFamily.h"

#include "Support/L10n/L10n.h"

namespace {

struct FamilyRow
{
    PlanFamily value;
    const char* title; // shown as it stands; null for the localised title of `mac`
    // Not interchangeable with the raw value: homePod has "AudioAccessory" here but "homePod" in
    // JSON.
    const char* familyKey;
    const char* symbol;
};

constexpr FamilyRow familyRows[] = {
    {PlanFamily::iPhone, "iPhone", "iPhone", "iphone"},
    {PlanFamily::iPad, "iPad", "iPad", "ipad"},
    {PlanFamily::mac, nullptr, "AppleSiliconMac", "macbook"},
    {PlanFamily::appleTV, "Apple TV", "AppleTV", "appletv"},
    {PlanFamily::homePod, "HomePod", "AudioAccessory", "homepod"},
    {PlanFamily::visionPro, "Apple Vision Pro", "RealityDevice", "visionpro"},
    {PlanFamily::iPod, "iPod touch", "iPod", "ipodtouch"},
};
static_assert(RawValues::coversCases<PlanFamily>(familyRows));

} // namespace

namespace PlanFamilies {

QString title(PlanFamily family)
{
    const FamilyRow& row = RawValues::rowOf(familyRows, family);
    // The null title must be tested first: mac goes to the translation lookup, while iPad returns
    // "iPad" in every language.
    return row.title ? QString::fromLatin1(row.title) : L10n::tr(QStringLiteral("plan.family.mac"));
}

QString familyKey(PlanFamily family)
{
    return QString::fromLatin1(RawValues::rowOf(familyRows, family).familyKey);
}

QString symbolName(PlanFamily family)
{
    return QString::fromLatin1(RawValues::rowOf(familyRows, family).symbol);
}

} // namespace PlanFamilies

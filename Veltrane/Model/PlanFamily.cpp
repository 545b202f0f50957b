#include "Model/PlanFamily.h"

#include "Support/L10n/L10n.h"

namespace {

struct Row
{
    PlanFamily value;
    const char* title; // shown as it stands; null for the localised title of `mac`
    const char* familyKey;
    const char* symbol;
};

constexpr Row rows[] = {
    {PlanFamily::iPhone, "iPhone", "iPhone", "iphone"},
    {PlanFamily::iPad, "iPad", "iPad", "ipad"},
    {PlanFamily::mac, nullptr, "AppleSiliconMac", "macbook"},
    {PlanFamily::appleTV, "Apple TV", "AppleTV", "appletv"},
    {PlanFamily::homePod, "HomePod", "AudioAccessory", "homepod"},
    {PlanFamily::visionPro, "Apple Vision Pro", "RealityDevice", "visionpro"},
    {PlanFamily::iPod, "iPod touch", "iPod", "ipodtouch"},
};
static_assert(RawValues::coversCases<PlanFamily>(rows));

} // namespace

namespace PlanFamilies {

QString title(PlanFamily family)
{
    const Row& row = RawValues::rowOf(rows, family);
    return row.title ? QString::fromLatin1(row.title) : L10n::tr(QStringLiteral("plan.family.mac"));
}

QString familyKey(PlanFamily family)
{
    return QString::fromLatin1(RawValues::rowOf(rows, family).familyKey);
}

QString symbolName(PlanFamily family)
{
    return QString::fromLatin1(RawValues::rowOf(rows, family).symbol);
}

} // namespace PlanFamilies

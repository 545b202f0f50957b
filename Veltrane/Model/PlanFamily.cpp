#include "Model/PlanFamily.h"

#include "Support/L10n/L10n.h"

namespace {

struct Row {
    PlanFamily family;
    const char* raw;
    const char* title; // shown as it stands; null for the localised title of `mac`
    const char* familyKey;
    const char* symbol;
};

constexpr Row rows[] = {
    {PlanFamily::iPhone, "iPhone", "iPhone", "iPhone", "iphone"},
    {PlanFamily::iPad, "iPad", "iPad", "iPad", "ipad"},
    {PlanFamily::mac, "mac", nullptr, "AppleSiliconMac", "macbook"},
    {PlanFamily::appleTV, "appleTV", "Apple TV", "AppleTV", "appletv"},
    {PlanFamily::homePod, "homePod", "HomePod", "AudioAccessory", "homepod"},
    {PlanFamily::visionPro, "visionPro", "Apple Vision Pro", "RealityDevice", "visionpro"},
    {PlanFamily::iPod, "iPod", "iPod touch", "iPod", "ipodtouch"},
};

const Row& rowFor(PlanFamily family)
{
    for (const Row& row : rows) {
        if (row.family == family)
            return row;
    }
    return rows[0];
}

} // namespace

namespace PlanFamilies {

QList<PlanFamily> allCases()
{
    QList<PlanFamily> cases;
    for (const Row& row : rows)
        cases.append(row.family);
    return cases;
}

QString rawValue(PlanFamily family) { return QString::fromLatin1(rowFor(family).raw); }

std::optional<PlanFamily> fromRawValue(QStringView text)
{
    for (const Row& row : rows) {
        if (text == QLatin1String(row.raw))
            return row.family;
    }
    return std::nullopt;
}

QString title(PlanFamily family)
{
    const Row& row = rowFor(family);
    return row.title ? QString::fromLatin1(row.title) : L10n::tr(QStringLiteral("plan.family.mac"));
}

QString familyKey(PlanFamily family) { return QString::fromLatin1(rowFor(family).familyKey); }

QString symbolName(PlanFamily family) { return QString::fromLatin1(rowFor(family).symbol); }

} // namespace PlanFamilies

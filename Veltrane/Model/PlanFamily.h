#pragma once

#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

// A device family a download plan can cover. Identity is the raw value, which is also the
// JSON form; raw values are compared exactly (case matters).
enum class PlanFamily { iPhone, iPad, mac, appleTV, homePod, visionPro, iPod };

inline size_t qHash(PlanFamily family, size_t seed = 0) noexcept
{
    return qHash(int(family), seed);
}

namespace PlanFamilies {

// Every case, in declaration order: iPhone, iPad, mac, appleTV, homePod, visionPro, iPod.
QList<PlanFamily> allCases();

// "iPhone", "iPad", "mac", "appleTV", "homePod", "visionPro", "iPod".
QString rawValue(PlanFamily family);
// Exact, case-sensitive; none for any other text.
std::optional<PlanFamily> fromRawValue(QStringView text);

// The name shown for the family: "iPhone", "iPad", "Apple TV", "HomePod",
// "Apple Vision Pro", "iPod touch" in every language; only `mac` is localised
// ("plan.family.mac").
QString title(PlanFamily family);

// The device family key this plan family stands for, as the product-type family table
// gives it for a device identifier ("iPhone", "iPad", "AppleSiliconMac", "AppleTV",
// "AudioAccessory", "RealityDevice", "iPod"). A device belongs to the plan family when the
// family key of its identifier equals this key; that matching is the plan resolution's
// work. No plan family has the key "iBridge".
QString familyKey(PlanFamily family);

// The symbol of a custom plan that covers this one family: "iphone", "ipad", "macbook",
// "appletv", "homepod", "visionpro", "ipodtouch".
QString symbolName(PlanFamily family);

} // namespace PlanFamilies

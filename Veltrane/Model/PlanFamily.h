#pragma once

#include "Support/Json/RawValue.h"

#include <QString>

// A device family a download plan can cover. Identity is the raw value ("iPhone",
// "iPad", "mac", "appleTV", "homePod", "visionPro", "iPod"), which is also the JSON form;
// raw values are compared exactly (case matters).
enum class PlanFamily { iPhone, iPad, mac, appleTV, homePod, visionPro, iPod };

template<>
struct RawValueTable<PlanFamily>
{
    static constexpr const char* name = "PlanFamily";
    static constexpr RawValueRow<PlanFamily> rows[] = {
        {PlanFamily::iPhone, "iPhone"},   {PlanFamily::iPad, "iPad"},       {PlanFamily::mac, "mac"},
        {PlanFamily::appleTV, "appleTV"}, {PlanFamily::homePod, "homePod"}, {PlanFamily::visionPro, "visionPro"},
        {PlanFamily::iPod, "iPod"},
    };
};

namespace PlanFamilies {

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

#pragma once

#include "Shell/Kit/SymbolName.h"
#include "Support/Json/RawValue.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The six families whose steps into recovery or DFU mode differ, and the rule that picks
// one from a model identifier ("iPhone10,3"), else from the device class ("iPad"). Each
// family has a fixed number of steps per mode; the Mac has no recovery steps (its guide
// always shows DFU). The raw values are the case names (RawValues::parse accepts exactly
// those), and RawValues::allCases() is the picker's order. Pure.
enum class DeviceGuideFamily { iPhoneModern, iPhone7, iPhoneHome, iPadModern, iPadHome, mac };

template<>
struct RawValueTable<DeviceGuideFamily>
{
    static constexpr const char* name = "DeviceGuideFamily";
    static constexpr RawValueRow<DeviceGuideFamily> rows[] = {
        {DeviceGuideFamily::iPhoneModern, "iPhoneModern"}, {DeviceGuideFamily::iPhone7, "iPhone7"},
        {DeviceGuideFamily::iPhoneHome, "iPhoneHome"},     {DeviceGuideFamily::iPadModern, "iPadModern"},
        {DeviceGuideFamily::iPadHome, "iPadHome"},         {DeviceGuideFamily::mac, "mac"},
    };
};

namespace DeviceGuideFamilies {

// The family of a device: by the lower-cased identifier, else the fallback, with the major
// number read from the identifier only. Never fails: an unknown text is a modern iPhone.
DeviceGuideFamily family(const std::optional<QString>& identifier, const std::optional<QString>& fallback);

// "devices.guide.family.<raw value>" and its text in the language in use.
QString titleKey(DeviceGuideFamily family);
QString title(DeviceGuideFamily family);
SymbolName symbol(DeviceGuideFamily family);

// The mode word of the step keys.
enum class Target { recovery, dfu };
QString modeWord(Target target);
// The number of steps of a family in a mode (0: none).
qint64 stepCount(DeviceGuideFamily family, Target target);
// "devices.guide.<raw value>.<mode word>.<n>" for n from 1 to `count`.
QStringList stepKeys(DeviceGuideFamily family, const QString& mode, qint64 count);
// The texts of those keys in the language in use.
QStringList steps(DeviceGuideFamily family, const QString& mode, qint64 count);

} // namespace DeviceGuideFamilies

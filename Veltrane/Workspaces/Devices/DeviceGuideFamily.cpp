/*
 * Sorts a device into a guide family and supplies that family's symbol, step counts and step
 * texts. family() decides from the start of the text and the first number in the identifier;
 * symbol() and stepCount() then read the table through guideRow(). For the texts, a caller passes
 * the results of modeWord() and stepCount() to steps(), which translates the keys built by
 * stepKeys(). The count is taken as given there, not checked against the table.
 */
#include "Workspaces/Devices/DeviceGuideFamily.h"

#include "Support/L10n/L10n.h"

#include <array>

namespace {

struct GuideFamilyRow
{
    DeviceGuideFamily family;
    SymbolName symbol;
    qint64 dfuSteps;
    qint64 recoverySteps;
};

// Raising a count also needs a text for the new key, such as devices.guide.mac.dfu.5.
constexpr std::array guideFamilyRows{
    GuideFamilyRow{DeviceGuideFamily::iPhoneModern, "iphone"_sym, 5, 4},
    GuideFamilyRow{DeviceGuideFamily::iPhone7, "iphone.gen1"_sym, 3, 2},
    GuideFamilyRow{DeviceGuideFamily::iPhoneHome, "iphone.gen1"_sym, 3, 2},
    GuideFamilyRow{DeviceGuideFamily::iPadModern, "ipad"_sym, 5, 4},
    GuideFamilyRow{DeviceGuideFamily::iPadHome, "ipad.homebutton"_sym, 3, 2},
    GuideFamilyRow{DeviceGuideFamily::mac, "macbook"_sym, 4, 0},
};

// A family without a row gets the first one, so a new enum case left out here would silently show
// the modern iPhone's symbol and counts.
const GuideFamilyRow& guideRow(DeviceGuideFamily family)
{
    for (const GuideFamilyRow& row : guideFamilyRows) {
        if (row.family == family)
            return row;
    }
    return guideFamilyRows.front();
}

// The first run of digits of the identifier, when there is one and it fits an int.
std::optional<int> majorNumber(const std::optional<QString>& identifier)
{
    if (!identifier)
        return std::nullopt;
    const QString& text = *identifier;
    qsizetype start = 0;
    // For "iPhone10,3" start stops at 6 and end at 8, which gives 10; the part after the comma is
    // ignored.
    while (start < text.size() && !(text[start] >= u'0' && text[start] <= u'9'))
        ++start;
    qsizetype end = start;
    while (end < text.size() && text[end] >= u'0' && text[end] <= u'9')
        ++end;
    if (end == start)
        return std::nullopt;
    bool ok = false;
    const int value = QStringView(text).mid(start, end - start).toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

} // namespace

namespace DeviceGuideFamilies {

DeviceGuideFamily family(const std::optional<QString>& identifier, const std::optional<QString>& fallback)
{
    // The fallback counts only when there is no identifier at all; an empty identifier still wins
    // over it.
    const QString text = identifier.value_or(fallback.value_or(QString())).toLower();
    const std::optional<int> major = majorNumber(identifier);
    if (text.startsWith(u"ipad")) {
        if (!major)
            return DeviceGuideFamily::iPadModern;
        // iPad7 and lower, iPad11 and iPad12 take the home button steps; iPad8 to iPad10 and
        // iPad13 onwards take the modern ones.
        return *major < 8 || *major == 11 || *major == 12 ? DeviceGuideFamily::iPadHome : DeviceGuideFamily::iPadModern;
    }
    if (text.startsWith(u"ipod"))
        return major && *major >= 9 ? DeviceGuideFamily::iPhone7 : DeviceGuideFamily::iPhoneHome;
    // "imac" and "vmac" (not "virtualmac") are Macs too.
    if (text.startsWith(u"mac") || text.startsWith(u"imac") || text.startsWith(u"vmac"))
        return DeviceGuideFamily::mac;
    // Whatever matched no prefix above is judged by its number as an iPhone: 10 gives modern, 9
    // gives iPhone7, 8 gives iPhoneHome.
    if (!major || *major >= 10)
        return DeviceGuideFamily::iPhoneModern;
    return *major == 9 ? DeviceGuideFamily::iPhone7 : DeviceGuideFamily::iPhoneHome;
}

QString titleKey(DeviceGuideFamily family)
{
    return QStringLiteral("devices.guide.family.") + RawValues::text(family);
}

QString title(DeviceGuideFamily family)
{
    return L10n::tr(titleKey(family));
}

SymbolName symbol(DeviceGuideFamily family)
{
    return guideRow(family).symbol;
}

QString modeWord(Target target)
{
    return target == Target::dfu ? QStringLiteral("dfu") : QStringLiteral("recovery");
}

qint64 stepCount(DeviceGuideFamily family, Target target)
{
    const GuideFamilyRow& row = guideRow(family);
    return target == Target::dfu ? row.dfuSteps : row.recoverySteps;
}

QStringList stepKeys(DeviceGuideFamily family, const QString& mode, qint64 count)
{
    QStringList keys;
    // Numbering starts at 1, and a count of 0 gives an empty list, as for a Mac in recovery.
    for (qint64 n = 1; n <= count; ++n)
        keys.append(QStringLiteral("devices.guide.%1.%2.%3").arg(RawValues::text(family), mode).arg(n));
    return keys;
}

QStringList steps(DeviceGuideFamily family, const QString& mode, qint64 count)
{
    QStringList texts;
    for (const QString& key : stepKeys(family, mode, count))
        texts.append(L10n::tr(key));
    return texts;
}

} // namespace DeviceGuideFamilies

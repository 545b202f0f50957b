#include "Model/ProductTypeFamily.h"

#include <algorithm>

namespace {

struct Prefix
{
    const char* lowerCasePrefix;
    qsizetype family; // index into the table
};

// In the documented test order; the first match wins.
constexpr Prefix prefixes[] = {
    {"iphone", 0},  {"ipad", 1},    {"ipod", 2},   {"appletv", 3}, {"audioaccessory", 4}, {"realitydevice", 5},
    {"ibridge", 6}, {"macbook", 7}, {"macpro", 7}, {"macmini", 7}, {"imac", 7},           {"mac", 7},
};

} // namespace

const QList<ProductTypeFamily>& ProductTypeFamily::all()
{
    // Created once; a function-local static is safe against concurrent first use.
    static const QList<ProductTypeFamily> families = {
        {QStringLiteral("iPhone"), QStringLiteral("iPhone"), QStringLiteral("iphone")},
        {QStringLiteral("iPad"), QStringLiteral("iPad"), QStringLiteral("ipad")},
        {QStringLiteral("iPod"), QStringLiteral("iPod touch"), QStringLiteral("ipodtouch")},
        {QStringLiteral("AppleTV"), QStringLiteral("Apple TV"), QStringLiteral("appletv")},
        {QStringLiteral("AudioAccessory"), QStringLiteral("HomePod mini"), QStringLiteral("homepod")},
        {QStringLiteral("RealityDevice"), QStringLiteral("Apple Vision"), QStringLiteral("visionpro")},
        {QStringLiteral("iBridge"), QStringLiteral("T2 Mac (iBridge)"), QStringLiteral("laptopcomputer")},
        {QStringLiteral("AppleSiliconMac"), QStringLiteral("Apple Silicon Mac"), QStringLiteral("macbook")},
    };
    return families;
}

std::optional<QString> ProductTypeFamily::familyKey(QStringView productType)
{
    // Full Unicode lower-casing, as the rule says, rather than case folding: the two differ
    // for a few letters (a long s folds to "s" but stays itself when lower-cased). For
    // ASCII text, the usual case, they agree and no lower-cased copy is needed.
    const bool ascii = std::all_of(productType.begin(), productType.end(), [](QChar c) { return c.unicode() < 0x80; });
    const QString lower = ascii ? QString() : productType.toString().toLower();
    const QStringView text = ascii ? productType : QStringView(lower);
    const Qt::CaseSensitivity sensitivity = ascii ? Qt::CaseInsensitive : Qt::CaseSensitive;
    for (const Prefix& prefix : prefixes) {
        if (text.startsWith(QLatin1String(prefix.lowerCasePrefix), sensitivity))
            return all().at(prefix.family).key;
    }
    return std::nullopt;
}

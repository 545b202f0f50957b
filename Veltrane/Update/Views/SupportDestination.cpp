/*
 * Maps a support page to what a view needs to draw and open it: a string key, texts, address,
 * artwork, fallback symbol and colours. The functions keep no state. Most are a switch over the
 * enum, so a new page needs a case in each switch as well as an entry in the list that callers
 * iterate. Translated texts are looked up at call time, so a caller that stores one keeps the
 * string it got.
 */
#include "Update/Views/SupportDestination.h"

#include "Settings/LinkConstants.h"
#include "Support/L10n/L10n.h"

namespace SupportDestinations {

QList<SupportDestination> all()
{
    // A page left out here is not shown by the views that iterate this list, nor found by
    // fromRawValue, even if the enum has it.
    return {SupportDestination::github, SupportDestination::paypal, SupportDestination::buyMeCoffee};
}

QString rawValue(SupportDestination destination)
{
    switch (destination) {
    case SupportDestination::github: return QStringLiteral("github");
    case SupportDestination::paypal: return QStringLiteral("paypal");
    case SupportDestination::buyMeCoffee: return QStringLiteral("buyMeCoffee");
    }
    // Reached only by a value outside the enumerators, such as one made by a cast. The switch has
    // no default, which lets a compiler warn about a page without a case.
    return {};
}

std::optional<SupportDestination> fromRawValue(const QString& raw)
{
    // Searches the forward mapping instead of keeping a second table, so the two directions cannot
    // drift apart: "paypal" finds its page, "PayPal" gives nullopt.
    for (SupportDestination destination : all()) {
        if (rawValue(destination) == raw)
            return destination;
    }
    return std::nullopt;
}

QString title(SupportDestination destination)
{
    switch (destination) {
    case SupportDestination::github: return QStringLiteral("GitHub");
    case SupportDestination::paypal: return QStringLiteral("PayPal");
    case SupportDestination::buyMeCoffee: return L10n::tr(QStringLiteral("support.buymeacoffee"));
    }
    return {};
}

QString subtitle(SupportDestination destination)
{
    switch (destination) {
    case SupportDestination::github: return L10n::tr(QStringLiteral("support.github.subtitle"));
    case SupportDestination::paypal: return L10n::tr(QStringLiteral("support.paypal.subtitle"));
    case SupportDestination::buyMeCoffee: return L10n::tr(QStringLiteral("support.buymeacoffee.subtitle"));
    }
    return {};
}

std::optional<QUrl> url(SupportDestination destination, const LinkConstants& links)
{
    switch (destination) {
    case SupportDestination::github: return links.supportProfileURL();
    case SupportDestination::paypal: return links.paypalDonationURL();
    case SupportDestination::buyMeCoffee: return links.coffeeDonationURL();
    }
    return std::nullopt;
}

QString assetName(SupportDestination destination)
{
    switch (destination) {
    case SupportDestination::github: return QStringLiteral("brand.github");
    case SupportDestination::paypal: return QStringLiteral("brand.paypal");
    case SupportDestination::buyMeCoffee: return QStringLiteral("brand.buymeacoffee");
    }
    return {};
}

SymbolName symbolName(SupportDestination destination)
{
    switch (destination) {
    case SupportDestination::github: return "chevron.left.forwardslash.chevron.right"_sym;
    case SupportDestination::paypal: return "creditcard.fill"_sym;
    case SupportDestination::buyMeCoffee: return "cup.and.saucer.fill"_sym;
    }
    return {};
}

QColor badgeColor(SupportDestination destination)
{
    switch (destination) {
    case SupportDestination::github: return QColor::fromRgbF(0.09f, 0.09f, 0.09f);
    case SupportDestination::paypal: return QColor::fromRgbF(0, 0.19f, 0.53f);
    case SupportDestination::buyMeCoffee: return QColor::fromRgbF(1, 0.867f, 0);
    }
    return {};
}

QColor glyphColor(SupportDestination destination)
{
    // The coffee badge is bright yellow (1, 0.867, 0), where white would hardly show, so its glyph
    // is nearly black; the other two badges are dark.
    if (destination == SupportDestination::buyMeCoffee)
        return QColor::fromRgbF(0.11f, 0.09f, 0);
    return Qt::white;
}

} // namespace SupportDestinations

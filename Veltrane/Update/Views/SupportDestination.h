#pragma once

#include "Shell/Kit/SymbolName.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

class LinkConstants;

// The maker's three support pages, in the order every list shows them.
enum class SupportDestination { github, paypal, buyMeCoffee };

namespace SupportDestinations {

QList<SupportDestination> all();
QString rawValue(SupportDestination destination);
// Exactly the three raw values, case-sensitively.
std::optional<SupportDestination> fromRawValue(const QString& raw);

// "GitHub" and "PayPal" as they stand; the coffee page's name is translated.
QString title(SupportDestination destination);
QString subtitle(SupportDestination destination);
// The configured address; none when the build has none.
std::optional<QUrl> url(SupportDestination destination, const LinkConstants& links);
// The brand artwork's resource name (":/brand/<name>.svg"), drawn when the build carries it.
QString assetName(SupportDestination destination);
// The symbol drawn when the artwork is missing.
SymbolName symbolName(SupportDestination destination);
QColor badgeColor(SupportDestination destination);
QColor glyphColor(SupportDestination destination);

} // namespace SupportDestinations

#include "Devices/CompanionFirmwareRequest.h"

#include <QList>
#include <QPair>
#include <QRegularExpression>
#include <QUrlQuery>

namespace {

using QueryItems = QList<QPair<QString, QString>>;

// The value of the first item named exactly `name`; none when there is no such item. A bare
// name without "=" reads as an empty value, which no identifier and no sender matches.
std::optional<QString> firstValue(const QueryItems& items, QLatin1StringView name)
{
    for (const auto& [itemName, value] : items) {
        if (itemName == name)
            return value;
    }
    return std::nullopt;
}

} // namespace

bool CompanionFirmwareRequest::isValidIdentifier(QStringView identifier)
{
    // One per thread: a QRegularExpression is reentrant, not shared safely between threads.
    thread_local const QRegularExpression grammar(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z]{2,20}[0-9]{1,3},[0-9]{1,3}")));
    return grammar.isValid() && grammar.match(identifier).hasMatch();
}

std::optional<CompanionFirmwareRequest> CompanionFirmwareRequest::fromURL(const QUrl& url)
{
    if (!url.isValid() || url.scheme().toLower() != QLatin1StringView("veltrane"))
        return std::nullopt;
    if (url.host().toLower() != QLatin1StringView("firmware"))
        return std::nullopt;
    if (!url.hasQuery())
        return std::nullopt;
    // "+" is kept as it is: only percent escapes are decoded.
    const QueryItems items = QUrlQuery(url).queryItems(QUrl::FullyDecoded);
    const std::optional<QString> model = firstValue(items, QLatin1StringView("model"));
    if (!model || !isValidIdentifier(*model))
        return std::nullopt;
    const std::optional<QString> from = firstValue(items, QLatin1StringView("from"));
    return CompanionFirmwareRequest{*model, from && from->toLower() == QLatin1StringView("tidewell")};
}

/*
 * Resolves plans by handing each call to a temporary PlanResolver, and parses major versions from
 * version text itself.
 */
#include "Model/PlanResolution.h"

#include "Model/PlanResolver.h"

#include <charconv>

const PlanResolution& PlanResolution::empty()
{
    // Built on the first call and shared afterwards, so the returned reference stays valid.
    static const PlanResolution resolution;
    return resolution;
}

QList<IPSWDevice> PlanResolution::coveredDevices(const DownloadPlan& plan, const QList<IPSWDevice>& devices)
{
    return PlanResolver(devices).coveredDevices(plan);
}

PlanResolution PlanResolution::resolve(const DownloadPlan& plan, const QList<IPSWDevice>& devices,
                                       const FirmwareCatalog& catalog)
{
    return PlanResolver(devices).resolve(plan, catalog);
}

std::optional<qint64> PlanResolution::majorVersion(QStringView version)
{
    QStringView piece;
    // Takes just the first non-empty piece: ".18.1" gives "18", while "" or "..." leaves the piece
    // empty and ends in none.
    for (QStringView part : version.tokenize(QLatin1Char('.'), Qt::SkipEmptyParts)) {
        piece = part;
        break;
    }
    // An optional sign, then one or more ASCII digits and nothing else.
    const bool negative = piece.startsWith(QLatin1Char('-'));
    QStringView digits = piece.startsWith(QLatin1Char('+')) || negative ? piece.mid(1) : piece;
    if (digits.isEmpty())
        return std::nullopt;
    // A minus is put back but a plus is dropped, since from_chars rejects a leading plus: "+18" is
    // parsed as "18".
    std::string text = negative ? "-" : "";
    for (QChar c : digits) {
        if (c.unicode() < u'0' || c.unicode() > u'9')
            return std::nullopt;
        text.push_back(char(c.unicode()));
    }
    qint64 value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A number beyond 64 bits, such as 9223372036854775808, sets the error and gives none.
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

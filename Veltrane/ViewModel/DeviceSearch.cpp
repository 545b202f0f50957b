/*
 * Tests one catalogue device against the search text. The first function trims the text and passes
 * a view of it on to the second, which does the matching.
 */
#include "ViewModel/DeviceSearch.h"

namespace DeviceSearch {

bool deviceMatchesSearch(const QString& text, const QString& name, const QString& identifier,
                         const std::optional<IPSWFirmware>& latest)
{
    return deviceMatchesTrimmedSearch(QStringView(text).trimmed(), name, identifier, latest ? &*latest : nullptr);
}

bool deviceMatchesTrimmedSearch(QStringView needle, const QString& name, const QString& identifier,
                                const IPSWFirmware* latest)
{
    if (needle.isEmpty())
        return true;
    if (name.contains(needle, Qt::CaseInsensitive) || identifier.contains(needle, Qt::CaseInsensitive))
        return true;
    // Without a reference build only the name and the identifier can match.
    return latest
        && (latest->version.contains(needle, Qt::CaseInsensitive)
            || latest->buildid.contains(needle, Qt::CaseInsensitive));
}

} // namespace DeviceSearch

#include "ViewModel/DeviceSearch.h"

namespace DeviceSearch {

bool deviceMatchesSearch(const QString& text, const QString& name, const QString& identifier,
                         const std::optional<IPSWFirmware>& latest)
{
    const QString needle = text.trimmed();
    if (needle.isEmpty())
        return true;
    if (name.contains(needle, Qt::CaseInsensitive) || identifier.contains(needle, Qt::CaseInsensitive))
        return true;
    return latest
        && (latest->version.contains(needle, Qt::CaseInsensitive)
            || latest->buildid.contains(needle, Qt::CaseInsensitive));
}

} // namespace DeviceSearch

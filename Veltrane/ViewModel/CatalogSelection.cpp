/*
 * Works out catalogue selections as sets of device identifiers, keeping no state: callers pass the
 * old set and get a new one back. clicked looks up both ends of a range in the shown list and
 * falls back to toggled when it has no range. The last two functions turn a selection into a
 * sorted device list and a download total.
 */
#include "ViewModel/CatalogSelection.h"

#include "Model/PlainStringOrder.h"
#include "Support/Numeric/SaturatingAdd.h"

#include <algorithm>

namespace CatalogSelection {

namespace {

qsizetype positionOf(const QList<IPSWDevice>& shown, const QString& identifier)
{
    for (qsizetype i = 0; i < shown.size(); ++i)
        if (shown.at(i).identifier == identifier)
            return i;
    return -1;
}

} // namespace

QSet<QString> toggled(QSet<QString> selection, const QString& identifier)
{
    // remove reports whether the identifier was present, so it is inserted only if nothing was
    // removed.
    if (!selection.remove(identifier))
        selection.insert(identifier);
    return selection;
}

QSet<QString> clicked(const QSet<QString>& selection, const QList<IPSWDevice>& shown, const QString& identifier,
                      const std::optional<QString>& anchor, bool extendingRange)
{
    const qsizetype i = positionOf(shown, identifier);
    if (i < 0 || !extendingRange || !anchor)
        return toggled(selection, identifier);
    const qsizetype j = positionOf(shown, *anchor);
    // The anchor may no longer be shown; without its position there is no range.
    if (j < 0)
        return toggled(selection, identifier);
    QSet<QString> result = selection;
    // Taken once from the clicked device and applied to the whole range. With A, B, C, D shown,
    // anchor B and a click on unselected D, positions 1 to 3 are inserted; had D been selected,
    // they would be removed.
    const bool deselecting = selection.contains(identifier);
    for (qsizetype k = std::min(i, j); k <= std::max(i, j); ++k) {
        if (deselecting)
            result.remove(shown.at(k).identifier);
        else
            result.insert(shown.at(k).identifier);
    }
    return result;
}

QSet<QString> withShown(QSet<QString> selection, const QList<IPSWDevice>& shown)
{
    for (const IPSWDevice& device : shown)
        selection.insert(device.identifier);
    return selection;
}

QSet<QString> withoutShown(QSet<QString> selection, const QList<IPSWDevice>& shown)
{
    for (const IPSWDevice& device : shown)
        selection.remove(device.identifier);
    return selection;
}

QSet<QString> onlyShown(const QList<IPSWDevice>& shown)
{
    return withShown({}, shown);
}

QSet<QString> inverted(const QSet<QString>& selection, const QList<IPSWDevice>& shown)
{
    const QSet<QString> visible = onlyShown(shown);
    // With A and B shown and A and H selected, this leaves B, and the next step adds the hidden H
    // back.
    QSet<QString> result = visible - selection;
    result.unite(selection - visible);
    return result;
}

QList<IPSWDevice> selectedDevices(const QSet<QString>& selection, const QList<IPSWDevice>& devices)
{
    QList<IPSWDevice> selected;
    QSet<QString> found;
    for (const IPSWDevice& device : devices)
        if (selection.contains(device.identifier) && !found.contains(device.identifier)) {
            found.insert(device.identifier);
            selected.append(device);
        }
    // Stable, so devices with equal names keep their list order.
    std::stable_sort(selected.begin(), selected.end(),
                     [](const IPSWDevice& a, const IPSWDevice& b) { return PlainStringOrder::less(a.name, b.name); });
    return selected;
}

DownloadSize selectedDownloadSize(const QSet<QString>& selection, const FirmwareCatalog& catalog)
{
    DownloadSize size;
    for (const QString& identifier : selection) {
        const auto digest = catalog.digests().constFind(identifier);
        std::optional<qint64> bytes;
        if (digest != catalog.digests().cend()) {
            const std::optional<IPSWFirmware>& build = digest->newestSigned ? digest->newestSigned : digest->newest;
            if (build)
                bytes = build->filesize;
        }
        if (!bytes) {
            ++size.devicesWithoutSize;
            continue;
        }
        // A negative size adds 0 yet does not count as missing; as no addend is negative, the
        // total never falls back once it has saturated.
        size.totalBytes = saturatingAdd(size.totalBytes, std::max<qint64>(*bytes, 0));
    }
    return size;
}

} // namespace CatalogSelection

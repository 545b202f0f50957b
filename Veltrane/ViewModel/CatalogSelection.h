#pragma once

#include "Model/FirmwareCatalog.h"
#include "Model/IPSWDevice.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// The rules of the catalogue selection over the shown devices (in display order). The
// selection may hold identifiers the catalogue hides or no longer lists; "visible"
// operations touch only the shown ones unless they say otherwise. Pure; any thread.
namespace CatalogSelection {

// The selection after a click on `identifier`, with `anchor` the last clicked device. With a
// range and both ends shown, every shown device between them (both included) is removed
// when `identifier` was selected and inserted otherwise; in every other case `identifier` alone
// is toggled.
QSet<QString> clicked(const QSet<QString>& selection, const QList<IPSWDevice>& shown, const QString& identifier,
                      const std::optional<QString>& anchor, bool extendingRange);

QSet<QString> toggled(QSet<QString> selection, const QString& identifier);
// The shown devices added; the shown devices removed (hidden ones stay); exactly the shown
// devices (hidden ones dropped); every shown device toggled (hidden ones stay).
QSet<QString> withShown(QSet<QString> selection, const QList<IPSWDevice>& shown);
QSet<QString> withoutShown(QSet<QString> selection, const QList<IPSWDevice>& shown);
QSet<QString> onlyShown(const QList<IPSWDevice>& shown);
QSet<QString> inverted(const QSet<QString>& selection, const QList<IPSWDevice>& shown);

// The first device of `devices` for each selected identifier (others skipped), by name in
// plain text order.
QList<IPSWDevice> selectedDevices(const QSet<QString>& selection, const QList<IPSWDevice>& devices);

struct DownloadSize
{
    qint64 totalBytes = 0;      // saturates at the largest 64-bit count
    int devicesWithoutSize = 0; // no digest, no build or a build without a size
    friend bool operator==(const DownloadSize&, const DownloadSize&) = default;
};
// The size of the newest signed build (else the newest build) of every selected device.
DownloadSize selectedDownloadSize(const QSet<QString>& selection, const FirmwareCatalog& catalog);

} // namespace CatalogSelection

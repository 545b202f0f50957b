#pragma once

#include "Model/IPSWDevice.h"
#include "Model/LocalFirmwareRecord.h"
#include "Support/Async/CancellationToken.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

// Lists the firmware files (".ipsw", any case) in the managed firmware folders and their
// subfolders, matched to the catalogue's devices and sorted for the library page. Pure
// functions over their arguments and the file system; any thread.
class LocalFirmwareScanner
{
public:
    // Lower-cased device identifier to the device; the first of two that share one wins.
    using DeviceLookup = QHash<QString, IPSWDevice>;

    static DeviceLookup deviceLookup(const QList<IPSWDevice>& devices);

    // The device a file name belongs to: the first product identifier at the start of the
    // name that the lookup knows, else FirmwareFileNames::matchingDevice over `devices`.
    static std::optional<IPSWDevice> libraryDevice(const QString& fileName, const DeviceLookup& lookup,
                                                   const QList<IPSWDevice>& devices);

    // The synchronous scan, on the calling thread. Each folder in order, with its
    // subfolders; hidden entries are skipped and symbolic links (to files or folders) are
    // neither listed nor followed. The extension is tested on the name before the entry is
    // examined (lstat): only regular files are listed. A folder that cannot be read adds
    // nothing. Returns nothing once `token` is cancelled (checked before every entry).
    static std::optional<QList<LocalFirmwareRecord>> scanLocalFirmware(const QList<QUrl>& folders,
                                                                       const QList<IPSWDevice>& devices,
                                                                       const Async::CancellationToken& token = {});

    // The same scan on the global thread pool, awaited by the calling coroutine. Cancelling
    // `token` ends the await with Async::CancellationError and stops the scan at its next entry.
    static QCoro::Task<std::optional<QList<LocalFirmwareRecord>>>
    scanInBackground(QList<QUrl> folders, QList<IPSWDevice> devices, Async::CancellationToken token);

    // The library order: records with a date newest first, equal dates by file name; then
    // the records without a date by file name. File names compare in the localised,
    // case-insensitive order (LibraryCollation); equal names keep their scan order. A
    // strict weak order whatever mix of dated and undated records it is given.
    static void sortRecords(QList<LocalFirmwareRecord>& records);

    // The abbreviated date and short time of a record ("Mar 10, 2026, 16:45").
    static QString modifiedText(const Date& date);
};

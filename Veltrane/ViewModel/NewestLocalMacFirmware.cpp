/*
 * Picks one local Mac restore file for a device by matching the files' build ids with the builds
 * the catalog lists for that device. Among the matches it prefers the newest signed build, then
 * the newest of all. If nothing matches, it falls back to a record filed under that exact
 * identifier.
 */
#include "ViewModel/NewestLocalMacFirmware.h"

#include "Model/DeviceClassification.h"
#include "Model/NumericStringOrder.h"
#include "Model/RestoreFileName.h"

#include <QHash>

#include <algorithm>

namespace NewestLocalMacFirmware {

std::optional<LocalFirmwareRecord> find(const QString& identifier, const QList<LocalFirmwareRecord>& records,
                                        const FirmwareCatalog& catalog)
{
    QList<LocalFirmwareRecord> macRecords;
    // Either sign is enough: the file name prefix also admits records that have no device
    // identifier.
    for (const LocalFirmwareRecord& record : records)
        if (record.fileName.startsWith(QStringLiteral("UniversalMac_"))
            || (record.deviceIdentifier && DeviceClassification::isMacIdentifier(*record.deviceIdentifier)))
            macRecords.append(record);
    if (macRecords.isEmpty())
        return std::nullopt;

    QHash<QString, qsizetype> byBuild; // build id -> index of its first record
    // The first record of a build wins. If indexes 0 and 2 hold the same build, the second insert
    // looks up 0 and writes it back. Files whose name gives no build id are skipped.
    for (qsizetype i = 0; i < macRecords.size(); ++i)
        if (const std::optional<QString> build = RestoreFileName::buildID(macRecords.at(i).fileName))
            byBuild.insert(*build, byBuild.value(*build, i));

    QList<IPSWFirmware> held;
    if (const auto entry = catalog.entries().constFind(identifier); entry != catalog.entries().cend())
        for (const IPSWFirmware& firmware : entry->firmwares)
            if (byBuild.contains(firmware.buildid))
                held.append(firmware);

    if (!held.isEmpty()) {
        // Greater versions come first, and the stable sort keeps catalog order between equal ones.
        // With 15.1 unsigned, 15.0 signed and 14.6 signed, the search below stops at 15.0; with
        // none signed, the first entry, 15.1, is taken.
        std::stable_sort(held.begin(), held.end(), [](const IPSWFirmware& a, const IPSWFirmware& b) {
            return NumericStringOrder::compare(a.version, b.version) > 0;
        });
        const auto signedBuild =
            std::find_if(held.cbegin(), held.cend(), [](const IPSWFirmware& firmware) { return firmware.isSigned; });
        const IPSWFirmware& chosen = signedBuild != held.cend() ? *signedBuild : held.constFirst();
        return macRecords.at(byBuild.value(chosen.buildid));
    }

    // Reached when no held build is listed for the device. A record without an identifier never
    // compares equal here, so a file admitted by its name alone is not returned.
    for (const LocalFirmwareRecord& record : macRecords)
        if (record.deviceIdentifier == identifier)
            return record;
    return std::nullopt;
}

} // namespace NewestLocalMacFirmware

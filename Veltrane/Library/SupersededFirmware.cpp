/*
 * Picks the older library files that a new build of a device replaces. A reference version is
 * worked out first, from the catalogue and the new file's name; records of the device with a
 * strictly lower version are then sorted newest first, and the retention count spares the head of
 * that list. Whenever the versions are missing or contradictory the answer is empty, so doubt
 * removes nothing.
 */
#include "Library/SupersededFirmware.h"

#include "Model/DeviceClassification.h"
#include "Model/FirmwareFileNames.h"
#include "Model/NumericStringOrder.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

std::optional<QString> SupersededFirmware::sanitizedSupersededVersion(const QString& version)
{
    const QString trimmed = version.trimmed();
    const std::optional<qint64> major = DeviceClassification::majorVersion(trimmed);
    // A major version of 0 or 100 is rejected, as is text from which no major version can be read.
    if (!major || *major < 1 || *major > 99)
        return std::nullopt;
    return trimmed;
}

std::optional<QString> SupersededFirmware::supersededVersionKey(const IPSWFirmware& firmware,
                                                                const std::optional<QString>& path)
{
    const std::optional<QString> catalogue = sanitizedSupersededVersion(firmware.version);
    if (!path)
        return catalogue;
    const std::optional<QString> named = FirmwareFileNames::firmwareVersion(QFileInfo(*path).fileName());
    const std::optional<QString> file = named ? sanitizedSupersededVersion(*named) : std::nullopt;
    // An unusable file name ends the matter even when the catalogue version is good.
    if (!file)
        return std::nullopt;
    if (!catalogue)
        return file;
    // Both values are present here, so this compares real majors: 18.0 in the catalogue against
    // 17.6 in the name gives no reference.
    if (DeviceClassification::majorVersion(*catalogue) != DeviceClassification::majorVersion(*file))
        return std::nullopt;
    return NumericStringOrder::less(*file, *catalogue) ? file : catalogue;
}

QList<LocalFirmwareRecord> SupersededFirmware::supersededFirmwareCandidates(const QList<LocalFirmwareRecord>& library,
                                                                            const QString& deviceIdentifier,
                                                                            const IPSWFirmware& firmware,
                                                                            const std::optional<QString>& excludingPath,
                                                                            qint64 retentionCount)
{
    // The excluded path has two roles: its file name helps to set the reference, and its location
    // is kept out of the result.
    const std::optional<QString> reference = supersededVersionKey(firmware, excludingPath);
    if (!reference)
        return {};
    const std::optional<QString> excluded =
        excludingPath ? std::optional(QDir::cleanPath(*excludingPath)) : std::nullopt;

    struct Candidate
    {
        LocalFirmwareRecord record;
        QString version;
    };
    QList<Candidate> kept;
    for (const LocalFirmwareRecord& record : library) {
        if (record.deviceIdentifier != deviceIdentifier)
            continue;
        if (excluded && QDir::cleanPath(record.location.toLocalFile()) == *excluded)
            continue;
        const std::optional<QString> version = FirmwareFileNames::firmwareVersion(record.fileName);
        // The comparison is strict, so another file of the reference version itself is not a
        // candidate.
        if (!version || !NumericStringOrder::less(*version, *reference))
            continue;
        kept.append({record, *version});
    }
    // Swapped arguments give newest first; equal versions keep their library order.
    std::stable_sort(kept.begin(), kept.end(), [](const Candidate& a, const Candidate& b) {
        return NumericStringOrder::less(b.version, a.version);
    });
    // The new build counts as one of those retained. With 17.1, 17.0 and 16.7 kept and a count of
    // 2, one is spared and 17.0 and 16.7 are returned. A count of 0 is clamped to sparing none,
    // and a large count to sparing all.
    const qsizetype spared = qBound<qint64>(0, retentionCount - 1, kept.size());
    QList<LocalFirmwareRecord> candidates;
    for (qsizetype index = spared; index < kept.size(); ++index)
        candidates.append(kept.at(index).record);
    return candidates;
}

/*
 * Sums the planned files' catalogue sizes, matches each file by name against the library, and
 * takes the bytes already present off the total. Planned files of 5 and 3 bytes with the second
 * one present leave 5 missing.
 */
#include "PlanEngine/PlanPreview.h"

#include "Support/Numeric/SaturatingAdd.h"

#include <limits>

PlanPreview PlanPreview::make(const PlanResolution& resolution, const QList<PlanFile>& files,
                              const PlanStatus::LibrarySizes& librarySizes)
{
    PlanPreview preview;
    preview.releaseVersion = resolution.releaseVersion;
    preview.devices = int(resolution.targets.size());
    preview.files = int(files.size());
    qint64 presentBytes = 0;
    for (const PlanFile& file : files) {
        const qint64 expected = file.firmware.filesize.value_or(0);
        preview.totalBytes = saturatingAdd(preview.totalBytes, expected);
        const auto size = librarySizes.constFind(file.fileName);
        // A file without a catalogue size counts as present by name alone and adds 0 to both sums.
        if (size == librarySizes.constEnd() || (file.firmware.filesize && *size != *file.firmware.filesize))
            continue;
        ++preview.presentFiles;
        presentBytes = saturatingAdd(presentBytes, expected);
    }
    // A total that reached the limit may be clamped, so subtracting from it would give a
    // meaningless figure.
    preview.missingBytes = preview.totalBytes == std::numeric_limits<qint64>::max()
        ? preview.totalBytes
        : saturatingAdd(preview.totalBytes, -presentBytes);
    return preview;
}

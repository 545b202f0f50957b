/*
 * Groups the versions read from library file names by device identifier, in one pass over the
 * records. A record passes three tests (device, version, no build suffix) before it adds anything,
 * so a skipped file leaves no empty entry behind.
 */
#include "ViewModel/LocalVersionIndex.h"

#include "Catalogue/AppleBuildNumber.h"
#include "Model/FirmwareFileNames.h"
#include "Model/RestoreFileName.h"

#include <QSet>

namespace LocalVersionIndex {

QHash<QString, QStringList> build(const QList<LocalFirmwareRecord>& records)
{
    QHash<QString, QStringList> index;
    for (const LocalFirmwareRecord& record : records) {
        // The dereferences of deviceIdentifier further down rely on this test.
        if (!record.deviceIdentifier)
            continue;
        const std::optional<QString> version = RestoreFileName::version(record.fileName);
        if (!version)
            continue;
        if (const std::optional<QString> build = RestoreFileName::buildID(record.fileName)) {
            const std::optional<AppleBuildNumber> number = AppleBuildNumber::parse(*build);
            if (number && !number->suffix.isEmpty())
                continue;
        }
        // A file made for several models ("iPhone11,2,iPhone11,4,iPhone11,6_…") is each
        // one's: the version counts under the matched device and every model the name lists.
        QSet<QString> counted{*record.deviceIdentifier};
        index[*record.deviceIdentifier].append(*version);
        for (const QString& identifier : FirmwareFileNames::deviceIdentifiers(record.fileName)) {
            // The set starts with the matched device, which has its version already. With the name
            // above matched to iPhone11,4, the loop skips iPhone11,4 and adds the version under
            // iPhone11,2 and iPhone11,6.
            if (counted.contains(identifier))
                continue;
            counted.insert(identifier);
            index[identifier].append(*version);
        }
    }
    return index;
}

} // namespace LocalVersionIndex

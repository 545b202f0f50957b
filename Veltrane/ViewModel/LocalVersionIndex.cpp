#include "ViewModel/LocalVersionIndex.h"

#include "Catalogue/AppleBuildNumber.h"
#include "Model/RestoreFileName.h"

namespace LocalVersionIndex {

QHash<QString, QStringList> build(const QList<LocalFirmwareRecord>& records)
{
    QHash<QString, QStringList> index;
    for (const LocalFirmwareRecord& record : records) {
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
        index[*record.deviceIdentifier].append(*version);
    }
    return index;
}

} // namespace LocalVersionIndex

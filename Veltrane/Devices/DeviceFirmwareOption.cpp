/*
 * Merges library files and the firmware catalogue into one ordered list of restore choices, and
 * picks a default from it. options() first indexes the catalogue by build, then sorts the fitting
 * files into two groups by what the catalogue says of their signing, adds at most one catalogue
 * build, and orders each group by version. preferred() relies on that order, because it takes the
 * first option that qualifies.
 */
#include "Devices/DeviceFirmwareOption.h"

#include "Devices/FirmwareFileNameMatch.h"
#include "Model/NumericStringOrder.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace {

using Option = DeviceFirmwareOption;
using Options = QList<DeviceFirmwareOption>;

// The file name is matched without regard to letter case, while the recorded identifier must be
// equal exactly. Either is enough, so a renamed file still fits through its record.
bool fitsProductType(const LocalFirmwareRecord& record, const QString& productType)
{
    if (!record.fileName.toLower().endsWith(QStringLiteral(".ipsw")))
        return false;
    return firmwareFileNameMatchesIdentifier(record.fileName, productType) || record.deviceIdentifier == productType;
}

// The newest signed release build of the product type; the first of equals wins.
std::optional<IPSWFirmware> catalogCandidate(const QString& productType, const QList<IPSWFirmware>& catalog)
{
    std::optional<IPSWFirmware> candidate;
    for (const IPSWFirmware& firmware : catalog) {
        if (!firmware.isSigned || firmware.isBeta || firmware.identifier != productType)
            continue;
        if (!candidate || IPSWFirmware::newerByVersion(firmware, *candidate))
            candidate = firmware;
    }
    return candidate;
}

bool newerVersionFirst(const Option& a, const Option& b)
{
    return NumericStringOrder::compare(a.version, b.version) > 0;
}

} // namespace

QString DeviceFirmwareOption::id() const
{
    // The prefixes keep a file path and a build from ever giving the same id. A file's id leaves
    // out its build, so it depends on the location alone.
    if (source.isLocal())
        return QStringLiteral("local:") + source.url.path(QUrl::FullyDecoded);
    return QStringLiteral("catalog:") + build;
}

QList<DeviceFirmwareOption> DeviceFirmwareOption::options(const QString& productType,
                                                          const QList<IPSWFirmware>& catalog,
                                                          const QList<LocalFirmwareRecord>& library,
                                                          const FileNameReader& versionReader,
                                                          const FileNameReader& buildReader)
{
    // Unsigned and beta builds are indexed too, since a library file may hold one and needs its
    // signing state. For a build listed twice, the first record is kept.
    QHash<QString, IPSWFirmware> byBuild;
    for (const IPSWFirmware& firmware : catalog) {
        if (!byBuild.contains(firmware.buildid))
            byBuild.insert(firmware.buildid, firmware);
    }

    Options restorable; // not known to be unsigned
    Options unsigned_;  // builds the catalogue no longer signs
    QSet<QString> offered;
    for (const LocalFirmwareRecord& record : library) {
        if (!fitsProductType(record, productType))
            continue;
        // An unset reader counts as finding nothing. Without a version a file cannot be placed in
        // the order and is left out, whereas a missing build only leaves the build text empty.
        const std::optional<QString> version = versionReader ? versionReader(record.fileName) : std::nullopt;
        if (!version)
            continue;
        const QString build = (buildReader ? buildReader(record.fileName) : std::nullopt).value_or(QString());
        // The build and the path, kept apart so that no two pairs can run together.
        const QString key = build + u'\n' + record.location.path(QUrl::FullyDecoded);
        if (offered.contains(key))
            continue;
        offered.insert(key);

        Option option;
        option.version = *version;
        option.build = build;
        option.source = Source::local(record.location);
        // A file whose name gives no build is not the catalogue's build of an empty id.
        if (!build.isEmpty() && byBuild.contains(build))
            option.firmware = byBuild.value(build);
        // A file without a catalogue record stays among the restorable ones: an unknown build is
        // not treated as unsigned.
        option.bytes = record.fileSize;
        (option.firmware && !option.firmware->isSigned ? unsigned_ : restorable) << option;
    }

    if (const std::optional<IPSWFirmware> candidate = catalogCandidate(productType, catalog)) {
        // Only the build is compared, so a file of the same version but another build does not
        // keep the catalogue's choice out.
        const bool inLibrary = std::any_of(restorable.cbegin(), restorable.cend(),
                                           [&](const Option& option) { return option.build == candidate->buildid; });
        if (!inLibrary) {
            Option option;
            option.version = candidate->version;
            option.build = candidate->buildid;
            option.source = Source::catalog();
            option.firmware = candidate;
            option.bytes = candidate->filesize;
            restorable << option;
        }
    }

    // With a 17.4 file, the catalogue's 17.5 and a 17.5 file of another build, the order becomes
    // the 17.5 file, the catalogue's 17.5, the 17.4 file. Files of equal version keep their
    // library order because the sort is stable.
    std::stable_sort(restorable.begin(), restorable.end(), [](const Option& a, const Option& b) {
        const int byVersion = NumericStringOrder::compare(a.version, b.version);
        if (byVersion != 0)
            return byVersion > 0;
        return a.source.isLocal() && !b.source.isLocal();
    });
    // This group holds library files only, so it needs no tie-break by source.
    std::stable_sort(unsigned_.begin(), unsigned_.end(), newerVersionFirst);
    return restorable + unsigned_;
}

std::optional<DeviceFirmwareOption> DeviceFirmwareOption::preferred(const QList<DeviceFirmwareOption>& options)
{
    // A signed build wins even over a newer file the catalogue does not know: given an unknown
    // 18.0 file and a signed 17.5, the result is 17.5.
    for (const Option& option : options) {
        if (option.firmware && option.firmware->isSigned)
            return option;
    }
    for (const Option& option : options) {
        if (!option.firmware && option.source.isLocal())
            return option;
    }
    return std::nullopt;
}

#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

// The application's version order. "1.2.10" is newer than "1.2.9", "1.2" equals "1.2.0",
// a release is newer than its own pre-releases ("1.3" over "1.3-beta2"), pre-releases
// order by their suffix with digit runs by value ("1.3-beta10" over "1.3-beta9"), and
// build metadata after "+" is ignored. Pieces that are not plain integers count as 0.
namespace VersionOrder {

struct Components
{
    QList<qint64> numbers; // the dotted numbers of the core
    QString suffix;        // the text after the first "-", empty when none
    friend bool operator==(const Components&, const Components&) = default;
};

// Splits a version text into its numbers and its suffix.
Components versionComponents(QStringView version);

// True when `candidate` is strictly newer than `reference`.
bool isVersion(QStringView candidate, QStringView reference);

// True when a system of version `system` (major, minor, patch, ...) is not lower than the
// dotted `minimum` (an empty minimum always passes).
bool isSystemVersionAtLeast(QStringView minimum, const QList<qint64>& system);

// The test for the running system: its version's major, minor and patch numbers
// (SystemInfo::current(), on Linux the distribution's version) against `minimum`, which
// must name a version of this system.
bool isSystemVersionAtLeast(QStringView minimum);

// What a release's minimum says about the running system.
enum class SystemRequirement {
    met,
    notMet,
    // The release names no minimum for this system (a macOS version says nothing here).
    notApplicable,
};

// `minimum` (a version of this system, or none) against `system`; none is notApplicable.
SystemRequirement systemRequirement(const std::optional<QString>& minimum, const QList<qint64>& system);
// The same against the running system.
SystemRequirement systemRequirement(const std::optional<QString>& minimum);

// A plain integer: an optional sign followed by decimal digits only, in range; else none.
std::optional<qint64> plainInteger(QStringView text);

} // namespace VersionOrder

// The spelling used across the application: isVersion(candidate, newerThan reference).
inline bool isVersion(QStringView candidate, QStringView newerThan)
{
    return VersionOrder::isVersion(candidate, newerThan);
}

// The application's version order (update manifests and the running version): each line
// of the input is a version. The order never fails, is irreflexive and asymmetric, is
// transitive, and versions whose components are equal order alike against every other.

#include "FuzzInput.h"

#include "Diagnostics/VersionOrder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // At most 8 versions of at most 64 characters: the order is checked on every triple.
    QStringList versions = FuzzInput::text(data, size).split(u'\n');
    if (versions.size() > 8)
        versions.resize(8);
    for (QString& version : versions)
        version.truncate(64);
    for (const QString& version : versions) {
        (void)VersionOrder::versionComponents(version);
        (void)VersionOrder::plainInteger(version);
        (void)VersionOrder::isSystemVersionAtLeast(version, {14, 2, 1});
    }
    for (const QString& a : versions) {
        FuzzInput::require(!isVersion(a, a), "a version is newer than itself", a.toUtf8());
        for (const QString& b : versions) {
            const bool newer = isVersion(a, b);
            FuzzInput::require(!(newer && isVersion(b, a)), "two versions are newer than each other",
                               a.toUtf8() + " / " + b.toUtf8());
            for (const QString& c : versions) {
                if (newer && isVersion(b, c))
                    FuzzInput::require(isVersion(a, c), "the order is not transitive",
                                       a.toUtf8() + " > " + b.toUtf8() + " > " + c.toUtf8());
                // Equal (neither newer) versions compare alike with a third.
                if (!newer && !isVersion(b, a))
                    FuzzInput::require(isVersion(a, c) == isVersion(b, c), "equal versions order otherwise",
                                       a.toUtf8() + " = " + b.toUtf8() + " vs " + c.toUtf8());
            }
        }
    }
    return 0;
}

/*
 * Maps problem codes to their names and back through one constant table, which also supplies the
 * list of all codes. Both lookups scan it from the start, so the two directions cannot disagree.
 */
#include "Support/Problems/ProblemCode.h"

#include <array>

namespace {

struct Entry {
    ProblemCode code;
    const char* name;
};

// A new enumerator needs a row here as well as in the header's table, and the count raised with
// it. Too many rows fail to compile, but too large a count leaves trailing entries with code 0 and
// a null name.
constexpr std::array<Entry, 19> entries{{
    {ProblemCode::catalogueUndecodable, "catalogueUndecodable"},
    {ProblemCode::catalogueSourceUnavailable, "catalogueSourceUnavailable"},
    {ProblemCode::catalogueUnusableReference, "catalogueUnusableReference"},
    {ProblemCode::integrityMetadataUnusable, "integrityMetadataUnusable"},
    {ProblemCode::artifactChecksumMismatch, "artifactChecksumMismatch"},
    {ProblemCode::artifactSizeMismatch, "artifactSizeMismatch"},
    {ProblemCode::artifactContainerInvalid, "artifactContainerInvalid"},
    {ProblemCode::artifactDestinationChanged, "artifactDestinationChanged"},
    {ProblemCode::ownEndpointRejectedRequest, "ownEndpointRejectedRequest"},
    {ProblemCode::updateManifestUndecodable, "updateManifestUndecodable"},
    {ProblemCode::updateManifestInvalid, "updateManifestInvalid"},
    {ProblemCode::updateInstallerDigestMismatch, "updateInstallerDigestMismatch"},
    {ProblemCode::updateInstallerRejected, "updateInstallerRejected"},
    {ProblemCode::persistedStateUnreadable, "persistedStateUnreadable"},
    {ProblemCode::persistedStateSelfCheckFailed, "persistedStateSelfCheckFailed"},
    {ProblemCode::persistedStateImpossible, "persistedStateImpossible"},
    {ProblemCode::keychainUnexpectedStatus, "keychainUnexpectedStatus"},
    {ProblemCode::keychainValueCorrupt, "keychainValueCorrupt"},
    {ProblemCode::catalogLoadStalled, "catalogLoadStalled"},
}};

} // namespace

QString problemCodeName(ProblemCode code)
{
    for (const Entry& entry : entries) {
        if (entry.code == code)
            return QString::fromLatin1(entry.name);
    }
    // A code without a row gives a null string.
    return {};
}

std::optional<ProblemCode> problemCodeFromName(const QString& name)
{
    for (const Entry& entry : entries) {
        // The match is exact, including case.
        if (name == QLatin1String(entry.name))
            return entry.code;
    }
    return std::nullopt;
}

const QList<ProblemCode>& allProblemCodes()
{
    // Built once on first use, in table order; the returned reference stays valid between calls.
    static const QList<ProblemCode> codes = [] {
        QList<ProblemCode> list;
        for (const Entry& entry : entries)
            list.append(entry.code);
        return list;
    }();
    return codes;
}

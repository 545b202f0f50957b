#pragma once

#include <QList>
#include <QString>

#include <optional>

// The fixed list of faults that may be reported to the maker. A report carries only the
// code's name (its raw text), the reporting site and at most one filtered detail word.
enum class ProblemCode {
    catalogueUndecodable,
    catalogueSourceUnavailable,
    catalogueUnusableReference,
    integrityMetadataUnusable,
    artifactChecksumMismatch,
    artifactSizeMismatch,
    artifactContainerInvalid,
    artifactDestinationChanged,
    ownEndpointRejectedRequest,
    updateManifestUndecodable,
    updateManifestInvalid,
    updateInstallerDigestMismatch,
    updateInstallerRejected,
    persistedStateUnreadable,
    persistedStateSelfCheckFailed,
    persistedStateImpossible,
    keychainUnexpectedStatus,
    keychainValueCorrupt,
    catalogLoadStalled,
};

// The raw text of a code: exactly the case identifier ("catalogueUndecodable", ...).
QString problemCodeName(ProblemCode code);

// The code whose raw text is `name` (exact, case-sensitive), or none.
std::optional<ProblemCode> problemCodeFromName(const QString& name);

// Every code, in declaration order.
const QList<ProblemCode>& allProblemCodes();

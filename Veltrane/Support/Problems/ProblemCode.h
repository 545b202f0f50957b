#pragma once

#include "Support/Json/RawValue.h"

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

// A report names a code by its raw text: exactly the case identifier
// ("catalogueUndecodable", ...). RawValues::text(), parse() and allCases() (declaration
// order) work on it.
template<>
struct RawValueTable<ProblemCode>
{
    static constexpr const char* name = "ProblemCode";
    static constexpr RawValueRow<ProblemCode> rows[] = {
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
    };
};

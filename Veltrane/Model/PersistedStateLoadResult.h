#pragma once

#include "Model/LoadedPersistedState.h"

#include <optional>

// What the store's load found.
class PersistedStateLoadResult
{
public:
    enum class Case {
        loaded,             // a usable state was read
        unsupportedVersion, // the file reached carries a schema number this build does not know
        notFound,           // neither file exists
        unavailable,        // a file exists but no usable state could be read from either
    };

    static PersistedStateLoadResult loaded(LoadedPersistedState state)
    {
        PersistedStateLoadResult result(Case::loaded);
        result.m_loaded = std::move(state);
        return result;
    }
    static PersistedStateLoadResult unsupportedVersion(qint64 version)
    {
        PersistedStateLoadResult result(Case::unsupportedVersion);
        result.m_version = version;
        return result;
    }
    static PersistedStateLoadResult notFound() { return PersistedStateLoadResult(Case::notFound); }
    static PersistedStateLoadResult unavailable() { return PersistedStateLoadResult(Case::unavailable); }

    Case resultCase() const { return m_case; }
    // The state of `loaded`; none for the other cases.
    const std::optional<LoadedPersistedState>& loadedState() const { return m_loaded; }
    // The refused schema number of `unsupportedVersion`; 0 for the other cases.
    qint64 version() const { return m_version; }

private:
    explicit PersistedStateLoadResult(Case resultCase) : m_case(resultCase) {}

    Case m_case;
    std::optional<LoadedPersistedState> m_loaded;
    qint64 m_version = 0;
};

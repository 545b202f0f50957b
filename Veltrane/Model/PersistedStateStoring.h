#pragma once

#include "Model/PersistedAppState.h"
#include "Model/PersistedStateLoadResult.h"

// How the view model holds its state store. Implementations are objects with identity;
// their owner serialises all calls.
class PersistedStateStoring
{
public:
    virtual ~PersistedStateStoring() = default;

    // Never throws.
    virtual PersistedStateLoadResult load() = 0;
    // Throws the codec's, the reader's or the file system's error; the state's own schema
    // number is not used (schema 1 is written).
    virtual void save(const PersistedAppState& state) = 0;
};

#pragma once

#include "Model/PersistedAppState.h"

// The outcome of PersistedAppState::normalized(): the repaired state and whether it
// differs from the input (then the caller writes it back at once).
struct PersistedStateNormalizationResult
{
    PersistedAppState snapshot;
    bool didChange = false;
};

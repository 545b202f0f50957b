#pragma once

#include "Model/PersistedAppState.h"
#include "Model/PersistedStateSource.h"

// A usable state read by the store.
struct LoadedPersistedState
{
    PersistedAppState snapshot; // always schema number 1
    PersistedStateSource source = PersistedStateSource::primary;
    bool migratedFromLegacy = false; // the file had no schema number
};

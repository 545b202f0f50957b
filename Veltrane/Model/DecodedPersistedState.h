#pragma once

#include "Model/PersistedAppState.h"

// A state file's content as the codec read it: always schema number 1, and whether the
// document was in the legacy form without a schema number.
struct DecodedPersistedState
{
    PersistedAppState snapshot;
    bool migratedFromLegacy = false;
};

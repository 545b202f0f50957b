#pragma once

// Which state file a loaded state came from.
enum class PersistedStateSource { primary, backup };

#pragma once

#include <QString>

// Copies one file over another name in one step: the bytes go to ".ipsw-backup-<UUID>" in
// the destination's folder (created exclusively, mode 0600, no link followed), which takes
// the source's permission bits and is then renamed over the destination. Readers of the
// destination see the old file or the whole new one, never a part. Blocking; any thread.
class ReplacingFileCopy
{
public:
    static constexpr const char* temporaryPrefix = ".ipsw-backup-";

    // Throws IPSWError::unsafeDestination when source and destination name the same file
    // (after resolving links) or the destination is a symbolic link (left untouched), and
    // std::system_error when reading, writing or renaming fails. The temporary file is
    // gone whatever happened.
    static void copy(const QString& source, const QString& destination);
};

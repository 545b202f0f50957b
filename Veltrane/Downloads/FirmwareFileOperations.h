#pragma once

#include <QtGlobal>

#include <cstddef>
#include <sys/types.h>

// The few POSIX calls of staging and hashing whose failures matter most (a full disk, a
// failing disk, a refused rename), plus a point between two hashed chunks. The live form
// (LiveFirmwareFileOperations) makes the plain calls; tests derive from it to inject ENOSPC
// or EIO, or to touch or swap a file while it is being hashed, which no real disk does on
// cue. Opening, status and directory calls are not part of it: they stay real.
//
// Every call has the contract of the POSIX call of the same name: -1 (and errno) on
// failure. The methods are called from the thread that stages or hashes, which is a
// worker thread for verifyFirmwareFile, so an implementation must be safe to call there.
class FirmwareFileOperations
{
public:
    virtual ~FirmwareFileOperations() = default;

    virtual ssize_t read(int fd, void* buffer, size_t size) const = 0;
    virtual ssize_t write(int fd, const void* buffer, size_t size) const = 0;
    virtual int fsync(int fd) const = 0;
    virtual int renameat(int fromDirectory, const char* from, int toDirectory, const char* to) const = 0;

    // Called after each chunk has gone into the digest, with the bytes hashed so far; the
    // live form does nothing. The next cancellation check comes right after it.
    virtual void didHashChunk(qint64 bytesHashed) const = 0;

    // The process-wide live operations.
    static const FirmwareFileOperations& live();
};

#pragma once

#include "Downloads/LiveFirmwareFileOperations.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <cerrno>
#include <functional>

// The live file operations with scripted failures and a hook between hashed chunks, and
// counts of what was called. Reads are counted in two phases: before the first fsync (the
// copy of a commit, and every read of a plain verification, which makes no fsync) and after
// it (the hash of the staged copy). Counters may be read once the work has ended.
class ScriptedFileOperations : public LiveFirmwareFileOperations
{
public:
    enum class Phase { beforeFlush, afterFlush };

    struct ReadFailure
    {
        Phase phase = Phase::afterFlush;
        int number = 0; // 1-based number of the read in that phase that fails; 0: none
        int error = EIO;
    };

    ReadFailure failRead;
    int failWriteNumber = 0; // 1-based number of the write that fails; 0: none
    int writeError = ENOSPC;
    int fsyncError = 0;
    int renameError = 0;
    std::function<void(qint64 bytesHashed)> onHashChunk;
    std::function<void()> onWrite; // before each write

    mutable std::atomic<int> readsBeforeFlush{0};
    mutable std::atomic<int> readsAfterFlush{0};
    mutable std::atomic<int> writes{0};
    mutable std::atomic<int> flushes{0};
    mutable std::atomic<int> hashedChunks{0};
    mutable std::atomic<bool> readOnMainThread{false};

    ssize_t read(int fd, void* buffer, size_t size) const override
    {
        if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread())
            readOnMainThread = true;
        const bool flushed = flushes > 0;
        const int number = flushed ? ++readsAfterFlush : ++readsBeforeFlush;
        const Phase phase = flushed ? Phase::afterFlush : Phase::beforeFlush;
        if (failRead.number == number && failRead.phase == phase) {
            errno = failRead.error;
            return -1;
        }
        return LiveFirmwareFileOperations::read(fd, buffer, size);
    }

    ssize_t write(int fd, const void* buffer, size_t size) const override
    {
        if (onWrite)
            onWrite();
        if (++writes == failWriteNumber) {
            errno = writeError;
            return -1;
        }
        return LiveFirmwareFileOperations::write(fd, buffer, size);
    }

    int fsync(int fd) const override
    {
        ++flushes;
        if (fsyncError != 0) {
            errno = fsyncError;
            return -1;
        }
        return LiveFirmwareFileOperations::fsync(fd);
    }

    int renameat(int fromDirectory, const char* from, int toDirectory, const char* to) const override
    {
        if (renameError != 0) {
            errno = renameError;
            return -1;
        }
        return LiveFirmwareFileOperations::renameat(fromDirectory, from, toDirectory, to);
    }

    void didHashChunk(qint64 bytesHashed) const override
    {
        ++hashedChunks;
        if (onHashChunk)
            onHashChunk(bytesHashed);
    }

    int reads() const { return readsBeforeFlush + readsAfterFlush; }
};

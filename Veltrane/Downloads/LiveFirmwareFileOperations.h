#pragma once

#include "Downloads/FirmwareFileOperations.h"

// The plain POSIX calls. Not final: tests derive from it and override only the call
// they make fail.
class LiveFirmwareFileOperations : public FirmwareFileOperations
{
public:
    ssize_t read(int fd, void* buffer, size_t size) const override;
    ssize_t write(int fd, const void* buffer, size_t size) const override;
    int fsync(int fd) const override;
    int renameat(int fromDirectory, const char* from, int toDirectory, const char* to) const override;
    void didHashChunk(qint64 bytesHashed) const override;
};

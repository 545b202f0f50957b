/*
 * Hands each file call straight to the POSIX function of the same name, so short counts, -1
 * results and errno reach the caller unchanged and nothing is retried.
 */
#include "Downloads/LiveFirmwareFileOperations.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

ssize_t LiveFirmwareFileOperations::read(int fd, void* buffer, size_t size) const
{
    return ::read(fd, buffer, size);
}

ssize_t LiveFirmwareFileOperations::write(int fd, const void* buffer, size_t size) const
{
    return ::write(fd, buffer, size);
}

int LiveFirmwareFileOperations::fsync(int fd) const
{
    // Without the leading colons this would call the method itself without end.
    return ::fsync(fd);
}

int LiveFirmwareFileOperations::renameat(int fromDirectory, const char* from, int toDirectory, const char* to) const
{
    return ::renameat(fromDirectory, from, toDirectory, to);
}

void LiveFirmwareFileOperations::didHashChunk(qint64) const {}

const FirmwareFileOperations& FirmwareFileOperations::live()
{
    // Made on the first call and kept until the program ends, so references to it stay valid.
    static const LiveFirmwareFileOperations operations;
    return operations;
}

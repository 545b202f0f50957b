#pragma once

#include "Downloads/FirmwareFileOperations.h"

#include <cerrno>
#include <system_error>

// Reads and writes through FirmwareFileOperations that retry what a signal interrupted and
// turn every other failure into std::system_error with the errno (EIO when there is none),
// which StagingFailureReason::fromError maps to a reason.
namespace RetryingIO {

[[noreturn]] inline void throwPosixError(int code)
{
    throw std::system_error(code > 0 ? code : EIO, std::generic_category());
}

// One read of at most `size` bytes; 0 at the end of the file.
inline size_t readSome(const FirmwareFileOperations& operations, int fd, void* buffer, size_t size)
{
    for (;;) {
        const ssize_t count = operations.read(fd, buffer, size);
        if (count >= 0)
            return size_t(count);
        if (errno != EINTR)
            throwPosixError(errno);
    }
}

// Reads until `size` bytes or the end of the file; returns how many were read.
inline size_t readUpTo(const FirmwareFileOperations& operations, int fd, unsigned char* buffer, size_t size)
{
    size_t total = 0;
    while (total < size) {
        const size_t count = readSome(operations, fd, buffer + total, size - total);
        if (count == 0)
            break;
        total += count;
    }
    return total;
}

// Writes all `size` bytes, continuing after short writes. A write that takes nothing is
// an input/output error rather than a reason to spin.
inline void writeAll(const FirmwareFileOperations& operations, int fd, const unsigned char* buffer, size_t size)
{
    while (size > 0) {
        const ssize_t count = operations.write(fd, buffer, size);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            throwPosixError(errno);
        }
        if (count == 0)
            throwPosixError(EIO);
        buffer += count;
        size -= size_t(count);
    }
}

} // namespace RetryingIO

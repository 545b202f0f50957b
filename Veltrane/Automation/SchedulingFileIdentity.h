#pragma once

#include <cstdint>
#include <sys/types.h>

// One file-system object: its device and inode number. Two stats that give the same
// identity saw the same object; a file replaced under its name gets another one.
struct SchedulingFileIdentity
{
    // The full device number, as stat reports it.
    std::uint64_t device = 0;
    std::uint64_t inode = 0;

    friend bool operator==(const SchedulingFileIdentity&, const SchedulingFileIdentity&) = default;
};

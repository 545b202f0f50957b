#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// The identity of a regular file as lstat reports it: size, content modification time to
// the nanosecond, device and inode. A file whose digest was proven keeps this fingerprint
// until it is written, touched, replaced or moved to another file system; an equal
// fingerprint is what lets a proven file go without a second hash. The device number is
// kept at its full 64-bit width: truncating it could make files on two volumes look alike.
struct FirmwareFileFingerprint
{
    qint64 size = 0;
    qint64 modifiedSeconds = 0;
    qint64 modifiedNanoseconds = 0;
    quint64 device = 0;
    quint64 inode = 0;

    // lstat of `path` (a symbolic link is examined itself, never its target); nothing when
    // lstat fails or the entry is not a regular file. Any thread.
    static std::optional<FirmwareFileFingerprint> ofFile(const QString& path);

    friend bool operator==(const FirmwareFileFingerprint&, const FirmwareFileFingerprint&) = default;
};

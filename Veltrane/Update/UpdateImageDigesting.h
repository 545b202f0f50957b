#pragma once

#include <QFuture>
#include <QString>

// Computes the SHA-256 digest of an update image off the main thread. The live form reads
// the file in 1 MiB chunks on a worker thread; tests hold or alter the file.
class UpdateImageDigesting
{
public:
    virtual ~UpdateImageDigesting() = default;

    // The digest of the file at `path` as 64 lower-case hexadecimal digits. The future
    // fails with std::system_error when the file cannot be read. The job opens the file by
    // its path on its own, so the caller may go away (and the file may be removed) while it
    // runs.
    virtual QFuture<QString> sha256Hex(QString path) = 0;

protected:
    UpdateImageDigesting() = default;
};

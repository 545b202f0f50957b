/*
 * Hashes a file in a blocking read loop and offers the same loop as a pool job.
 */
#include "Update/UpdateImageDigester.h"

#include "Downloads/FileDescriptor.h"
#include "Downloads/StreamingDigest.h"

#include <QFile>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <cerrno>
#include <memory>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

QString UpdateImageDigester::computeSha256Hex(const QString& path)
{
    const FileDescriptor file(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0)
        throw std::system_error(errno, std::generic_category());
    ::posix_fadvise(file.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    StreamingDigest digest(StreamingDigest::Algorithm::sha256);
    const auto buffer = std::make_unique<char[]>(chunkSize);
    for (;;) {
        const ssize_t got = ::read(file.get(), buffer.get(), size_t(chunkSize));
        if (got < 0) {
            // A signal that interrupts the read before data arrives is not a failure; the read is
            // tried again.
            if (errno == EINTR)
                continue;
            throw std::system_error(errno, std::generic_category());
        }
        if (got == 0)
            break;
        // A read may return less than a full chunk, so just the bytes received are hashed.
        digest.update(buffer.get(), size_t(got));
    }
    return digest.finishHex();
}

QFuture<QString> UpdateImageDigester::sha256Hex(QString path)
{
    QThreadPool* pool = m_pool ? m_pool : QThreadPool::globalInstance();
    // The job captures the path by value and not `this`, so it does not depend on the digester's
    // lifetime.
    return QtConcurrent::run(pool, [path] { return computeSha256Hex(path); });
}

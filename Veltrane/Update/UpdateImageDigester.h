#pragma once

#include "Update/UpdateImageDigesting.h"

#include <QString>

class QThreadPool;

// The live digest: one job per call on a worker pool (the global one unless one is given),
// reading 1 MiB at a time through OpenSSL's streaming SHA-256.
class UpdateImageDigester : public UpdateImageDigesting
{
public:
    explicit UpdateImageDigester(QThreadPool* pool = nullptr) : m_pool(pool) {}

    QFuture<QString> sha256Hex(QString path) override;

    // The same computation, blocking, on the calling thread.
    static QString computeSha256Hex(const QString& path);

    static constexpr qint64 chunkSize = 1024 * 1024;

private:
    QThreadPool* m_pool;
};

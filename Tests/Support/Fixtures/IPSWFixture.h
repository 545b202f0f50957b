#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// A stand-in firmware file: the ZIP local-header signature "PK\3\4" followed by
// pseudo-random bytes from a seed (so nothing compresses or deduplicates it), of any size;
// a file shorter than 4 bytes holds the start of the signature. Its digests are computed
// while it is written, with Qt's own hash (not the code under test). Written in 1 MiB
// pieces, so a file of several gigabytes costs no memory. Used by the tests and by
// bench/hash-verify (which links this file alone: it needs only Qt Core).
struct IPSWFixture
{
    QString path;
    qint64 size = 0;
    QString sha256; // lower-case hexadecimal; empty when digests were not asked for
    QString sha1;

    enum class Digests { compute, skip };

    // Writes the file (replacing what is there); nothing when it cannot be written.
    static std::optional<IPSWFixture> write(const QString& path, qint64 size, quint64 seed = 1,
                                            Digests digests = Digests::compute);

    // The same content in memory, for small cases.
    static QByteArray bytes(qint64 size, quint64 seed = 1);
};

#pragma once

#include <QHash>
#include <QString>
#include <QtGlobal>

#include <mutex>
#include <optional>

// Signature verdicts by file version, so the slow check runs once per version of a tool.
// The application makes one and hands it to its locator; safe to use from any thread.
// Lookup and store are separate steps: two threads checking the same new file may both
// verify it and store the same verdict, which is harmless.
class SignatureCache
{
public:
    // One version of one file: a file that is replaced, rewritten or touched gets a new
    // identity and is verified again.
    struct Identity
    {
        QString path;
        qint64 size = -1;    // bytes
        double modified = 0; // seconds since 2001-01-01 00:00 UTC
        quint64 inode = 0;

        // The identity of the file at `path` now (stat, links followed), or nothing when
        // the file cannot be examined.
        static std::optional<Identity> of(const QString& path);

        friend bool operator==(const Identity&, const Identity&) = default;
    };

    // A store that finds more than this many entries empties the cache first, so it never
    // holds more than maximumEntries + 1.
    static constexpr qsizetype maximumEntries = 32;

    std::optional<bool> result(const Identity& identity) const;
    void store(bool trusted, const Identity& identity);
    qsizetype count() const;

private:
    mutable std::mutex m_lock;
    QHash<Identity, bool> m_results;
};

size_t qHash(const SignatureCache::Identity& identity, size_t seed = 0) noexcept;

/*
 * Remembers a true-or-false verdict for each file identity, where the identity comes from a stat
 * of the path. A caller builds an Identity, asks result(), and when that gives nothing does its
 * own check and passes the outcome to store() with the same Identity. One mutex covers each access
 * to the hash.
 */
#include "Devices/SignatureCache.h"

#include <QFile>
#include <QHashFunctions>

#include <sys/stat.h>

namespace {

// Seconds from the Unix epoch to 2001-01-01 00:00 UTC.
constexpr double referenceDateOffset = 978307200.0;

} // namespace

std::optional<SignatureCache::Identity> SignatureCache::Identity::of(const QString& path)
{
    struct stat info{};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    Identity identity;
    identity.path = path;
    identity.size = qint64(info.st_size);
    identity.modified = double(info.st_mtim.tv_sec) - referenceDateOffset + double(info.st_mtim.tv_nsec) / 1e9;
    identity.inode = quint64(info.st_ino);
    return identity;
}

std::optional<bool> SignatureCache::result(const Identity& identity) const
{
    const std::lock_guard guard(m_lock);
    const auto found = m_results.constFind(identity);
    if (found == m_results.cend())
        return std::nullopt;
    return *found;
}

void SignatureCache::store(bool trusted, const Identity& identity)
{
    const std::lock_guard guard(m_lock);
    // The size is tested before the insert, even for an identity already held: at 32 entries a new
    // one makes 33, and the next store clears them and leaves 1.
    if (m_results.size() > maximumEntries)
        m_results.clear();
    m_results.insert(identity, trusted);
}

qsizetype SignatureCache::count() const
{
    const std::lock_guard guard(m_lock);
    return m_results.size();
}

// Mixes the same four fields that operator== compares, so equal identities get equal hashes, as
// QHash needs.
size_t qHash(const SignatureCache::Identity& identity, size_t seed) noexcept
{
    return qHashMulti(seed, identity.path, identity.size, identity.modified, identity.inode);
}

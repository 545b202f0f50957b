/*
 * A ledger of two hashes with the same keys: m_files holds the identities, m_order the number of
 * each path's latest record(). Every method changes both under the lock, because trimming picks
 * the oldest path in m_order and then removes it from m_files.
 */
#include "Downloads/CommittedFirmwareFiles.h"

void CommittedFirmwareFiles::record(const QString& path, const Identity& identity)
{
    if (path.isEmpty())
        return;
    std::lock_guard guard(m_lock);
    m_files.insert(path, identity);
    // A path recorded again gets a new number and so counts as the newest.
    m_order.insert(path, ++m_sequence);
    while (m_files.size() > limit) {
        auto oldest = m_order.cbegin();
        for (auto it = m_order.cbegin(); it != m_order.cend(); ++it) {
            if (it.value() < oldest.value())
                oldest = it;
        }
        m_files.remove(oldest.key());
        m_order.erase(oldest);
    }
}

std::optional<CommittedFirmwareFiles::Identity> CommittedFirmwareFiles::take(const QString& path)
{
    std::lock_guard guard(m_lock);
    const auto found = m_files.constFind(path);
    if (found == m_files.cend())
        return std::nullopt;
    const Identity identity = *found;
    m_files.erase(found);
    m_order.remove(path);
    return identity;
}

void CommittedFirmwareFiles::forget(const QString& path)
{
    std::lock_guard guard(m_lock);
    m_files.remove(path);
    m_order.remove(path);
}

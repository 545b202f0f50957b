/*
 * Keeps a hash of secrets behind one mutex that value(), setValue() and storage() each hold for
 * their whole body. Empty texts never enter the hash, so a found entry always has text.
 */
#include "Support/Doubles/InMemorySecretStore.h"

#include <QMutexLocker>

InMemorySecretStore::InMemorySecretStore(const QHash<SecretKey, QString>& storage)
{
    for (auto it = storage.cbegin(); it != storage.cend(); ++it) {
        if (!it.value().isEmpty())
            m_storage.insert(it.key(), it.value());
    }
}

std::optional<QString> InMemorySecretStore::value(SecretKey key)
{
    const QMutexLocker locker(&m_lock);
    const auto found = m_storage.constFind(key);
    if (found == m_storage.cend())
        return std::nullopt;
    return *found;
}

void InMemorySecretStore::setValue(const std::optional<QString>& value, SecretKey key)
{
    const QMutexLocker locker(&m_lock);
    // An absent value and an empty one both delete the entry, so a later value() gives nullopt.
    if (value && !value->isEmpty())
        m_storage.insert(key, *value);
    else
        m_storage.remove(key);
}

QHash<SecretKey, QString> InMemorySecretStore::storage() const
{
    const QMutexLocker locker(&m_lock);
    return m_storage;
}

/*
 * Holds normalised values in a map behind a mutex, which makes each call atomic on its own. The
 * constructor and setValue() both pass values through normalizedOrThrow(), where an invalid result
 * means that there is nothing to store.
 */
#include "Platform/InMemoryUserDefaults.h"

#include <QMutexLocker>

InMemoryUserDefaults::InMemoryUserDefaults(const QVariantMap& values)
{
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const QVariant v = normalizedOrThrow(it.key(), it.value());
        if (v.isValid())
            m_values.insert(it.key(), v);
    }
}

std::optional<QVariant> InMemoryUserDefaults::value(const QString& key) const
{
    QMutexLocker lock(&m_mutex);
    const auto it = m_values.constFind(key);
    if (it == m_values.cend())
        return std::nullopt;
    return it.value();
}

bool InMemoryUserDefaults::setValue(const QString& key, const QVariant& value)
{
    // Normalised before locking, so a value that throws leaves the map as it was.
    const QVariant v = normalizedOrThrow(key, value);
    QMutexLocker lock(&m_mutex);
    // Setting an invalid value is the same as removing the key.
    if (v.isValid())
        m_values.insert(key, v);
    else
        m_values.remove(key);
    return true;
}

bool InMemoryUserDefaults::removeValue(const QString& key)
{
    QMutexLocker lock(&m_mutex);
    m_values.remove(key);
    return true;
}

QStringList InMemoryUserDefaults::keys() const
{
    QMutexLocker lock(&m_mutex);
    return m_values.keys();
}

QVariantMap InMemoryUserDefaults::snapshot() const
{
    // Held while the map is copied, so the snapshot shows one moment.
    QMutexLocker lock(&m_mutex);
    return m_values;
}

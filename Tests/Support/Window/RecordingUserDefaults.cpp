/*
 * Forwards each write to the in-memory store and appends it to a log under its own mutex, whatever
 * the store answered.
 */
#include "RecordingUserDefaults.h"

#include <QMutexLocker>

bool RecordingUserDefaults::setValue(const QString& key, const QVariant& value)
{
    const bool written = InMemoryUserDefaults::setValue(key, value);
    QMutexLocker lock(&m_logMutex);
    // A value without a normalized form is logged as an invalid QVariant.
    m_writes.append({key, normalized(value).value_or(QVariant())});
    return written;
}

QList<RecordingUserDefaults::Write> RecordingUserDefaults::writes() const
{
    QMutexLocker lock(&m_logMutex);
    return m_writes;
}

QList<QVariant> RecordingUserDefaults::writesOf(const QString& key) const
{
    QList<QVariant> values;
    // Filters a copy, so the lock is not held here.
    for (const Write& write : writes()) {
        if (write.first == key)
            values.append(write.second);
    }
    return values;
}

void RecordingUserDefaults::clearWrites()
{
    QMutexLocker lock(&m_logMutex);
    m_writes.clear();
}

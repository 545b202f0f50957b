/*
 * Gathers bytes under one lock and returns them by value.
 */
#include "Update/ReadBuffer.h"

void ReadBuffer::append(const QByteArray& chunk)
{
    if (chunk.isEmpty())
        return;
    const std::lock_guard guard(m_lock);
    if (m_data.size() >= limit)
        return;
    // With 16380 bytes held, a 10-byte chunk adds 4.
    m_data.append(chunk.left(limit - m_data.size()));
}

QByteArray ReadBuffer::data() const
{
    const std::lock_guard guard(m_lock);
    return m_data;
}

/*
 * Collects output up to a byte cap. Appends and reads take the same lock, so bytes() returns a
 * consistent copy, and text() decodes that copy after the lock is released.
 */
#include "Devices/BoundedOutputBuffer.h"

#include "Platform/BoundedProcessCapture.h"

#include <algorithm>

BoundedOutputBuffer::BoundedOutputBuffer(qsizetype limit) : m_limit(std::max<qsizetype>(0, limit)) {}

void BoundedOutputBuffer::append(QByteArrayView chunk)
{
    const std::lock_guard guard(m_lock);
    const qsizetype room = m_limit - m_data.size();
    if (room > 0)
        m_data.append(chunk.first(std::min(room, chunk.size())));
}

QByteArray BoundedOutputBuffer::bytes() const
{
    const std::lock_guard guard(m_lock);
    return m_data;
}

QString BoundedOutputBuffer::text() const
{
    return BoundedProcessCapture::decodeOutput(bytes());
}

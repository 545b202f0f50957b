#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <mutex>

// Captured output of a child process with a fixed cap: keeps the first `limit` bytes of
// everything appended and drops the rest without notice, so a verbose tool cannot grow
// memory while its pipes are still read to the end. Safe to append from one thread and
// read from another.
class BoundedOutputBuffer
{
public:
    static constexpr qsizetype defaultLimit = 65536;

    explicit BoundedOutputBuffer(qsizetype limit = defaultLimit);
    BoundedOutputBuffer(const BoundedOutputBuffer&) = delete;
    BoundedOutputBuffer& operator=(const BoundedOutputBuffer&) = delete;

    void append(QByteArrayView chunk);

    qsizetype limit() const { return m_limit; }
    QByteArray bytes() const;
    // The bytes as UTF-8, decoded leniently: an invalid byte reads as U+FFFD and a
    // character cut off at the end (by the cap, say) is dropped, so whatever the tool
    // said before it is still shown.
    QString text() const;

private:
    const qsizetype m_limit;
    mutable std::mutex m_lock;
    QByteArray m_data;
};

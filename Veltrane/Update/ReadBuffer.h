#pragma once

#include <QByteArray>

#include <mutex>

// Collects a child process's error output up to a fixed size: the first `limit` bytes are
// kept and everything after them is dropped, so a tool that writes without end cannot grow
// the application's memory. Appending and reading may happen on different threads.
class ReadBuffer
{
public:
    static constexpr qsizetype limit = 16384;

    // Keeps as much of `chunk` as still fits; an empty chunk changes nothing.
    void append(const QByteArray& chunk);
    // The bytes collected so far.
    QByteArray data() const;

private:
    mutable std::mutex m_lock;
    QByteArray m_data;
};

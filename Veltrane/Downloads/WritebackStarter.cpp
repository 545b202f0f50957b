/*
 * Passes byte ranges from callers to one worker thread through a single pending slot. m_lock
 * guards the slot and both flags, and one condition variable wakes the worker as well as idle
 * waiters, hence notify_all.
 */
#include "Downloads/WritebackStarter.h"

#include "Downloads/FileDescriptor.h"

#include <fcntl.h>

#include <algorithm>

#ifdef __linux__
#include <pthread.h>
#endif

// m_thread is declared last, so the lock, the condition and the flags exist before run() can touch
// them.
WritebackStarter::WritebackStarter(std::shared_ptr<FileDescriptor> file)
    : m_file(std::move(file)), m_thread([this] { run(); })
{
}

WritebackStarter::~WritebackStarter()
{
    {
        const std::lock_guard guard(m_lock);
        m_stopping = true;
        m_pending.reset();
    }
    m_changed.notify_all();
    m_thread.join();
}

void WritebackStarter::request(qint64 from, qint64 end)
{
    if (end <= from)
        return;
    {
        const std::lock_guard guard(m_lock);
        // The merge spans gaps too: pending [0, 4) and a request for [8, 12) become [0, 12).
        if (m_pending)
            m_pending = std::pair(std::min(m_pending->first, from), std::max(m_pending->second, end));
        else
            m_pending = std::pair(from, end);
    }
    m_changed.notify_all();
}

void WritebackStarter::waitUntilIdle()
{
    std::unique_lock guard(m_lock);
    m_changed.wait(guard, [this] { return (!m_pending && !m_running) || m_stopping; });
}

void WritebackStarter::run()
{
#ifdef __linux__
    pthread_setname_np(pthread_self(), "download-flush");
#endif
    std::unique_lock guard(m_lock);
    for (;;) {
        m_changed.wait(guard, [this] { return m_pending || m_stopping; });
        if (m_stopping)
            return;
        const auto [from, end] = *std::exchange(m_pending, std::nullopt);
        m_running = true;
        // Released during the kernel call, so request() never waits for the disk.
        guard.unlock();
#ifdef __linux__
        ::sync_file_range(m_file->get(), off_t(from), off_t(end - from), SYNC_FILE_RANGE_WRITE);
#endif
        guard.lock();
        m_running = false;
        m_changed.notify_all();
    }
}

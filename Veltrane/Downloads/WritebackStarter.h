#pragma once

#include <QtGlobal>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

class FileDescriptor;

// Starts the disk write of a file's written stretches on a thread of its own. Asking the
// kernel to start writing back can wait for the device's queue, for a second and more on a
// busy disk; the thread that writes the file goes on meanwhile. Requests that come while one
// runs are merged into one stretch. Only advice: its outcome is not looked at, and the file's
// durability stays the business of whoever flushes it. Destroying it waits for a request
// that runs, drops the ones that wait and lets go of the file.
class WritebackStarter
{
public:
    explicit WritebackStarter(std::shared_ptr<FileDescriptor> file);
    ~WritebackStarter();
    WritebackStarter(const WritebackStarter&) = delete;
    WritebackStarter& operator=(const WritebackStarter&) = delete;

    // Bytes [from, end) of the file are written and should go to the disk; returns at once.
    void request(qint64 from, qint64 end);

    // For tests: blocks until every request made so far has been handed to the kernel.
    void waitUntilIdle();

private:
    void run();

    std::shared_ptr<FileDescriptor> m_file;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::optional<std::pair<qint64, qint64>> m_pending;
    bool m_running = false;
    bool m_stopping = false;
    std::thread m_thread;
};

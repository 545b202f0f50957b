#pragma once

#include <QByteArray>
#include <QList>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

// One GET as libcurl runs it: what the worker needs to start it, and what it has received
// so far, which the receiver takes under `lock`.
struct CurlTransfer
{
    struct Head
    {
        int status = 0;
        QByteArray reason;
        QList<std::pair<QByteArray, QByteArray>> headers; // in the order they came
    };

    // Set before start(), only read after it.
    QByteArray url;
    QList<QByteArray> headers;       // "Name: value"
    std::optional<QByteArray> caPem; // none: the system's authorities
    bool verifyPeer = true;
    bool acceptEncoding = true; // ask for compressed bodies and decode them
    bool userAgent = true;      // send a default User-Agent

    std::mutex lock;
    // Called (under `lock`) when there is news; cleared by the receiver when it goes.
    std::function<void()> wake;
    bool wakePending = false;
    bool cancelled = false;         // by the receiver: stop as soon as possible
    std::optional<Head> head;       // the final answer's status line and headers
    std::vector<QByteArray> blocks; // body bytes not yet taken
    qint64 waiting = 0;             // their size
    // Set when the transfer holds still because `blocks` reached `maximumWaiting`; the
    // receiver that takes them asks for it to go on (`resume`) and wakes the thread.
    bool held = false;
    bool resume = false;
    qint64 received = 0;
    qint64 total = -1;         // the announced length, or -1
    std::optional<int> result; // the CURLcode once the transfer ended
    QByteArray errorText;

    // Calls `wake` unless a call is pending already (`lock` held).
    void notify()
    {
        if (wake && !wakePending) {
            wakePending = true;
            wake();
        }
    }
};

// The thread that runs libcurl's transfers of one network manager: one multi handle, so
// that its transfers share connections (keep-alive), TLS sessions and name lookups. Every
// libcurl call on those handles is made here.
class CurlTransferThread
{
public:
    // Bytes libcurl hands over per call at most (over TLS a call brings one record, 16 KiB
    // at most, whatever this says).
    static constexpr long receiveBufferSize = 128 * 1024;
    // The body is handed to the receiver in blocks of this size, gathered from libcurl's
    // small pieces, so a large file costs a few thousand blocks, wake-ups and writes rather
    // than a hundred thousand; a block gathered for `handOverInterval` goes as it is, and
    // the last one when the transfer ends.
    static constexpr qsizetype blockSize = 1024 * 1024;
    static constexpr std::chrono::milliseconds handOverInterval{20};
    // Body bytes a transfer keeps waiting for its receiver at most: beyond them it holds
    // still (libcurl keeps the last block and reads no more from the connection) until the
    // receiver's thread has taken them. A receiver that takes them as they come, as a file
    // does, so bounds the memory of a fast network and a slow disk.
    static constexpr qint64 maximumWaiting = qint64(32) * 1024 * 1024;
    // Blocks a transfer keeps to gather into again once its receivers let go of them: as
    // many as a file's receiver holds at most (the bytes waiting here and the ones queued
    // for its digest), so a fast download runs on memory it has touched before.
    static constexpr qsizetype reusedBlocks = 96;
    static constexpr int maximumHostConnections = 6;
    static constexpr int keptConnections = 4 * maximumHostConnections;

    CurlTransferThread();
    ~CurlTransferThread();
    CurlTransferThread(const CurlTransferThread&) = delete;
    CurlTransferThread& operator=(const CurlTransferThread&) = delete;

    void start(std::shared_ptr<CurlTransfer> transfer);
    // Makes the thread look at its transfers now (after one was cancelled).
    void wakeUp();

private:
    struct Running;
    void run();

    std::mutex m_lock;
    std::vector<std::shared_ptr<CurlTransfer>> m_incoming;
    bool m_stopping = false;
    void* m_multi = nullptr; // CURLM*
    std::thread m_thread;
};

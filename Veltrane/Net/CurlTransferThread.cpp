#include "Net/CurlTransferThread.h"

#include "Net/HttpHeadText.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <utility>

#ifdef __linux__
#include <pthread.h>
#endif

namespace {

std::once_flag curlInitialised;

} // namespace

// A transfer on the thread: its easy handle and what libcurl keeps for it.
struct CurlTransferThread::Running
{
    std::shared_ptr<CurlTransfer> transfer;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    CurlTransfer::Head head; // the answer whose headers are coming in
    bool lengthRead = false;
    QByteArray gathering; // body bytes not handed over yet
    std::chrono::steady_clock::time_point handedAt = std::chrono::steady_clock::now();
    // The blocks handed over, oldest first, kept to gather into again once every receiver
    // has let go of them: memory written afresh for every block costs the kernel a page
    // fault per page, on this thread, which is the one a fast download waits for.
    std::deque<QByteArray> handed;

    // Moves the gathered bytes to the receiver (none: nothing happens).
    void handOver()
    {
        handedAt = std::chrono::steady_clock::now();
        if (gathering.isEmpty())
            return;
        CurlTransfer& t = *transfer;
        {
            const std::lock_guard guard(t.lock);
            t.received += gathering.size();
            t.waiting += gathering.size();
            t.blocks.push_back(gathering); // shared: the receivers only read it
            t.notify();
        }
        if (gathering.capacity() >= blockSize) {
            handed.push_back(std::move(gathering));
            if (qsizetype(handed.size()) > reusedBlocks)
                handed.pop_front();
        }
        gathering = QByteArray();
    }

    // An empty block of at least `size` bytes of room: the oldest block handed over when
    // no one holds it any more, else a new one.
    void startBlock(qsizetype size)
    {
        if (!handed.empty() && handed.front().isDetached() && handed.front().capacity() >= size) {
            // The receivers' last reads of the block come before their release of it.
            std::atomic_thread_fence(std::memory_order_acquire);
            gathering = std::move(handed.front());
            handed.pop_front();
            gathering.resize(0); // keeps its room
            return;
        }
        gathering.reserve(size);
    }

    bool handOverDue(std::chrono::steady_clock::time_point now) const
    {
        return !gathering.isEmpty() && now - handedAt >= handOverInterval;
    }

    ~Running()
    {
        if (easy)
            curl_easy_cleanup(easy);
        curl_slist_free_all(headers);
    }

    static size_t header(char* data, size_t size, size_t count, void* user)
    {
        auto* running = static_cast<Running*>(user);
        const size_t bytes = size * count;
        const QByteArray line = QByteArray(data, qsizetype(bytes)).trimmed();
        if (const auto status = HttpHeadText::statusLine(line)) {
            running->head = CurlTransfer::Head{status->status, status->reason, {}};
        } else if (line.isEmpty()) {
            // The end of an answer's headers; an interim (1xx) answer is not the final one.
            if (running->head.status >= 200) {
                CurlTransfer& transfer = *running->transfer;
                const std::lock_guard guard(transfer.lock);
                transfer.head = running->head;
                transfer.notify();
            }
        } else if (auto field = HttpHeadText::headerField(line)) {
            running->head.headers.append(std::move(*field));
        }
        return bytes;
    }

    static size_t write(char* data, size_t size, size_t count, void* user)
    {
        auto* running = static_cast<Running*>(user);
        const size_t bytes = size * count;
        curl_off_t length = -1;
        if (!running->lengthRead) {
            running->lengthRead = true;
            curl_easy_getinfo(running->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        }
        CurlTransfer& transfer = *running->transfer;
        {
            const std::lock_guard guard(transfer.lock);
            if (transfer.cancelled)
                return 0; // libcurl ends the transfer with a write error
            if (length >= 0)
                transfer.total = length;
            if (transfer.waiting >= maximumWaiting) {
                // The receiver lags: libcurl keeps this piece and hands it over again once
                // the thread lets the transfer go on.
                transfer.held = true;
                transfer.notify();
                return CURL_WRITEFUNC_PAUSE;
            }
        }
        QByteArray& gathering = running->gathering;
        if (gathering.size() + qsizetype(bytes) > blockSize)
            running->handOver();
        if (gathering.capacity() < blockSize)
            running->startBlock(std::max(blockSize, qsizetype(bytes)));
        gathering.append(data, qsizetype(bytes));
        if (gathering.size() >= blockSize || running->handOverDue(std::chrono::steady_clock::now()))
            running->handOver();
        return bytes;
    }
};

CurlTransferThread::CurlTransferThread()
{
    std::call_once(curlInitialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    m_multi = curl_multi_init();
    // As many connections to one host as Qt opens; more transfers wait for one of them.
    curl_multi_setopt(static_cast<CURLM*>(m_multi), CURLMOPT_MAX_HOST_CONNECTIONS, long(maximumHostConnections));
    // Idle connections kept for the next transfers: libcurl's default follows the number of
    // transfers attached, and closes connections the next burst of transfers wants again.
    curl_multi_setopt(static_cast<CURLM*>(m_multi), CURLMOPT_MAXCONNECTS, long(keptConnections));
    m_thread = std::thread([this] { run(); });
}

CurlTransferThread::~CurlTransferThread()
{
    {
        const std::lock_guard guard(m_lock);
        m_stopping = true;
    }
    wakeUp();
    m_thread.join();
    curl_multi_cleanup(static_cast<CURLM*>(m_multi));
}

void CurlTransferThread::start(std::shared_ptr<CurlTransfer> transfer)
{
    {
        const std::lock_guard guard(m_lock);
        m_incoming.push_back(std::move(transfer));
    }
    wakeUp();
}

void CurlTransferThread::wakeUp()
{
    curl_multi_wakeup(static_cast<CURLM*>(m_multi));
}

void CurlTransferThread::run()
{
#ifdef __linux__
    pthread_setname_np(pthread_self(), "curl transfers");
#endif
    auto* multi = static_cast<CURLM*>(m_multi);
    // TLS sessions and name lookups shared by every transfer of this thread (connections
    // are the multi handle's own). One thread uses it, so it needs no lock functions.
    CURLSH* share = curl_share_init();
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    std::vector<std::unique_ptr<Running>> running;

    const auto finish = [&](Running& done, CURLcode code) {
        curl_multi_remove_handle(multi, done.easy);
        done.handOver();
        CurlTransfer& transfer = *done.transfer;
        const std::lock_guard guard(transfer.lock);
        transfer.result = int(code);
        transfer.errorText = done.errorBuffer[0] ? QByteArray(done.errorBuffer) : QByteArray(curl_easy_strerror(code));
        transfer.notify();
    };

    for (;;) {
        std::vector<std::shared_ptr<CurlTransfer>> incoming;
        {
            const std::lock_guard guard(m_lock);
            if (m_stopping)
                break;
            incoming.swap(m_incoming);
        }
        for (std::shared_ptr<CurlTransfer>& transfer : incoming) {
            auto added = std::make_unique<Running>();
            added->transfer = std::move(transfer);
            const CurlTransfer& t = *added->transfer;
            CURL* easy = curl_easy_init();
            added->easy = easy;
            for (const QByteArray& header : t.headers)
                added->headers = curl_slist_append(added->headers, header.constData());
            curl_easy_setopt(easy, CURLOPT_URL, t.url.constData());
            curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
            curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L); // redirects are the caller's
            curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
            curl_easy_setopt(easy, CURLOPT_PROXY, ""); // as the network manager: no proxy
            curl_easy_setopt(easy, CURLOPT_SHARE, share);
            curl_easy_setopt(easy, CURLOPT_HTTPHEADER, added->headers);
            if (t.acceptEncoding)
                curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
            if (t.userAgent)
                curl_easy_setopt(easy, CURLOPT_USERAGENT, "Mozilla/5.0");
            curl_easy_setopt(easy, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
            if (t.caPem) {
                // Only these authorities: the built-in bundle and folder are not read too.
                curl_blob blob{const_cast<char*>(t.caPem->constData()), size_t(t.caPem->size()), CURL_BLOB_COPY};
                curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob);
                curl_easy_setopt(easy, CURLOPT_CAINFO, nullptr);
                curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
            }
            if (!t.verifyPeer) {
                curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 0L);
                curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 0L);
            }
            curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, receiveBufferSize);
            curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, added->errorBuffer);
            curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Running::header);
            curl_easy_setopt(easy, CURLOPT_HEADERDATA, added.get());
            curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Running::write);
            curl_easy_setopt(easy, CURLOPT_WRITEDATA, added.get());
            curl_easy_setopt(easy, CURLOPT_PRIVATE, added.get());
            if (const CURLMcode code = curl_multi_add_handle(multi, easy); code != CURLM_OK) {
                const std::lock_guard guard(added->transfer->lock);
                added->transfer->result = int(CURLE_FAILED_INIT);
                added->transfer->errorText = curl_multi_strerror(code);
                added->transfer->notify();
                continue;
            }
            running.push_back(std::move(added));
        }

        // Transfers their receivers gave up on go at once.
        std::erase_if(running, [&](const std::unique_ptr<Running>& each) {
            const std::lock_guard guard(each->transfer->lock);
            if (!each->transfer->cancelled)
                return false;
            curl_multi_remove_handle(multi, each->easy);
            return true;
        });

        // Transfers held for their receivers go on once the receivers took what waited.
        for (const std::unique_ptr<Running>& each : running) {
            bool resume = false;
            {
                const std::lock_guard guard(each->transfer->lock);
                resume = std::exchange(each->transfer->resume, false);
            }
            if (resume)
                curl_easy_pause(each->easy, CURLPAUSE_CONT);
        }

        int active = 0;
        curl_multi_perform(multi, &active);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            Running* done = nullptr;
            curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &done);
            const CURLcode code = message->data.result;
            finish(*done, code);
            std::erase_if(running, [done](const std::unique_ptr<Running>& each) { return each.get() == done; });
        }
        // Bytes gathered a while go to their receivers; while some are gathered, the thread
        // looks again soon.
        const auto now = std::chrono::steady_clock::now();
        bool gathered = false;
        for (const std::unique_ptr<Running>& each : running) {
            if (each->handOverDue(now))
                each->handOver();
            gathered = gathered || !each->gathering.isEmpty();
        }
        const int wait = running.empty() ? 60000 : gathered ? int(handOverInterval.count()) : 1000;
        curl_multi_poll(multi, nullptr, 0, wait, nullptr);
    }
    for (const std::unique_ptr<Running>& each : running)
        curl_multi_remove_handle(multi, each->easy);
    running.clear();
    curl_share_cleanup(share);
}

#pragma once

#include "Net/TrustedRequest.h"

#include <QAbstractNetworkCache>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>

#include <deque>
#include <memory>

class CurlTransferThread;
struct CurlTransfer;

// A GET's reply whose transfer libcurl runs on the manager's transfer thread. It behaves as
// Qt's own HTTP reply does for the request path: its status, reason and raw headers come
// with metaDataChanged, before any readyRead; redirects are not followed (the redirect
// target attribute names a 3xx's Location); an HTTP error status sets the error Qt sets for
// it when the reply finishes; abort() ends it at once as cancelled; a transfer timeout ends
// it as cancelled too. A body it asked to be compressed comes decoded, without the length
// of the bytes sent (as with Qt). Given a cache, a whole 200 answer is stored there as Qt
// stores one (its expiry from Cache-Control or Expires; decoded, without the encoding's
// header), so that Qt's own reading of the cache finds it; it never reads the cache
// itself. It has no read buffer limit: what the transfer thread received moves into the
// reply whenever the reply's thread runs (the transfer holds still while
// CurlTransferThread::maximumWaiting bytes wait for that), so a large body is for a reader
// that takes it as it comes, as a block sink does; others read small answers.
class CurlReply final : public QNetworkReply, public TrustedRequest::BlockSource
{
    Q_OBJECT

public:
    CurlReply(const QNetworkRequest& request, std::shared_ptr<CurlTransferThread> thread,
              QAbstractNetworkCache* cache = nullptr, QObject* parent = nullptr);
    ~CurlReply() override;

    void abort() override;
    qint64 bytesAvailable() const override;
    std::vector<QByteArray> takeBlocks() override;

protected:
    qint64 readData(char* data, qint64 maxSize) override;

private:
    // Takes what the transfer thread has for us, in order: headers, body, end.
    void deliver();
    void detach();
    void end(NetworkError error, const QString& text);
    // Starts storing the answer whose headers just came, when it may be kept.
    void prepareCache();
    // Keeps the stored answer when the reply ended well, else drops it.
    void closeCache(bool keep);

    std::shared_ptr<CurlTransferThread> m_thread;
    std::shared_ptr<CurlTransfer> m_transfer;
    std::deque<QByteArray> m_blocks;
    qsizetype m_offset = 0; // read from the first block
    qint64 m_buffered = 0;
    int m_status = 0;
    bool m_decoded = false; // libcurl decoded a compressed body
    QString m_reason;
    QTimer m_transferTimer;
    QPointer<QAbstractNetworkCache> m_cache;
    QIODevice* m_cacheDevice = nullptr; // the cache's, until insert() or remove()
};

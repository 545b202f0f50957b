#pragma once

#include <QNetworkAccessManager>

#include <memory>

class CurlTransferThread;

// A network manager whose HTTP and HTTPS GETs libcurl runs, on a thread of the manager's
// own, and whose other requests Qt runs as usual. For the catalogue's API answers: their
// bytes reach the reader with less work on the way than through Qt's HTTP stack, and the
// transfers of one manager share connections (keep-alive) and TLS sessions. Its GETs take
// the request's URL, raw headers and TLS authorities (and its transfer timeout). With a
// cache set, an address the cache holds goes through Qt, which reads and revalidates the
// entry; libcurl's answers are stored there for it. They do not use the manager's cookie
// jar, proxy or HSTS settings, and read ahead of the reader as fast as its thread takes the
// bytes (see CurlReply). Downloads of large files use one of their own, on their own thread.
class CurlAccessManager final : public QNetworkAccessManager
{
    Q_OBJECT

public:
    explicit CurlAccessManager(QObject* parent = nullptr);
    ~CurlAccessManager() override;

protected:
    QNetworkReply* createRequest(Operation operation, const QNetworkRequest& request, QIODevice* outgoingData) override;

private:
    std::shared_ptr<CurlTransferThread> m_thread;
};

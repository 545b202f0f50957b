#include "Net/CurlAccessManager.h"

#include "Net/CurlReply.h"
#include "Net/CurlTransferThread.h"

#include <QAbstractNetworkCache>

CurlAccessManager::CurlAccessManager(QObject* parent) : QNetworkAccessManager(parent) {}

CurlAccessManager::~CurlAccessManager() = default;

QNetworkReply* CurlAccessManager::createRequest(Operation operation, const QNetworkRequest& request,
                                                QIODevice* outgoingData)
{
    const QString scheme = request.url().scheme().toLower();
    if (operation != GetOperation || (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        return QNetworkAccessManager::createRequest(operation, request, outgoingData);
    // What the cache holds Qt reads, revalidates and refreshes by its own rules; only an
    // address the cache does not know goes to libcurl, which stores the answer for Qt.
    if (QAbstractNetworkCache* store = cache()) {
        const auto load = request.attribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferNetwork);
        if (load.toInt() == QNetworkRequest::AlwaysCache || store->metaData(request.url()).isValid())
            return QNetworkAccessManager::createRequest(operation, request, outgoingData);
    }
    // The thread starts with the first GET, so a manager that never sends one costs nothing.
    if (!m_thread)
        m_thread = std::make_shared<CurlTransferThread>();
    return new CurlReply(request, m_thread, cache(), this);
}

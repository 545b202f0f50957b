/*
 * Keeps an HTTPS server on a private thread by sending its creation, its count queries and its
 * deletion as blocking calls to a context object living there.
 */
#include "BenchServer.h"

BenchServer::BenchServer(const std::function<void(LocalHttpsServer&)>& setup) : m_context(new QObject)
{
    m_context->moveToThread(&m_thread);
    m_thread.start();
    // Blocking keeps the reference to `setup` valid and has `m_port` written before the
    // constructor returns; a failed start leaves it 0.
    QMetaObject::invokeMethod(
        m_context,
        [this, &setup] {
            m_server = new LocalHttpsServer();
            setup(*m_server);
            if (m_server->start())
                m_port = m_server->port();
        },
        Qt::BlockingQueuedConnection);
}

BenchServer::~BenchServer()
{
    QMetaObject::invokeMethod(
        m_context,
        [this] {
            delete m_server;
            m_server = nullptr;
        },
        Qt::BlockingQueuedConnection);
    // The server is gone by now, and the context may be deleted from here only once its thread has
    // ended.
    m_thread.quit();
    m_thread.wait();
    delete m_context;
}

QUrl BenchServer::root() const
{
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(m_port);
    return url;
}

int BenchServer::connectionCount() const
{
    int count = 0;
    QMetaObject::invokeMethod(
        m_context, [this, &count] { count = m_server->connectionCount(); }, Qt::BlockingQueuedConnection);
    return count;
}

qsizetype BenchServer::requestCount() const
{
    qsizetype count = 0;
    QMetaObject::invokeMethod(
        m_context, [this, &count] { count = m_server->requestCount(); }, Qt::BlockingQueuedConnection);
    return count;
}

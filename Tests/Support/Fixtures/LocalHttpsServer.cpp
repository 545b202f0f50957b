/*
 * Accepts local connections, plain or TLS, and answers their requests from a table of routes. The
 * listener passes a descriptor to accept(), which wraps it in a socket and a LocalHttpConnection;
 * that connection hands its requests to dispatch(), which records and announces each one and runs
 * the handler findRoute() picks. The answer travels back through a Responder, at once or later. No
 * lock guards the shared lists, so calls belong on the owner's thread. Call start() before url()
 * or port(), since the port is chosen only then.
 */
#include "Support/Fixtures/LocalHttpsServer.h"

#include "Support/Fixtures/LocalHttpConnection.h"
#include "Support/Fixtures/LocalHttpListener.h"

#include <QFile>
#include <QSslKey>
#include <QSslSocket>
#include <QTest>

#include <mutex>

// The certificates live in a resource file of this static library; its initialiser must
// be called by name or the linker drops it.
static void loadFixtureCertificates()
{
    // Q_INIT_RESOURCE cannot be used inside a namespace, so this function stays outside the
    // anonymous one below.
    static std::once_flag once;
    std::call_once(once, [] { Q_INIT_RESOURCE(FixtureCertificates); });
}

namespace {

QByteArray certificateFile(const QString& name)
{
    loadFixtureCertificates();
    QFile file(QStringLiteral(":/fixtures/certs/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("LocalHttpsServer: missing resource %s", qPrintable(file.fileName()));
    return file.readAll();
}

QSslCertificate loadCertificate(const QString& name)
{
    QSslCertificate certificate(certificateFile(name), QSsl::Pem);
    if (certificate.isNull())
        qFatal("LocalHttpsServer: unreadable certificate %s", qPrintable(name));
    return certificate;
}

QSslConfiguration serverConfiguration(bool trusted)
{
    const QString name = trusted ? QStringLiteral("server") : QStringLiteral("untrusted");
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(loadCertificate(name + QStringLiteral(".pem")));
    // A replacement key must also be an EC key in PEM form, as both are fixed here.
    configuration.setPrivateKey(QSslKey(certificateFile(name + QStringLiteral("-key.pem")), QSsl::Ec, QSsl::Pem));
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    return configuration;
}

} // namespace

LocalHttpsServer::LocalHttpsServer(Transport transport, QObject* parent)
    : QObject(parent),
      m_transport(transport),
      m_listener(new LocalHttpListener([this](qintptr descriptor) { accept(descriptor); }, this))
{
}

// Stops here, while the members still exist, because closed signals lead back into m_connections.
LocalHttpsServer::~LocalHttpsServer()
{
    stop();
}

bool LocalHttpsServer::start()
{
    if (m_listener->isListening())
        return true;
    if (m_transport != Transport::PlainHttp && !QSslSocket::supportsSsl())
        return false;
    // Port 0 lets the system pick a free port, so a restart after stop() may change url().
    return m_listener->listen(QHostAddress::LocalHost, 0);
}

void LocalHttpsServer::stop()
{
    m_listener->close();
    // Loops over a copy because the closed handler removes entries from m_connections, possibly
    // during close(). After the final clear(), a closed that arrives late finds no entry and emits
    // no connectionClosed.
    const QList<LocalHttpConnection*> open = m_connections;
    for (LocalHttpConnection* connection : open)
        connection->close();
    m_connections.clear();
}

bool LocalHttpsServer::isListening() const
{
    return m_listener->isListening();
}

quint16 LocalHttpsServer::port() const
{
    return m_listener->serverPort();
}

LocalHttpsServer::Transport LocalHttpsServer::transport() const
{
    return m_transport;
}

QUrl LocalHttpsServer::url(const QString& path) const
{
    const QString scheme = m_transport == Transport::PlainHttp ? QStringLiteral("http") : QStringLiteral("https");
    // The path goes in last, because a further arg() would take an escape in it, such as the %20
    // of "/a%20b", for a place marker.
    return QUrl(QStringLiteral("%1://127.0.0.1:%2%3").arg(scheme).arg(port()).arg(path));
}

void LocalHttpsServer::on(const QByteArray& method, const QString& path, Handler handler)
{
    onDeferred(method, path, [handler = std::move(handler)](const Request& request, Responder responder) {
        responder.respond(handler(request));
    });
}

void LocalHttpsServer::onDeferred(const QByteArray& method, const QString& path, DeferredHandler handler)
{
    m_routes.append({method, path, std::move(handler)});
}

void LocalHttpsServer::onSilent(const QByteArray& method, const QString& path)
{
    onDeferred(method, path, [](const Request&, Responder) {});
}

QList<LocalHttpsServer::Request> LocalHttpsServer::requests() const
{
    return m_requests;
}

qsizetype LocalHttpsServer::requestCount() const
{
    return m_requests.size();
}

void LocalHttpsServer::clearRequests()
{
    m_requests.clear();
}

bool LocalHttpsServer::waitForRequests(qsizetype count, int timeoutMs) const
{
    // Counts from the last clearRequests(), so requests that arrived before this call count too.
    return QTest::qWaitFor([&] { return m_requests.size() >= count; }, timeoutMs);
}

int LocalHttpsServer::connectionCount() const
{
    return m_connectionCount;
}

int LocalHttpsServer::openConnectionCount() const
{
    return int(m_connections.size());
}

QSslConfiguration LocalHttpsServer::clientConfiguration()
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    // The default configuration loads the system roots on demand; adding a CA turns that
    // off, so only the test authority is trusted and a test cannot reach a real host.
    configuration.addCaCertificate(caCertificate());
    return configuration;
}

QSslCertificate LocalHttpsServer::caCertificate()
{
    static const QSslCertificate certificate = loadCertificate(QStringLiteral("ca.pem"));
    return certificate;
}

QSslCertificate LocalHttpsServer::untrustedCertificate()
{
    static const QSslCertificate certificate = loadCertificate(QStringLiteral("untrusted.pem"));
    return certificate;
}

void LocalHttpsServer::accept(qintptr descriptor)
{
    QTcpSocket* socket = nullptr;
    if (m_transport == Transport::PlainHttp) {
        socket = new QTcpSocket;
    } else {
        // Built at the first TLS connection and then reused, so later connections read no
        // certificate files.
        if (m_serverConfiguration.isNull())
            m_serverConfiguration = serverConfiguration(m_transport == Transport::Https);
        auto* tls = new QSslSocket;
        tls->setSslConfiguration(m_serverConfiguration);
        socket = tls;
    }
    // On failure the socket has no owner yet and is deleted here; the connection is neither
    // counted nor numbered.
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    ++m_connectionCount;
    auto* connection = new LocalHttpConnection(
        socket, m_connectionCount,
        [this](LocalHttpConnection* from, quint64 serial, const Request& request) { dispatch(from, serial, request); },
        this);
    m_connections.append(connection);
    connect(connection, &LocalHttpConnection::closed, this, [this, connection] {
        if (m_connections.removeOne(connection))
            Q_EMIT connectionClosed();
    });
    // Starts the handshake last, once closed is connected, so a failed one is counted and can
    // still be taken off the list.
    if (auto* tls = qobject_cast<QSslSocket*>(socket))
        tls->startServerEncryption();
}

void LocalHttpsServer::dispatch(LocalHttpConnection* connection, quint64 serial, const Request& request)
{
    // Recorded before the route lookup, so slots of requestReceived and the handler can already
    // read the request at that index.
    m_requests.append(request);
    Q_EMIT requestReceived(int(m_requests.size() - 1));
    const Responder responder(connection, serial);
    if (const Route* route = findRoute(request.method, request.path)) {
        // Copy: the handler may add routes, which can move the list.
        const DeferredHandler handler = route->handler;
        handler(request, responder);
    } else {
        responder.respond(Response::text(404, "no route for " + request.method + ' ' + request.path.toUtf8()));
    }
}

// Runs up to two passes, newest route first. For HEAD the first pass takes HEAD and "*" routes, so
// an older "*" route beats a newer GET one; GET routes are tried only if it finds none. The
// pointer goes into m_routes and holds only until that list changes.
const LocalHttpsServer::Route* LocalHttpsServer::findRoute(const QByteArray& method, const QString& path) const
{
    const auto matches = [&](const QByteArray& wanted) -> const Route* {
        for (auto it = m_routes.crbegin(); it != m_routes.crend(); ++it) {
            if (it->method != "*" && it->method != wanted)
                continue;
            const bool pathMatches = it->path.endsWith(QLatin1Char('*'))
                ? path.startsWith(QStringView(it->path).chopped(1))
                : path == it->path;
            if (pathMatches)
                return &*it;
        }
        return nullptr;
    };
    if (const Route* route = matches(method))
        return route;
    return method == "HEAD" ? matches("GET") : nullptr;
}

#pragma once

#include "Support/Fixtures/LocalHttpRequest.h"
#include "Support/Fixtures/LocalHttpResponder.h"
#include "Support/Fixtures/LocalHttpResponse.h"

#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QUrl>

#include <functional>

class LocalHttpConnection;
class LocalHttpListener;

// A small HTTP/1.1 server on 127.0.0.1 (a free port) for client tests. By default it
// speaks TLS with a certificate for 127.0.0.1 and localhost signed by the test
// certificate authority: hand clients `clientConfiguration()` so they trust it.
// It runs on the thread that owns it, so the test must spin the event loop
// (QSignalSpy::wait, QTRY_…, a coroutine's waitFor) while a client talks to it.
//
// Routes: `on` answers at once; `onDeferred` gets a Responder to answer later or never;
// unmatched requests get 404. A route path ending in "*" matches by prefix; method "*"
// matches any method; HEAD falls back to the GET route without a body; the most recently
// added matching route wins, so a test can replace one midway.
class LocalHttpsServer : public QObject
{
    Q_OBJECT

public:
    enum class Transport {
        Https,          // certificate signed by the test authority
        UntrustedHttps, // self-signed certificate that no client trusts
        PlainHttp,      // no TLS
    };

    using Request = LocalHttpRequest;
    using Response = LocalHttpResponse;
    using Responder = LocalHttpResponder;
    using Handler = std::function<Response(const Request&)>;
    using DeferredHandler = std::function<void(const Request&, Responder)>;

    explicit LocalHttpsServer(Transport transport = Transport::Https, QObject* parent = nullptr);
    ~LocalHttpsServer() override;

    // Starts listening on 127.0.0.1 at a free port; false on failure.
    bool start();
    // Stops listening and drops every open connection.
    void stop();
    bool isListening() const;
    quint16 port() const;
    Transport transport() const;
    // "https://127.0.0.1:<port><path>" ("http://" for PlainHttp); `path` may carry a query.
    QUrl url(const QString& path = QStringLiteral("/")) const;

    void on(const QByteArray& method, const QString& path, Handler handler);
    void onDeferred(const QByteArray& method, const QString& path, DeferredHandler handler);
    // Reads the request and never answers (for client-side timeouts).
    void onSilent(const QByteArray& method, const QString& path);

    // Every request received, in order, whether a route matched or not.
    QList<Request> requests() const;
    qsizetype requestCount() const;
    void clearRequests();
    // Spins the event loop until at least `count` requests arrived; false on timeout.
    bool waitForRequests(qsizetype count, int timeoutMs = 5000) const;
    // Connections accepted since construction (handshakes that failed included).
    int connectionCount() const;
    int openConnectionCount() const;

    // The default TLS configuration with the test certificate authority added as a trusted
    // CA. Adding it switches off the default's on-demand system roots, so a client with
    // this configuration trusts the test authority only.
    static QSslConfiguration clientConfiguration();
    static QSslCertificate caCertificate();
    static QSslCertificate untrustedCertificate();

Q_SIGNALS:
    void requestReceived(int index);
    void connectionClosed();

private:
    struct Route
    {
        QByteArray method;
        QString path;
        DeferredHandler handler;
    };

    void accept(qintptr descriptor);
    void dispatch(LocalHttpConnection* connection, quint64 serial, const Request& request);
    const Route* findRoute(const QByteArray& method, const QString& path) const;

    Transport m_transport;
    LocalHttpListener* m_listener;
    QList<Route> m_routes;
    QList<Request> m_requests;
    QSslConfiguration m_serverConfiguration;
    QList<LocalHttpConnection*> m_connections;
    int m_connectionCount = 0;
};

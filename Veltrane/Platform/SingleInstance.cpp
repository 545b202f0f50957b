#include "Platform/SingleInstance.h"

#include "Platform/BundleInfo.h"
#include "Platform/FileLock.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>

#include <cerrno>
#include <cstring>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace SingleInstance {

namespace {

constexpr int connectTimeoutMs = 1000;
constexpr int writeTimeoutMs = 1000;
// A connection that has not sent its line by then is dropped.
constexpr int requestTimeoutMs = 5000;
// Connections waiting for their line at one time; more are refused.
constexpr qsizetype maxOpenConnections = 16;
// The longest link an open request carries; a longer line is no request.
constexpr qsizetype maxOpenURLBytes = 4096;

QString fallbackIdentifier()
{
    return QStringLiteral("Brenhold.Veltrane");
}

QString describe(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Ours, a folder, and out of reach of the group and others. `followLink` is false for a
// folder we name ourselves in a shared place, where a link may have been planted.
bool isPrivateFolder(const QString& path, bool followLink, QString* why)
{
    struct stat info = {};
    const QByteArray native = QFile::encodeName(path);
    if ((followLink ? ::stat(native.constData(), &info) : ::lstat(native.constData(), &info)) != 0) {
        *why = describe(errno);
        return false;
    }
    if (!S_ISDIR(info.st_mode))
        *why = QStringLiteral("not a folder");
    else if (info.st_uid != ::geteuid())
        *why = QStringLiteral("owned by another user");
    else if ((info.st_mode & 077) != 0)
        *why = QStringLiteral("open to the group or others (mode %1)").arg(info.st_mode & 0777, 0, 8);
    else
        return true;
    return false;
}

struct PeerCredentials
{
    uid_t uid = 0;
    pid_t pid = 0;
};

// Who is at the other end of a connected local socket: for a listener, the process that
// connected; for a client, the process that listens.
std::optional<PeerCredentials> peerCredentials(qintptr descriptor)
{
    if (descriptor < 0)
        return std::nullopt;
    ucred credentials = {};
    socklen_t length = sizeof credentials;
    if (::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0
        || length != sizeof credentials)
        return std::nullopt;
    return PeerCredentials{credentials.uid, credentials.pid};
}

// Connects to the listener at `path` and checks that it runs as this user. The socket is
// connected on success and left unconnected otherwise.
std::optional<PeerCredentials> connectToListener(QLocalSocket& socket, const QString& path)
{
    socket.connectToServer(path);
    if (!socket.waitForConnected(connectTimeoutMs))
        return std::nullopt;
    const std::optional<PeerCredentials> peer = peerCredentials(socket.socketDescriptor());
    if (!peer || peer->uid != ::geteuid()) {
        qWarning().noquote() << "Single instance: ignoring a listener of another user at" << path;
        socket.abort();
        return std::nullopt;
    }
    return peer;
}

QString socketFileName(const QString& requestName)
{
    QString name = requestName.isEmpty() ? fallbackIdentifier() : requestName;
    for (QChar& character : name)
        if (!(character.isLetterOrNumber() && character.unicode() < 0x80) && character != u'.' && character != u'-'
            && character != u'_')
            character = u'_';
    return name + QStringLiteral(".socket");
}

} // namespace

QString scheduledRunRequestName()
{
    const QString identifier = BundleInfo::main().identifier().trimmed();
    return (identifier.isEmpty() ? fallbackIdentifier() : identifier) + QStringLiteral(".scheduledRunRequest");
}

std::optional<QString> runtimeFolder()
{
    QString why;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime)) {
        if (isPrivateFolder(runtime, true, &why))
            return QDir::cleanPath(runtime);
        qWarning().noquote() << "Single instance: refusing the runtime folder" << runtime << "-" << why;
        return std::nullopt;
    }
    const QString folder = QDir(QDir::tempPath()).filePath(QStringLiteral("veltrane-%1").arg(::geteuid()));
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST) {
        qWarning().noquote() << "Single instance: cannot make" << folder << "-" << describe(errno);
        return std::nullopt;
    }
    if (isPrivateFolder(folder, false, &why))
        return folder;
    qWarning().noquote() << "Single instance: refusing the folder" << folder << "-" << why;
    return std::nullopt;
}

std::optional<QString> socketPath(const QString& requestName)
{
    const std::optional<QString> folder = runtimeFolder();
    if (!folder)
        return std::nullopt;
    const QString path = QDir(*folder).filePath(socketFileName(requestName));
    if (QFile::encodeName(path).size() >= qsizetype(sizeof(sockaddr_un::sun_path))) {
        qWarning().noquote() << "Single instance: the socket path is too long -" << path;
        return std::nullopt;
    }
    return path;
}

bool isAnotherInstanceRunning()
{
    const std::optional<QString> path = socketPath();
    if (!path)
        return false;
    QLocalSocket socket;
    const std::optional<PeerCredentials> listener = connectToListener(socket, *path);
    // A probe sends nothing, which the listener does not take for a request.
    socket.abort();
    return listener && listener->pid != ::getpid();
}

namespace {

// Sends one line to the listening copy of this user; true once it is handed to its socket.
bool postLine(const QByteArray& line)
{
    const std::optional<QString> path = socketPath(scheduledRunRequestName());
    if (!path)
        return false;
    QLocalSocket socket;
    if (!connectToListener(socket, *path))
        return false;
    socket.write(line + '\n');
    while (socket.bytesToWrite() > 0)
        if (!socket.waitForBytesWritten(writeTimeoutMs)) {
            qWarning().noquote() << "Single instance: cannot send the request -" << socket.errorString();
            socket.abort();
            return false;
        }
    socket.disconnectFromServer();
    return true;
}

QByteArray openRequestLine(const QString& requestName, const std::optional<QUrl>& url)
{
    QByteArray line = (requestName + QStringLiteral(".open")).toUtf8();
    if (url)
        line += ' ' + url->toEncoded(QUrl::FullyEncoded);
    return line;
}

} // namespace

bool postScheduledRunRequest()
{
    return postLine(scheduledRunRequestName().toUtf8());
}

bool postOpenRequest(const std::optional<QUrl>& url)
{
    if (url && (!url->isValid() || url->toEncoded(QUrl::FullyEncoded).size() > maxOpenURLBytes))
        return false;
    return postLine(openRequestLine(scheduledRunRequestName(), url));
}

struct ObserverState
{
    QString requestName;
    std::function<void()> handler;
    std::function<void(std::optional<QUrl>)> openHandler;
};

Observer::Observer() : m_state(std::make_shared<ObserverState>()) {}

// Open connections are children of the server; they are cut off from the handler before
// the server goes, and closing the server removes its socket file.
Observer::~Observer()
{
    if (m_server)
        for (QLocalSocket* connection : m_server->findChildren<QLocalSocket*>())
            QObject::disconnect(connection, nullptr, nullptr, nullptr);
}

bool Observer::isListening() const
{
    return m_server && m_server->isListening();
}

void Observer::setHandler(std::function<void()> handler)
{
    m_state->handler = std::move(handler);
}

void Observer::setOpenHandler(std::function<void(std::optional<QUrl>)> handler)
{
    m_state->openHandler = std::move(handler);
}

namespace {

// What a whole line asks for: the scheduled run (exactly the request's name), the window
// with an optional link ("<name>.open" and " <encoded link>"), or nothing.
struct ReceivedRequest
{
    bool scheduledRun = false;
    bool open = false;
    std::optional<QUrl> url;
};

ReceivedRequest judgeLine(const QByteArray& received, const QString& requestName)
{
    ReceivedRequest request;
    if (!received.endsWith('\n'))
        return request;
    const QByteArray line = received.chopped(1);
    if (line == requestName.toUtf8()) {
        request.scheduledRun = true;
        return request;
    }
    const QByteArray openLine = openRequestLine(requestName, std::nullopt);
    if (line == openLine) {
        request.open = true;
        return request;
    }
    if (!line.startsWith(openLine + ' '))
        return request;
    const QByteArray encoded = line.mid(openLine.size() + 1);
    const QUrl url = QUrl::fromEncoded(encoded, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return request;
    request.open = true;
    request.url = url;
    return request;
}

// Takes what one connection of this user sends until it closes; one whole line that makes
// a request calls its handler, from the event loop (so the handler may drop the observer).
// More than the longest request, or a connection held open too long, is no request.
void serveConnection(QLocalServer* server, QLocalSocket* connection, const std::shared_ptr<ObserverState>& state)
{
    const qsizetype limit = openRequestLine(state->requestName, std::nullopt).size() + 1 + maxOpenURLBytes + 1;
    auto received = std::make_shared<QByteArray>();
    auto finish = [connection] {
        connection->setProperty("judged", true);
        connection->abort();
        connection->deleteLater();
    };
    auto receive = [connection, limit, received, finish] {
        if (connection->property("judged").toBool())
            return false;
        received->append(connection->read(limit + 1 - received->size()));
        if (received->size() <= limit)
            return true;
        finish();
        return false;
    };
    QObject::connect(connection, &QLocalSocket::readyRead, connection, receive);
    QObject::connect(connection, &QLocalSocket::disconnected, connection,
                     [server = QPointer(server), state, received, receive, finish] {
                         if (!receive())
                             return;
                         const ReceivedRequest request = judgeLine(*received, state->requestName);
                         finish();
                         if (!server || (!request.scheduledRun && !request.open))
                             return;
                         QMetaObject::invokeMethod(
                             server,
                             [state, request] {
                                 // Copies: a handler may replace itself.
                                 if (request.scheduledRun) {
                                     if (const std::function<void()> handler = state->handler)
                                         handler();
                                 } else if (const auto handler = state->openHandler) {
                                     handler(request.url);
                                 }
                             },
                             Qt::QueuedConnection);
                     });
    QTimer::singleShot(requestTimeoutMs, connection, [finish] { finish(); });
    if (connection->bytesAvailable() > 0)
        receive();
}

void acceptConnections(QLocalServer* server, const std::shared_ptr<ObserverState>& state)
{
    QObject::connect(server, &QLocalServer::newConnection, server, [server, state] {
        while (QLocalSocket* connection = server->nextPendingConnection()) {
            const std::optional<PeerCredentials> peer = peerCredentials(connection->socketDescriptor());
            const bool tooMany = server->findChildren<QLocalSocket*>().size() > maxOpenConnections;
            if (!peer || peer->uid != ::geteuid() || tooMany) {
                if (!tooMany)
                    qWarning() << "Single instance: ignoring a connection from another user";
                connection->abort();
                connection->deleteLater();
                continue;
            }
            serveConnection(server, connection, state);
        }
    });
}

} // namespace

std::unique_ptr<Observer> observeScheduledRunRequests(std::function<void()> handler)
{
    std::unique_ptr<Observer> observer(new Observer);
    observer->m_state->requestName = scheduledRunRequestName();
    observer->m_state->handler = std::move(handler);
    const std::optional<QString> path = socketPath(observer->m_state->requestName);
    if (!path)
        return observer;

    // Two copies starting together must not both find a stale file and remove each
    // other's fresh socket: the claim runs under a lock.
    const FileLock claim(*path + QStringLiteral(".lock"));
    if (!claim.isHeld())
        qWarning().noquote() << "Single instance: claiming the socket without the lock -" << claim.error();
    auto server = std::make_unique<QLocalServer>();
    server->setMaxPendingConnections(maxOpenConnections);
    if (!server->listen(*path)) {
        if (server->serverError() != QAbstractSocket::AddressInUseError) {
            qWarning().noquote() << "Single instance: cannot listen at" << *path << "-" << server->errorString();
            return observer;
        }
        QLocalSocket probe;
        if (connectToListener(probe, *path)) {
            probe.abort();
            qInfo().noquote() << "Single instance: another copy already listens at" << *path;
            return observer;
        }
        // Nobody answers: the file is what a copy that ended without closing left behind.
        QLocalServer::removeServer(*path);
        if (!server->listen(*path)) {
            qWarning().noquote() << "Single instance: cannot listen at" << *path << "-" << server->errorString();
            return observer;
        }
    }
    acceptConnections(server.get(), observer->m_state);
    observer->m_server = std::move(server);
    return observer;
}

} // namespace SingleInstance

/*
 * Checks how copies of the program find and address each other through a local socket in the
 * user's runtime folder. An observer listens there and calls its handler from the event loop; a
 * post connects and writes one line; a probe asks whether another process is listening. Each test
 * gets a new temporary home and a counter at zero, which the handler from observe() raises. Forked
 * children and raw sockets play other copies, crashed copies and other users. Where input must be
 * ignored, a real request is sent after it and waited for, so no test has to guess a delay.
 */
#include "Platform/SingleInstance.h"
#include "Support/Fixtures/ScopedEnvironmentVariable.h"
#include "Support/Fixtures/TemporaryHome.h"
#include "Support/TestProgram/TestMain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <functional>
#include <memory>

#include <csignal>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Written out here rather than taken from SingleInstance, so that a change of the name on the wire
// is noticed.
const QString requestName = QStringLiteral("Brenhold.Veltrane.scheduledRunRequest");
constexpr uid_t nobody = 65534;

sockaddr_un addressOf(const QString& path)
{
    // Only the path's own bytes are copied, so the zeros supply its ending null byte. The encoded
    // path has to be shorter than sun_path.
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(path);
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
    return address;
}

// Another process: runs `body` (plain system calls only) in a forked child, which then
// reports readiness through a pipe and waits to be killed.
class ChildProcess
{
public:
    // Returns only when the child has reported or died, so whatever `body` sets up is in place by
    // then. The child has just the forking thread and copies of locks other threads may have held,
    // which is why `body` must keep to system calls.
    explicit ChildProcess(const std::function<bool()>& body)
    {
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(ready[0]);
            const char answer = body() ? 'y' : 'n';
            (void)!::write(ready[1], &answer, 1);
            // The child must never leave the constructor, or a second copy of the test program
            // would run on from here. pause returns after a handled signal, hence the loop.
            for (;;)
                ::pause();
        }
        ::close(ready[1]);
        // The parent's writing end is closed by now, so a child that dies without answering makes
        // read return 0 instead of blocking for good. That, a failed fork and an 'n' all leave the
        // object not ready.
        char answer = 'n';
        m_ready = m_pid > 0 && ::read(ready[0], &answer, 1) == 1 && answer == 'y';
        ::close(ready[0]);
    }
    ~ChildProcess() { kill(); }
    // A copy would kill and wait for the same process a second time.
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool isReady() const { return m_ready; }
    // Ends the child without any clean-up, as a crash would.
    void kill()
    {
        // Makes a second call, such as the destructor's, do nothing. It also matters because kill
        // with -1 would signal every process this user may reach.
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        // The child has been waited for, so its sockets are closed and its number may be used
        // again by another process.
        m_pid = -1;
    }

private:
    // -1 while there is no child: before the fork, after a failed pipe or fork, and after kill().
    pid_t m_pid = -1;
    bool m_ready = false;
};

// A child that listens at `path`, as `uid` once the socket is bound.
std::unique_ptr<ChildProcess> listeningChild(const QString& path, uid_t uid = ::geteuid())
{
    // Worked out before the fork, since it allocates memory, and captured by value.
    const sockaddr_un address = addressOf(path);
    return std::make_unique<ChildProcess>([address, uid] {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        // The socket is bound before the user changes, because another user could not create a
        // file in the private folder.
        if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            return false;
        // The group goes first: once the user id is given up, there is no right left to change the
        // group.
        if (uid != ::geteuid() && (::setresgid(uid, uid, uid) != 0 || ::setresuid(uid, uid, uid) != 0))
            return false;
        // Linux reports a listener's credentials as they were at listen(), so this must follow the
        // change of user for the socket to count as that user's.
        return ::listen(fd, 4) == 0;
    });
}

// Leaves a socket file that nobody listens on, as a copy that crashed does.
bool leaveStaleSocketFile(const QString& path)
{
    const sockaddr_un address = addressOf(path);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    // Closing a bound local socket does not remove its file, which is just what this helper is
    // after.
    const bool bound =
        fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 && ::listen(fd, 1) == 0;
    ::close(fd);
    return bound;
}

} // namespace

class SingleInstanceTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TemporaryHome> m_home;
    // How often the handler made by observe() has run in the current test.
    int m_requests = 0;

    // The observer listens for as long as the caller keeps the returned pointer.
    std::unique_ptr<SingleInstance::Observer> observe()
    {
        return SingleInstance::observeScheduledRunRequests([this] { ++m_requests; });
    }

    // Empty when no acceptable runtime folder is found.
    QString socketPath() const { return SingleInstance::socketPath().value_or(QString()); }

private Q_SLOTS:
    void init()
    {
        m_home = std::make_unique<TemporaryHome>();
        QVERIFY(m_home->isValid());
        m_requests = 0;
    }

    void cleanup() { m_home.reset(); }

    void theRequestIsNamedForTheBundleAndItsSocketLivesInTheRuntimeFolder()
    {
        QCOMPARE(SingleInstance::scheduledRunRequestName(), requestName);
        QCOMPARE(SingleInstance::runtimeFolder(), std::optional(m_home->runtimeDirectory()));
        QCOMPARE(socketPath(), m_home->runtimeDirectory() + "/" + requestName + ".socket");
        // Another name, another socket; characters a file name must not hold are replaced.
        QCOMPARE(QFileInfo(SingleInstance::socketPath(QStringLiteral("a/../b c")).value_or(QString())).fileName(),
                 QStringLiteral("a_.._b_c.socket"));
    }

    void aPostedRequestReachesTheObserverFromTheEventLoop()
    {
        const auto observer = observe();
        QVERIFY(observer->isListening());
        QVERIFY(QFileInfo(socketPath()).exists());

        QVERIFY(SingleInstance::postScheduledRunRequest());
        QCOMPARE(m_requests, 0); // never inside the post
        QTRY_COMPARE(m_requests, 1);
    }

    void twoRequestsCallTheHandlerTwice()
    {
        const auto observer = observe();
        QVERIFY(SingleInstance::postScheduledRunRequest());
        // Both posts are made before the event loop turns, so two waiting connections must not be
        // merged into one call.
        QVERIFY(SingleInstance::postScheduledRunRequest());
        QTRY_COMPARE(m_requests, 2);
    }

    void theRequestIsTheNameOnOneLine()
    {
        // The test itself listens here, to see the bytes as they are sent.
        QLocalServer server;
        QVERIFY(server.listen(socketPath()));
        QVERIFY(SingleInstance::postScheduledRunRequest());
        QTRY_VERIFY(server.hasPendingConnections());
        QLocalSocket* connection = server.nextPendingConnection();
        // Waits for the name and its line end, or for the poster to hang up, so that a request
        // that is too short fails in the comparison below and not by running out of time.
        QTRY_VERIFY(connection->bytesAvailable() >= requestName.size() + 1
                    || connection->state() == QLocalSocket::UnconnectedState);
        QCOMPARE(connection->readAll(), requestName.toUtf8() + '\n');
    }

    void whatIsNotTheRequestCallsNothing_data()
    {
        QTest::addColumn<QByteArray>("sent");
        // A connection that closes without a word must not count as a request.
        QTest::newRow("nothing (a probe)") << QByteArray();
        QTest::newRow("the name without its line end") << requestName.toUtf8();
        QTest::newRow("another name") << QByteArray("Brenhold.Veltrane.somethingElse\n");
        // A correct first line is not enough: the request must be all that was sent.
        QTest::newRow("the name with more") << requestName.toUtf8() + "\nagain\n";
        QTest::newRow("a longer line") << requestName.toUtf8() + "!\n";
    }

    void whatIsNotTheRequestCallsNothing()
    {
        QFETCH(QByteArray, sent);
        const auto observer = observe();
        QLocalSocket socket;
        socket.connectToServer(socketPath());
        QVERIFY(socket.waitForConnected());
        socket.write(sent);
        // With nothing to send, waitForBytesWritten would report failure, so the empty row is let
        // through first.
        QVERIFY(socket.bytesToWrite() == 0 || socket.waitForBytesWritten());
        socket.disconnectFromServer();
        // Connections are served in order: once the real request has arrived, the one
        // before it has been judged.
        QVERIFY(SingleInstance::postScheduledRunRequest());
        QTRY_COMPARE(m_requests, 1);
        // One more request shows that the observer goes on serving after the bad connection.
        QVERIFY(SingleInstance::postScheduledRunRequest());
        QTRY_COMPARE(m_requests, 2);
    }

    // A later launch's open request: the window alone, or with its link; what is not one
    // calls neither handler.
    void anOpenRequestCarriesItsLink_data()
    {
        QTest::addColumn<QByteArray>("sent");
        // The link the handler is given, "-" for a call without one, or empty when it must not be
        // called.
        QTest::addColumn<QString>("opened");
        const QByteArray open = requestName.toUtf8() + ".open";
        // The encoded comma has to arrive still encoded.
        QTest::newRow("with a link") << open + " veltrane://firmware?model=iPhone15%2C2\n"
                                     << "veltrane://firmware?model=iPhone15%2C2";
        QTest::newRow("the window only") << open + "\n" << "-";
        QTest::newRow("no scheme") << open + " firmware\n" << "";
        QTest::newRow("two spaces") << open + "  veltrane://x\n" << "";
        QTest::newRow("without its line end") << open + " veltrane://x" << "";
        // Over 5000 bytes, more than the observer takes for one request.
        QTest::newRow("too long") << open + " veltrane://x?q=" + QByteArray(5000, 'a') + "\n" << "";
    }

    void anOpenRequestCarriesItsLink()
    {
        QFETCH(QByteArray, sent);
        QFETCH(QString, opened);
        const auto observer = observe();
        QStringList links;
        observer->setOpenHandler(
            [&](std::optional<QUrl> url) { links << (url ? url->toString() : QStringLiteral("-")); });
        QLocalSocket socket;
        socket.connectToServer(socketPath());
        QVERIFY(socket.waitForConnected());
        socket.write(sent);
        // The long row may need more than one write.
        while (socket.bytesToWrite() > 0)
            QVERIFY(socket.waitForBytesWritten());
        socket.disconnectFromServer();
        QVERIFY(SingleInstance::postScheduledRunRequest());
        // Exactly one: an open request, good or bad, does not count as a scheduled run.
        QTRY_COMPARE(m_requests, 1);
        QCOMPARE(links, opened.isEmpty() ? QStringList{} : QStringList{opened});

        // The poster's own form reads back as the same link.
        QVERIFY(SingleInstance::postOpenRequest(QUrl("veltrane://firmware?model=Mac14,7&from=tidewell")));
        // One more than before: 0 + 1 for the refused rows, 1 + 1 for the others.
        QTRY_COMPARE(links.size(), opened.isEmpty() ? 1 : 2);
        // Compared as URLs, so a different but equal spelling does not matter.
        QCOMPARE(QUrl(links.last()), QUrl("veltrane://firmware?model=Mac14,7&from=tidewell"));
        QCOMPARE(m_requests, 1);
    }

    void aRequestWithNobodyListeningIsLost()
    {
        QVERIFY(!SingleInstance::isAnotherInstanceRunning());
        // The post reports the loss to its caller.
        QVERIFY(!SingleInstance::postScheduledRunRequest());
        const auto observer = observe();
        QVERIFY(observer->isListening());
        QVERIFY(SingleInstance::postScheduledRunRequest());
        QTRY_COMPARE(m_requests, 1);
        QVERIFY(SingleInstance::postScheduledRunRequest());
        QTRY_COMPARE(m_requests, 2); // nothing queued from before the listener
    }

    void aListenerOfThisProcessIsNoOtherInstance()
    {
        const auto observer = observe();
        // A listener does answer at the socket, but it belongs to this very process.
        QVERIFY(!SingleInstance::isAnotherInstanceRunning());
        // The probe is no request.
        QVERIFY(SingleInstance::postScheduledRunRequest());
        QTRY_COMPARE(m_requests, 1);
    }

    void anotherProcessListeningIsAnotherInstance()
    {
        // It takes a real second process, as a listener in this one would not count.
        const auto other = listeningChild(socketPath());
        QVERIFY(other->isReady());
        QVERIFY(SingleInstance::isAnotherInstanceRunning());
        // Its socket is left alone: this process does not listen.
        const auto observer = observe();
        // observe() still returns an object when it cannot listen, so callers have to ask
        // isListening().
        QVERIFY(!observer->isListening());
        QVERIFY(SingleInstance::isAnotherInstanceRunning());
    }

    void aSocketLeftByACrashedCopyBlocksNothing_data()
    {
        QTest::addColumn<bool>("killedListener");
        // Either way the file stays behind: here the socket is closed within this process, in the
        // next row its whole process is killed.
        QTest::newRow("closed without removing") << false;
        QTest::newRow("listener killed") << true;
    }

    void aSocketLeftByACrashedCopyBlocksNothing()
    {
        QFETCH(bool, killedListener);
        if (killedListener) {
            const auto crashed = listeningChild(socketPath());
            QVERIFY(crashed->isReady());
            crashed->kill();
        } else {
            QVERIFY(leaveStaleSocketFile(socketPath()));
        }
        // The file is there but nobody answers, so its existence alone must not be taken for a
        // running copy.
        QVERIFY(QFileInfo::exists(socketPath()));
        QVERIFY(!SingleInstance::isAnotherInstanceRunning());
        QVERIFY(!SingleInstance::postScheduledRunRequest());

        auto observer = observe();
        // The observer has put its own socket in place of the dead one.
        QVERIFY(observer->isListening());
        QVERIFY(SingleInstance::postScheduledRunRequest());
        QTRY_COMPARE(m_requests, 1);

        // Gone with its token, and the next one listens again.
        observer.reset();
        QVERIFY(!QFileInfo::exists(socketPath()));
        QVERIFY(!SingleInstance::postScheduledRunRequest());
        // This observer is a temporary and ends with the statement.
        QVERIFY(observe()->isListening());
    }

    void theHandlerMayEndTheObserverAndReplaceItself()
    {
        // Declared ahead of the assignment because the handlers capture it by reference and use it
        // later.
        std::unique_ptr<SingleInstance::Observer> observer;
        QStringList calls;
        observer = SingleInstance::observeScheduledRunRequests([&] {
            calls << QStringLiteral("first");
            // Replaces the handler while it is running, so the running one must stay alive until
            // it returns.
            observer->setHandler([&] {
                calls << QStringLiteral("second");
                // Deletes the observer from inside its own call; the code that called the handler
                // must not touch it afterwards.
                observer.reset();
            });
        });
        QVERIFY(SingleInstance::postScheduledRunRequest());
        QTRY_COMPARE(calls.size(), 1);
        QVERIFY(SingleInstance::postScheduledRunRequest());
        QTRY_VERIFY(!observer);
        QCOMPARE(calls, QStringList({QStringLiteral("first"), QStringLiteral("second")}));
        // With the observer gone, nobody listens.
        QVERIFY(!SingleInstance::postScheduledRunRequest());
    }

    void anUnsafeRuntimeFolderIsRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("mode");
        QTest::newRow("readable by all") << QStringLiteral("folder") << 0755;
        QTest::newRow("shared with the group") << QStringLiteral("folder") << 0770;
        // A single bit for others, the mere right to pass through, is already too much.
        QTest::newRow("searchable by others") << QStringLiteral("folder") << 0701;
        // The mode is private, so only the kind of entry can be the reason for refusing it.
        QTest::newRow("a file") << QStringLiteral("file") << 0600;
        QTest::newRow("missing") << QStringLiteral("missing") << 0;
    }

    void anUnsafeRuntimeFolderIsRefused()
    {
        QFETCH(QString, kind);
        QFETCH(int, mode);
        const QString runtime = m_home->filePath(QStringLiteral("runtime"));
        // The mode is set by chmod, because the umask could take bits away from the one given to
        // mkdir.
        if (kind == QLatin1String("folder"))
            QVERIFY(QDir().mkdir(runtime) && ::chmod(QFile::encodeName(runtime).constData(), mode_t(mode)) == 0);
        else if (kind == QLatin1String("file"))
            QVERIFY(m_home->write(QStringLiteral("runtime"), "x"));
        const ScopedEnvironmentVariable variable("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        // Each of the four calls below finds the folder unsafe.
        for (int call = 0; call < 4; ++call)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("refusing the runtime folder")));

        // Each ignoreMessage swallows one warning, and one left over fails the test. Exactly four
        // must come: from this call, the observer, the post and the probe.
        QCOMPARE(SingleInstance::runtimeFolder(), std::nullopt);
        const auto observer = observe();
        QVERIFY(!observer->isListening());
        QVERIFY(!SingleInstance::postScheduledRunRequest());
        QVERIFY(!SingleInstance::isAnotherInstanceRunning());
        // Nothing was created in the refused folder. The System flag is needed for the list to
        // include sockets.
        QVERIFY(QDir(runtime).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System).isEmpty());
    }

    void withoutARuntimeFolderAPrivateFolderIsMadeInTheTemporaryFolder()
    {
        QTemporaryDir temporary;
        const ScopedEnvironmentVariable runtime("XDG_RUNTIME_DIR", QByteArray());
        const ScopedEnvironmentVariable tmp("TMPDIR", QFile::encodeName(temporary.path()));
        // The user's number in the name keeps users who share a temporary folder apart.
        const QString expected = temporary.filePath(QStringLiteral("veltrane-%1").arg(::geteuid()));

        QCOMPARE(SingleInstance::runtimeFolder(), std::optional(expected));
        // Qt writes permissions as hexadecimal digits, not octal ones: 0x0070 is the group and
        // 0x0007 everybody else, so neither may have a right.
        QCOMPARE(QFileInfo(expected).permissions() & 0x0077, QFile::Permissions());
        QCOMPARE(socketPath(), expected + "/" + requestName + ".socket");
        const auto observer = observe();
        QVERIFY(SingleInstance::postScheduledRunRequest());
        QTRY_COMPARE(m_requests, 1);
    }

    void anUnsafeFolderInTheTemporaryFolderIsRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("open to others") << QStringLiteral("open");
        // The target would pass by itself; it is refused for being reached through a link.
        QTest::newRow("a link to a private folder") << QStringLiteral("link");
        QTest::newRow("a file") << QStringLiteral("file");
    }

    void anUnsafeFolderInTheTemporaryFolderIsRefused()
    {
        QFETCH(QString, kind);
        QTemporaryDir temporary;
        const ScopedEnvironmentVariable runtime("XDG_RUNTIME_DIR", QByteArray());
        const ScopedEnvironmentVariable tmp("TMPDIR", QFile::encodeName(temporary.path()));
        const QString folder = temporary.filePath(QStringLiteral("veltrane-%1").arg(::geteuid()));
        const QByteArray native = QFile::encodeName(folder);
        if (kind == QLatin1String("open"))
            QVERIFY(::mkdir(native.constData(), 0700) == 0 && ::chmod(native.constData(), 0755) == 0);
        else if (kind == QLatin1String("link"))
            QVERIFY(::symlink(QFile::encodeName(m_home->runtimeDirectory()).constData(), native.constData()) == 0);
        else
            QVERIFY(QFile(folder).open(QIODevice::WriteOnly));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("refusing the folder")));
        // A refused folder gives no folder at all, not one under another name.
        QCOMPARE(SingleInstance::runtimeFolder(), std::nullopt);
    }

    void anotherUsersPeerIsIgnored()
    {
        // Only root may take on another user's id.
        if (::geteuid() != 0)
            QSKIP("needs root to act as another user");
        const auto observer = observe();
        const QString path = socketPath();
        // Let the other user reach the socket (the folder check has already passed).
        QVERIFY(::chmod(QFile::encodeName(m_home->path()).constData(), 0755) == 0);
        // 0711 lets others pass through the folder without listing it.
        QVERIFY(::chmod(QFile::encodeName(m_home->runtimeDirectory()).constData(), 0711) == 0);
        // Connecting to a local socket takes write permission on its file.
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0777) == 0);

        // Both are prepared before the fork and captured by value, so the child needs only system
        // calls.
        const sockaddr_un address = addressOf(path);
        const QByteArray line = requestName.toUtf8() + '\n';
        QTest::ignoreMessage(QtWarningMsg, "Single instance: ignoring a connection from another user");
        ChildProcess stranger([address, line] {
            if (::setresgid(nobody, nobody, nobody) != 0 || ::setresuid(nobody, nobody, nobody) != 0)
                return false;
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            // The kernel completes the connection and takes the bytes before the observer accepts
            // it. So the child can report ready although this process is blocked in the
            // constructor and its event loop stands still.
            return fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0
                && ::write(fd, line.constData(), size_t(line.size())) == line.size();
        });
        QVERIFY(stranger.isReady());
        // The folder must be private again, or the posts below would refuse it.
        QVERIFY(::chmod(QFile::encodeName(m_home->runtimeDirectory()).constData(), 0700) == 0);

        QVERIFY(SingleInstance::postScheduledRunRequest());
        QTRY_COMPARE(m_requests, 1); // only this user's request
        QVERIFY(SingleInstance::postScheduledRunRequest());
        QTRY_COMPARE(m_requests, 2);
    }

    void anotherUsersListenerIsNotTalkedTo()
    {
        if (::geteuid() != 0)
            QSKIP("needs root to act as another user");
        // Bound as root but listening as the other user, so the path is the expected one and only
        // the listener's owner is wrong.
        const auto stranger = listeningChild(socketPath(), nobody);
        QVERIFY(stranger->isReady());
        const QString warning =
            QStringLiteral("Single instance: ignoring a listener of another user at ") + socketPath();
        // Armed once before each of the two calls, as each one warns for itself.
        QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));
        QVERIFY(!SingleInstance::isAnotherInstanceRunning());
        QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));
        // The post fails instead of handing the request to a stranger.
        QVERIFY(!SingleInstance::postScheduledRunRequest());
    }
};

VELTRANE_GUILESS_TEST_MAIN(SingleInstanceTest)
#include "tst_singleinstance.moc"

/*
 * Runs the firmware staging step and the HTTP response check against real temporary folders, a
 * local server and file operations that can be scripted to fail. Before a row runs, init makes an
 * empty library folder and a fresh download of three full chunks plus 100 bytes. The staging tests
 * pass that download to stageAndCommit, then compare three things: the outcome turned into text,
 * what is left on disk, and the problem reports filed. A folder watcher covers what the end state
 * can't show, such as a file that appeared and vanished again. Failures and interference are
 * injected through ScriptedFileOperations, whose hooks run in the middle of the copy or the
 * hashing.
 */
#include "Downloads/FirmwareFilePolicy.h"
#include "Downloads/FirmwareFileVerification.h"
#include "Downloads/FirmwareIntegrityExpectation.h"
#include "Downloads/FirmwareStaging.h"
#include "Downloads/HTTPResponseHead.h"
#include "Downloads/ScriptedFileOperations.h"
#include "Model/IPSWError.h"
#include "Support/Fixtures/IPSWFixture.h"
#include "Support/Fixtures/LocalHttpsServer.h"
#include "Support/Fixtures/RecordingProblemReporting.h"
#include "Support/TestProgram/TestMain.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

using OptionalText = std::optional<QString>;
using OptionalSize = std::optional<qint64>;
Q_DECLARE_METATYPE(OptionalText)
Q_DECLARE_METATYPE(OptionalSize)

namespace {

// Sizes in the tests are built from this, so the number of pieces follows from it: 3 * chunk + 100
// bytes take four steps, three full ones and a tail of 100 bytes.
constexpr qint64 chunk = FirmwareFileVerification::chunkSize;
const QString finalName = QStringLiteral("iPhone15,2_17.1_21B80_Restore.ipsw");

// The same conversion serves the expected and the actual side, so two errors compare equal when
// their what() texts do.
QString textOf(const IPSWError& error)
{
    return QString::fromUtf8(error.what());
}

// How an operation ended, as comparable text: the IPSWError's key and arguments, the errno
// of a POSIX error, or "none".
template<typename Operation>
QString outcomeOf(Operation operation)
{
    // The handlers go from specific to general. std::system_error derives from std::exception, so
    // with the last two swapped a POSIX error would come out as "other: ..." and lose its number.
    // With EIO, which is 5 on Linux, the result is "posix 5".
    try {
        operation();
    } catch (const IPSWError& e) {
        return textOf(e);
    } catch (const std::system_error& e) {
        return QStringLiteral("posix %1").arg(e.code().value());
    } catch (const std::exception& e) {
        return QStringLiteral("other: %1").arg(QString::fromUtf8(e.what()));
    }
    // Reached when nothing was thrown. Tables use this word as the expected text of a row that
    // must succeed.
    return QStringLiteral("none");
}

// Replaces the whole content of an existing file. The QFile closes on return, which flushes its
// buffer, so the bytes can be read back as soon as this returns true.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// An unreadable or missing file gives the same empty array as an empty one. Comparisons against it
// therefore use non-empty content, so that a vanished file can't pass for an intact one.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Returns bare names, not paths. The names start with a dot, so without QDir::Hidden the list
// would be empty and the checks for leftovers would pass whatever was there; QDir::System adds
// entries such as fifos and broken links.
QStringList stagingLeftovers(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral(".veltrane-*")}, QDir::AllEntries | QDir::Hidden | QDir::System);
}

// What a watcher of one folder sees: every entry event with its name, in order (inotify,
// read without blocking whenever asked).
class FolderWatch
{
public:
    // Recording starts here, so a test prepares its files first and constructs the watcher just
    // before the call under test. The descriptor is non-blocking because events() drains it until
    // nothing is left.
    explicit FolderWatch(const QString& folder) : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        // m_valid stays false if either the descriptor or the watch could not be made. Reads and
        // opens are left out of the mask, so a test can look at a watched file without adding
        // events of its own.
        if (m_fd >= 0)
            m_valid = ::inotify_add_watch(m_fd, QFile::encodeName(folder).constData(),
                                          IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM
                                              | IN_DELETE | IN_ATTRIB)
                >= 0;
    }
    // Closing the inotify descriptor also removes its watch.
    ~FolderWatch()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    // To be checked before relying on an empty event list, since a watcher that failed to start
    // reports no events either.
    bool isValid() const { return m_valid; }

    // The events so far, as "<event> <name>", oldest first.
    QStringList events()
    {
        // The kernel fills this with inotify_event records that are read in place through a cast,
        // so the buffer needs the alignment of that struct.
        alignas(struct inotify_event) char buffer[8192];
        for (;;) {
            const ssize_t length = ::read(m_fd, buffer, sizeof buffer);
            // Zero or less ends the drain. The usual case is -1 with EAGAIN, meaning the queue is
            // empty for now.
            if (length <= 0)
                break;
            // One read can return several records of different lengths, so they are walked by
            // offset.
            for (ssize_t offset = 0; offset < length;) {
                const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + offset);
                // An event about the watched folder itself has no name, and len is 0. Otherwise
                // the name is padded with null bytes, and decoding stops at the first of them.
                const QString name = event->len ? QFile::decodeName(event->name) : QString();
                m_events.append(nameOf(event->mask) + QLatin1Char(' ') + name);
                // len counts the padding as well, so header plus len lands exactly on the next
                // record.
                offset += ssize_t(sizeof(struct inotify_event) + event->len);
            }
        }
        // The list is a member because reading removes events from the kernel queue. A later call
        // returns the earlier events again, followed by the new ones.
        return m_events;
    }

    // Picks out the event words for one name, still in order. It calls events(), so it also takes
    // in whatever has arrived since the last look.
    QStringList eventsFor(const QString& name)
    {
        QStringList matching;
        for (const QString& event : events()) {
            // Section 1 runs from the first space to the end, so a file name that contains spaces
            // is compared whole.
            if (event.section(QLatin1Char(' '), 1) == name)
                matching.append(event.section(QLatin1Char(' '), 0, 0));
        }
        return matching;
    }

private:
    // The first matching bit decides the word. Further flags in the mask, such as the one marking
    // a folder, don't change it, and a queue overflow comes out as "other" rather than being
    // dropped.
    static QString nameOf(uint32_t mask)
    {
        if (mask & IN_CREATE)
            return QStringLiteral("create");
        if (mask & IN_MODIFY)
            return QStringLiteral("modify");
        if (mask & IN_CLOSE_WRITE)
            return QStringLiteral("close-write");
        if (mask & IN_MOVED_TO)
            return QStringLiteral("moved-to");
        if (mask & IN_MOVED_FROM)
            return QStringLiteral("moved-from");
        if (mask & IN_DELETE)
            return QStringLiteral("delete");
        if (mask & IN_ATTRIB)
            return QStringLiteral("attrib");
        return QStringLiteral("other");
    }

    // Owned by this object; negative when inotify could not be started, in which case no watch is
    // added and nothing is closed.
    int m_fd;
    bool m_valid = false;
    // Grows for the life of the watcher and is never cleared.
    QStringList m_events;
};

} // namespace

class FirmwareStagingTest : public QObject
{
    Q_OBJECT

private:
    // A downloaded file in its own scratch folder, and an empty library folder.
    std::unique_ptr<QTemporaryDir> m_scratch;
    // Kept apart from the scratch folder so that decoys, link targets and the download itself
    // don't show up in the watched or listed library.
    std::unique_ptr<QTemporaryDir> m_library;
    // Describes the file on disk by path, size and digests. A test that rewrites the file leaves
    // the digests here as they were for the first content.
    IPSWFixture m_download;
    RecordingProblemReporting m_problems;

    // Only builds the path; nothing is created, so the name may well be free.
    QString libraryPath(const QString& name = finalName) const { return m_library->filePath(name); }
    QUrl finalURL() const { return QUrl::fromLocalFile(libraryPath()); }
    QUrl downloadURL() const { return QUrl::fromLocalFile(m_download.path); }
    // Gives SHA-256 and size and leaves the middle argument, SHA-1, empty. The commits test covers
    // that one on its own.
    FirmwareIntegrityExpectation fullExpectation() const
    {
        return FirmwareIntegrityExpectation(m_download.sha256, std::nullopt, m_download.size);
    }

    // The defect reports filed so far, by code name.
    QStringList reports() const
    {
        QStringList names;
        for (const RecordingProblemReporting::Report& report : m_problems.reports())
            names.append(RawValues::text(report.code));
        return names;
    }

private Q_SLOTS:
    // Qt Test calls this before each test function and again before each data row, so rows can't
    // see one another's files. Assigning the new folders destroys the previous QTemporaryDir
    // objects, which remove their content.
    void init()
    {
        m_scratch = std::make_unique<QTemporaryDir>();
        m_library = std::make_unique<QTemporaryDir>();
        QVERIFY(m_scratch->isValid() && m_library->isValid());
        // The same size and the same 7 are passed to IPSWFixture::bytes wherever a test needs the
        // expected content, so the three arguments must stay in step with those calls.
        const std::optional<IPSWFixture> download =
            IPSWFixture::write(m_scratch->filePath(QStringLiteral("CFNetworkDownload_1.tmp")), 3 * chunk + 100, 7);
        QVERIFY(download);
        m_download = *download;
        // The recorder outlives a row; without this, reports() would still list the reports of
        // earlier rows.
        m_problems.clear();
    }

    // The rows sit on the edges of the accepted range: 200 and 299 pass, 199 and 304 don't.
    // Redirect statuses count as failures here like any other status outside 2xx.
    void responseCheck_data()
    {
        QTest::addColumn<bool>("present");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("expected");
        const QString trusted = QStringLiteral("https://updates.cdn-apple.com/2024/iPhone_Restore.ipsw");
        const QString untrusted = QStringLiteral("https://mirror.example.net/iPhone_Restore.ipsw");
        QTest::newRow("200") << true << 200 << trusted << "none";
        QTest::newRow("206 of a resumed transfer") << true << 206 << trusted << "none";
        QTest::newRow("299") << true << 299 << trusted << "none";
        QTest::newRow("304") << true << 304 << trusted << textOf(IPSWError::httpError(304));
        QTest::newRow("199") << true << 199 << trusted << textOf(IPSWError::httpError(199));
        QTest::newRow("302 of a refused redirect") << true << 302 << trusted << textOf(IPSWError::httpError(302));
        QTest::newRow("404") << true << 404 << trusted << textOf(IPSWError::httpError(404));
        QTest::newRow("untrusted final address with 200")
            << true << 200 << untrusted << textOf(IPSWError::untrustedURL(untrusted));
        // Both the status and the address are wrong in this row. Expecting the address error fixes
        // the order of the two checks.
        QTest::newRow("address checked before status")
            << true << 500 << untrusted << textOf(IPSWError::untrustedURL(untrusted));
        // The status and address are ignored here, because present is false and the test then
        // passes no head at all.
        QTest::newRow("no response") << false << 0 << trusted << textOf(IPSWError::invalidResponse());
        QTest::newRow("response without address") << true << 200 << QString() << textOf(IPSWError::invalidResponse());
    }

    void responseCheck()
    {
        QFETCH(bool, present);
        QFETCH(int, status);
        QFETCH(QString, url);
        QFETCH(QString, expected);
        const std::optional<HTTPResponseHead> response =
            present ? std::optional(HTTPResponseHead{status, QUrl(url)}) : std::nullopt;
        const auto isTrusted = [](const QUrl& address) {
            return FirmwareFilePolicy::isTrustedFirmwareDownloadURL(address);
        };
        // QVERIFY returns from the lambda, not from the test, though Qt Test still records the
        // failure. In rows that expect an error, the throw comes before the comparison, so
        // *response is not read when there is no response.
        QCOMPARE(outcomeOf([&] {
                     const HTTPResponseHead passed = validateHTTPResponse(response, isTrusted);
                     QVERIFY(passed == *response);
                 }),
                 expected);
    }

    // The head is read from a real reply: its status and the address that answered; a reply
    // that never got an HTTP answer has none.
    void responseHeadOfAFinishedReply()
    {
        LocalHttpsServer server(LocalHttpsServer::Transport::PlainHttp);
        QVERIFY(server.start());
        server.on("GET", QStringLiteral("/fw/partial.ipsw"),
                  [](const LocalHttpsServer::Request&) { return LocalHttpsServer::Response::text(206, "rest"); });
        server.on("GET", QStringLiteral("/fw/unchanged.ipsw"),
                  [](const LocalHttpsServer::Request&) { return LocalHttpsServer::Response::text(304); });
        QNetworkAccessManager network;
        // Waits for the reply and takes the head while the reply still exists; the unique_ptr
        // deletes it on return, so only the head's values leave the lambda.
        const auto headOf = [&](const QUrl& url) {
            std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(url)));
            QSignalSpy finished(reply.get(), &QNetworkReply::finished);
            // A reply that has already finished won't emit the signal again, and waiting for it
            // would use up the full ten seconds.
            if (!reply->isFinished())
                finished.wait(10000);
            return HTTPResponseHead::of(reply.get());
        };
        // Accepts the local test server in place of the firmware hosts, so that only the status
        // decides the outcome here.
        const auto trustsServer = [&](const QUrl& url) { return url.host() == QLatin1String("127.0.0.1"); };

        const QUrl partial = server.url(QStringLiteral("/fw/partial.ipsw"));
        QVERIFY(headOf(partial) == std::optional(HTTPResponseHead{206, partial}));
        QCOMPARE(validateHTTPResponse(headOf(partial), trustsServer).statusCode, 206);
        QCOMPARE(outcomeOf([&] {
                     validateHTTPResponse(headOf(server.url(QStringLiteral("/fw/unchanged.ipsw"))), trustsServer);
                 }),
                 textOf(IPSWError::httpError(304)));

        // The same address answered 206 above, so the stopped server is the one thing that
        // changed. With the connection refused there is no status to read, and the head is empty.
        const QUrl gone = server.url(QStringLiteral("/fw/partial.ipsw"));
        server.stop();
        QVERIFY(!headOf(gone));
        QCOMPARE(outcomeOf([&] { validateHTTPResponse(headOf(gone), trustsServer); }),
                 textOf(IPSWError::invalidResponse()));
    }

    void commits_data()
    {
        QTest::addColumn<QString>("setup");       // new, existing, linkedFolder
        QTest::addColumn<QString>("expectation"); // full, sizeOnly, sha1
        QTest::newRow("new name, digest and size") << "new" << "full";
        QTest::newRow("replaces a regular file") << "existing" << "full";
        QTest::newRow("size only") << "new" << "sizeOnly";
        QTest::newRow("sha1 only") << "new" << "sha1";
        QTest::newRow("folder reached through a link") << "linkedFolder" << "full";
    }

    void commits()
    {
        QFETCH(QString, setup);
        QFETCH(QString, expectation);
        QUrl target = finalURL();
        if (setup == QLatin1String("existing"))
            QVERIFY(writeFile(libraryPath(), "an older build"));
        // The target goes through a link in the scratch folder to the real library. The link is in
        // the folder part of the path, which is accepted, unlike a link at the final name itself.
        if (setup == QLatin1String("linkedFolder")) {
            const QString link = m_scratch->filePath(QStringLiteral("library-link"));
            QVERIFY(QFile::link(m_library->path(), link));
            target = QUrl::fromLocalFile(QDir(link).filePath(finalName));
        }
        // Constructor arguments are SHA-256, SHA-1 and size, in that order; a nullopt leaves that
        // property unchecked.
        const FirmwareIntegrityExpectation wanted = expectation == QLatin1String("sizeOnly")
            ? FirmwareIntegrityExpectation(std::nullopt, std::nullopt, m_download.size)
            : expectation == QLatin1String("sha1")
            ? FirmwareIntegrityExpectation(std::nullopt, m_download.sha1, std::nullopt)
            : fullExpectation();

        const QUrl committed =
            FirmwareStaging::stageAndCommit(downloadURL(), target, wanted, m_problems, FirmwareFileOperations::live());

        // The returned URL must name the resolved folder, not the path that was asked for.
        // Resolving the library's own path as well keeps the comparison right when the temporary
        // folder is itself reached through a link.
        const QString resolvedLibrary = QFileInfo(m_library->path()).canonicalFilePath();
        QCOMPARE(committed, QUrl::fromLocalFile(QDir(resolvedLibrary).filePath(finalName)));
        QCOMPARE(readFile(libraryPath()), IPSWFixture::bytes(m_download.size, 7));
        QVERIFY(QFileInfo::exists(m_download.path)); // the download is only read
        QCOMPARE(stagingLeftovers(m_library->path()), QStringList());
        QCOMPARE(reports(), QStringList());
    }

    // While the new file is copied and hashed the final name still holds the old file whole;
    // the only event the final name ever sees is the rename onto it.
    void replacementIsAtomicForAWatcher()
    {
        // Differs from the download in both length and content, so a partly replaced file can't be
        // mistaken for the old one.
        const QByteArray old = IPSWFixture::bytes(chunk + 10, 99);
        QVERIFY(writeFile(libraryPath(), old));
        // Created after the old file is written; otherwise that write would be among the events of
        // the final name.
        FolderWatch watch(m_library->path());
        QVERIFY(watch.isValid());
        ScriptedFileOperations operations;
        int looks = 0;
        bool alwaysWhole = true;
        // Runs inside the staging call, between its steps. Once a look fails, alwaysWhole stays
        // false, so a later good look can't hide it.
        const auto look = [&] {
            ++looks;
            alwaysWhole = alwaysWhole && readFile(libraryPath()) == old;
        };
        operations.onWrite = look;
        operations.onHashChunk = [&](qint64) { look(); };

        FirmwareStaging::stageAndCommit(downloadURL(), finalURL(), fullExpectation(), m_problems, operations);

        QVERIFY(looks >= 8); // four writes and four hashed chunks
        QVERIFY(alwaysWhole);
        // Exactly one event: writing into the old file would show as "modify", and removing it
        // first as "delete" and a moment without any file under that name.
        QCOMPARE(watch.eventsFor(finalName), QStringList{QStringLiteral("moved-to")});
        QCOMPARE(readFile(libraryPath()), IPSWFixture::bytes(m_download.size, 7));
    }

    // Every row breaks one condition that can be seen before copying starts. The expected texts
    // separate a bad name, a bad folder and a bad entry or URL.
    void refusedBeforeAnyWrite_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("expected");
        const QString unsafe = textOf(IPSWError::unsafeDestination());
        QTest::newRow("link to a file at the final name") << "linkToFile" << unsafe;
        QTest::newRow("dangling link at the final name") << "danglingLink" << unsafe;
        QTest::newRow("folder at the final name") << "directory" << unsafe;
        QTest::newRow("fifo at the final name") << "fifo" << unsafe;
        QTest::newRow("unsafe final name")
            << "unsafeName" << textOf(IPSWError::unsafeFilename(QStringLiteral(".hidden.ipsw")));
        QTest::newRow("final URL not a file") << "remoteFinal" << unsafe;
        QTest::newRow("download URL not a file") << "remoteDownload" << unsafe;
        QTest::newRow("missing folder") << "missingFolder" << textOf(IPSWError::downloadDirectoryUnavailable());
        QTest::newRow("folder is a file") << "folderIsFile" << textOf(IPSWError::downloadDirectoryUnavailable());
    }

    void refusedBeforeAnyWrite()
    {
        QFETCH(QString, setup);
        QFETCH(QString, expected);
        // Stands for a file beyond the library that a followed link could overwrite. It is written
        // in every row, and "folderIsFile" also uses it as a path component that isn't a folder.
        const QString outside = m_scratch->filePath(QStringLiteral("outside.ipsw"));
        const QByteArray outsideContent = "someone else's file";
        QVERIFY(writeFile(outside, outsideContent));
        // mkfifo takes raw bytes, so the path is put into the file system's encoding first.
        const QByteArray finalPath = QFile::encodeName(libraryPath());
        QUrl download = downloadURL();
        QUrl target = finalURL();
        if (setup == QLatin1String("linkToFile"))
            QVERIFY(QFile::link(outside, libraryPath()));
        else if (setup == QLatin1String("danglingLink"))
            QVERIFY(QFile::link(m_scratch->filePath(QStringLiteral("not-there.ipsw")), libraryPath()));
        else if (setup == QLatin1String("directory"))
            QVERIFY(QDir().mkdir(libraryPath()));
        else if (setup == QLatin1String("fifo"))
            QCOMPARE(::mkfifo(finalPath.constData(), 0600), 0);
        else if (setup == QLatin1String("unsafeName"))
            target = QUrl::fromLocalFile(libraryPath(QStringLiteral(".hidden.ipsw")));
        else if (setup == QLatin1String("remoteFinal"))
            target = QUrl(QStringLiteral("https://updates.cdn-apple.com/a/") + finalName);
        else if (setup == QLatin1String("remoteDownload"))
            download = QUrl(QStringLiteral("https://updates.cdn-apple.com/a/") + finalName);
        else if (setup == QLatin1String("missingFolder"))
            target = QUrl::fromLocalFile(m_library->filePath(QStringLiteral("absent/") + finalName));
        else if (setup == QLatin1String("folderIsFile"))
            target = QUrl::fromLocalFile(outside + QLatin1Char('/') + finalName);

        // Starts after the row's link, folder or fifo is in place, so the empty event list below
        // speaks of the staging call alone.
        FolderWatch watch(m_library->path());
        QVERIFY(watch.isValid());
        ScriptedFileOperations operations;
        QCOMPARE(outcomeOf([&] {
                     FirmwareStaging::stageAndCommit(download, target, fullExpectation(), m_problems, operations);
                 }),
                 expected);
        QCOMPARE(operations.writes.load(), 0);
        QCOMPARE(watch.events(), QStringList()); // not even a staging file was made
        QCOMPARE(readFile(outside), outsideContent);
        // Opening a dangling link for writing with creation allowed would make its target, so the
        // target's absence shows that the link wasn't followed.
        QVERIFY(!QFileInfo::exists(m_scratch->filePath(QStringLiteral("not-there.ipsw"))));
        QCOMPARE(reports(), QStringList());
    }

    void failuresLeaveNoStagingFile_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QStringList>("reported");
        // Rebuilds the bytes that init will write, because the error text for a wrong digest
        // includes the actual one and has to be known when the table is built.
        const QByteArray content = IPSWFixture::bytes(3 * chunk + 100, 7);
        const QString digest =
            QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex());
        const QString zeros(64, QLatin1Char('0'));
        const QString diskFull = textOf(IPSWError::stagingFailure(StagingFailureReason::diskFull));

        // The first number is the expected size, one byte too large, and the second the actual
        // size. Of the rows here, those where the content fails verification file a report; the
        // disk and system errors don't.
        QTest::newRow("size differs") << "size"
                                      << textOf(IPSWError::fileSizeMismatch(content.size() + 1, content.size()))
                                      << QStringList{QStringLiteral("artifactSizeMismatch")};
        QTest::newRow("digest differs") << "digest" << textOf(IPSWError::checksumMismatch(zeros, digest))
                                        << QStringList{QStringLiteral("artifactChecksumMismatch")};
        QTest::newRow("not a zip") << "container" << textOf(IPSWError::invalidFirmwareContainer())
                                   << QStringList{QStringLiteral("artifactContainerInvalid")};
        QTest::newRow("disk full mid-copy") << "writeENOSPC" << diskFull << QStringList();
        QTest::newRow("disk full at the flush") << "fsyncENOSPC" << diskFull << QStringList();
        QTest::newRow("source unreadable")
            << "copyEIO" << textOf(IPSWError::stagingFailure(StagingFailureReason::inputOutput)) << QStringList();
        // The same errno as in the row for an unreadable source, but with a different outcome:
        // during the copy it becomes a staging failure, while during hashing the plain POSIX error
        // reaches the caller.
        QTest::newRow("read error while hashing") << "hashEIO" << QStringLiteral("posix %1").arg(EIO) << QStringList();
        QTest::newRow("rename refused") << "rename" << textOf(IPSWError::atomicCommitFailure()) << QStringList();
        QTest::newRow("source missing") << "sourceMissing"
                                        << textOf(IPSWError::stagingFailure(StagingFailureReason::unknown))
                                        << QStringList();
        QTest::newRow("source is a folder")
            << "sourceFolder" << textOf(IPSWError::stagingFailure(StagingFailureReason::volumeChanged))
            << QStringList();
    }

    void failuresLeaveNoStagingFile()
    {
        QFETCH(QString, script);
        QFETCH(QString, expected);
        QFETCH(QStringList, reported);
        // A build is already in the library, so each row also shows that a failed attempt leaves
        // the old file under the final name.
        const QByteArray existing = "the build already in the library";
        QVERIFY(writeFile(libraryPath(), existing));
        ScriptedFileOperations operations;
        QUrl download = downloadURL();
        FirmwareIntegrityExpectation expectation = fullExpectation();
        if (script == QLatin1String("size"))
            expectation = FirmwareIntegrityExpectation(m_download.sha256, std::nullopt, m_download.size + 1);
        else if (script == QLatin1String("digest"))
            expectation = FirmwareIntegrityExpectation(QString(64, QLatin1Char('0')), std::nullopt, m_download.size);
        else if (script == QLatin1String("container"))
            QVERIFY(writeFile(m_download.path, "MZ" + IPSWFixture::bytes(m_download.size, 7).mid(2)));
        else if (script == QLatin1String("writeENOSPC"))
            operations.failWriteNumber = 2;
        else if (script == QLatin1String("fsyncENOSPC"))
            operations.fsyncError = ENOSPC;
        else if (script == QLatin1String("copyEIO"))
            operations.failRead = {ScriptedFileOperations::Phase::beforeFlush, 2, EIO};
        else if (script == QLatin1String("hashEIO"))
            operations.failRead = {ScriptedFileOperations::Phase::afterFlush, 3, EIO};
        else if (script == QLatin1String("rename"))
            operations.renameError = EXDEV;
        else if (script == QLatin1String("sourceMissing"))
            download = QUrl::fromLocalFile(m_scratch->filePath(QStringLiteral("gone.tmp")));
        else if (script == QLatin1String("sourceFolder"))
            download = QUrl::fromLocalFile(m_scratch->path());

        QCOMPARE(outcomeOf([&] {
                     FirmwareStaging::stageAndCommit(download, finalURL(), expectation, m_problems, operations);
                 }),
                 expected);
        QCOMPARE(stagingLeftovers(m_library->path()), QStringList());
        QCOMPARE(readFile(libraryPath()), existing);
        QCOMPARE(reports(), reported);
    }

    // Someone else's file renamed over the staging name while it is hashed: the commit stops
    // and leaves that file where it is, under that name.
    void stagingNameTakenOverIsLeftAlone()
    {
        ScriptedFileOperations operations;
        const QByteArray decoy = "not ours";
        QString takenName;
        // The hook receives the running total, which goes chunk, 2 * chunk, 3 * chunk, 3 * chunk +
        // 100. Testing for the first value makes the swap happen once, with hashing still under
        // way.
        operations.onHashChunk = [&](qint64 bytesHashed) {
            if (bytesHashed != chunk)
                return;
            // The staging name isn't known in advance, so it is looked up while the file exists;
            // an empty name would mean there was none.
            takenName = stagingLeftovers(m_library->path()).value(0);
            const QString decoyPath = m_scratch->filePath(QStringLiteral("decoy"));
            QVERIFY(writeFile(decoyPath, decoy));
            // A rename puts a different file under the name, whereas writing to the name would
            // only change the staged file's content. The staged file loses its name but can still
            // be read through an open descriptor, so hashing alone wouldn't reveal the swap.
            QVERIFY(::rename(QFile::encodeName(decoyPath).constData(),
                             QFile::encodeName(m_library->filePath(takenName)).constData())
                    == 0);
        };
        QCOMPARE(outcomeOf([&] {
                     FirmwareStaging::stageAndCommit(downloadURL(), finalURL(), fullExpectation(), m_problems,
                                                     operations);
                 }),
                 textOf(IPSWError::unsafeDestination()));
        QVERIFY(takenName.endsWith(QLatin1String(".partial")));
        // The cleanup that other failures get must not happen here, because removing by name would
        // now delete someone else's file.
        QCOMPARE(stagingLeftovers(m_library->path()), QStringList{takenName});
        QCOMPARE(readFile(m_library->filePath(takenName)), decoy);
        QVERIFY(!QFileInfo::exists(libraryPath()));
        QCOMPARE(reports(), QStringList{QStringLiteral("artifactDestinationChanged")});
    }

    // The final name checked before the copy is checked again before the rename.
    void finalNameTurnedIntoALinkIsRefusedAtTheRename()
    {
        const QString outside = m_scratch->filePath(QStringLiteral("outside.ipsw"));
        QVERIFY(writeFile(outside, "elsewhere"));
        ScriptedFileOperations operations;
        // The link appears after the first hashed chunk. The name was free when staging began, so
        // the first check had nothing to refuse.
        operations.onHashChunk = [&](qint64 bytesHashed) {
            if (bytesHashed == chunk)
                QVERIFY(QFile::link(outside, libraryPath()));
        };
        QCOMPARE(outcomeOf([&] {
                     FirmwareStaging::stageAndCommit(downloadURL(), finalURL(), fullExpectation(), m_problems,
                                                     operations);
                 }),
                 textOf(IPSWError::unsafeDestination()));
        // rename() replaces a link itself and doesn't follow it, so without the second check the
        // commit would succeed and the link would be gone. The link still being there shows that
        // the rename didn't take place.
        QCOMPARE(QFileInfo(libraryPath()).symLinkTarget(), outside);
        QCOMPARE(readFile(outside), QByteArray("elsewhere"));
        // Unlike the case where the staging name was taken over, the staging file is still the
        // test's own, so it is removed and no report is filed.
        QCOMPARE(stagingLeftovers(m_library->path()), QStringList());
        QCOMPARE(reports(), QStringList());
    }
};

// The test class with Q_OBJECT is defined in a .cpp file, so its moc output has to be included
// below the class; without it the meta-object code would be missing at link time.
VELTRANE_GUILESS_TEST_MAIN(FirmwareStagingTest)
#include "tst_firmwarestaging.moc"

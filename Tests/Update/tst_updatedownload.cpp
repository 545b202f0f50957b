// The update task against the local HTTPS server: download, both digests, placement in the
// Downloads folder and the hand-off to a fake installer; cancellation and a replaced task.
#include "Support/Doubles/RecordingURLOpening.h"
#include "Support/Fixtures/LocalHttpsServer.h"
#include "Support/Fixtures/RecordingProblemReporting.h"
#include "Support/L10n/L10n.h"
#include "Support/TestProgram/TestMain.h"
#include "Update/AppUpdateChecker.h"
#include "Update/StreamingImageDigest.h"
#include "Update/UpdateImageDigester.h"
#include "Update/UpdateImageSink.h"
#include "UpdateFakes.h"

#include <QDir>
#include <QFile>
#include <QPromise>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

#include <memory>
#include <stdexcept>

using namespace UpdateTesting;

namespace {

const QString imagePath = QStringLiteral("/releases/Veltrane-1.6.0.dmg");

QByteArray imageBytes()
{
    QByteArray bytes;
    bytes.reserve(3 * 1024 * 1024 + 17);
    for (int i = 0; bytes.size() < 3 * 1024 * 1024 + 17; ++i)
        bytes.append(char((i * 131 + 7) & 0xff));
    return bytes;
}

// The live digest, with a hook before each call and calls that can be held back.
class ScriptedDigester : public UpdateImageDigesting
{
public:
    QFuture<QString> sha256Hex(QString path) override
    {
        ++calls;
        if (before)
            before(calls, path);
        if (holdCall == calls) {
            auto promise = std::make_shared<QPromise<QString>>();
            promise->start();
            held = {promise, path};
            return promise->future();
        }
        return live.sha256Hex(path);
    }

    // Finishes the held call with the file's real digest (or a failure when it is gone).
    void releaseHeld()
    {
        if (!held.promise)
            return;
        try {
            held.promise->addResult(UpdateImageDigester::computeSha256Hex(held.path));
        } catch (...) {
            held.promise->setException(std::current_exception());
        }
        held.promise->finish();
        held = {};
    }

    UpdateImageDigester live;
    std::function<void(int call, const QString& path)> before;
    int holdCall = 0;
    int calls = 0;
    struct Held
    {
        std::shared_ptr<QPromise<QString>> promise;
        QString path;
    } held;
};

} // namespace

class UpdateDownloadTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<LocalHttpsServer> m_server;
    std::unique_ptr<QTemporaryDir> m_scratch;
    MemoryUpdateCheckSettings m_settings;
    std::shared_ptr<RecordingProblemReporting> m_problems;
    std::shared_ptr<ScriptedDigester> m_digester;
    FakeUpdateInstaller m_installer;
    RecordingFileRevealer m_revealer;
    RecordingQuitter m_quitter;
    RecordingURLOpening m_browser;
    QByteArray m_image;

    QString downloads() const { return m_scratch->filePath(QStringLiteral("Downloads")); }

    // Every file in the Downloads folder, hidden ones included.
    QStringList downloadedFiles() const { return QDir(downloads()).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

    AppUpdateManifest manifest(const std::optional<QString>& sha256, const QString& path = imagePath) const
    {
        AppUpdateManifest release;
        release.version = QStringLiteral("1.6.0");
        release.downloadURL = m_server->url(path);
        release.sha256 = sha256;
        return release;
    }

    AppUpdateManifest goodManifest() const { return manifest(sha256Hex(m_image)); }

    std::unique_ptr<AppUpdateChecker> makeChecker()
    {
        AppUpdateChecker::Dependencies dependencies{m_settings, m_problems, m_installer,
                                                    m_revealer, m_quitter,  m_browser};
        dependencies.endpoint = UpdateEndpoint{QStringLiteral("127.0.0.1"), m_server->port()};
        dependencies.tls = LocalHttpsServer::clientConfiguration();
        dependencies.digester = m_digester;
        dependencies.downloadsFolder = [folder = downloads()] { return folder; };
        dependencies.runningVersion = [] { return QStringLiteral("1.5.0"); };
        return std::make_unique<AppUpdateChecker>(std::move(dependencies));
    }

    // The installer states published from now on.
    static std::shared_ptr<QList<UpdateInstallerState>> record(AppUpdateChecker& checker)
    {
        auto states = std::make_shared<QList<UpdateInstallerState>>();
        QObject::connect(&checker, &AppUpdateChecker::installerChanged, &checker,
                         [states, &checker] { states->append(checker.installer()); });
        return states;
    }

    static QList<UpdateInstallerState::Kind> kindsWithoutRepeats(const QList<UpdateInstallerState>& states)
    {
        QList<UpdateInstallerState::Kind> kinds;
        for (const UpdateInstallerState& state : states) {
            if (kinds.isEmpty() || kinds.last() != state.kind())
                kinds.append(state.kind());
        }
        return kinds;
    }

    void serveImage(LocalHttpsServer::Response response)
    {
        m_server->on("GET", imagePath, [response](const LocalHttpsServer::Request&) { return response; });
    }

    // The progress of a download that stalled after `bytes` of the image.
    UpdateInstallerState stalledAt(qint64 bytes) const
    {
        return UpdateInstallerState::downloading(UpdateImageSink::fraction(bytes, m_image.size()));
    }

    static void finish(AppUpdateChecker& checker) { QTRY_VERIFY_WITH_TIMEOUT(checker.isUpdateTaskFinished(), 20000); }

private Q_SLOTS:
    void initTestCase()
    {
        L10n::setKeyEchoMode(true);
        m_image = imageBytes();
    }

    void init()
    {
        m_server = std::make_unique<LocalHttpsServer>();
        QVERIFY(m_server->start());
        m_scratch = std::make_unique<QTemporaryDir>();
        QVERIFY(m_scratch->isValid());
        m_settings = MemoryUpdateCheckSettings();
        m_problems = std::make_shared<RecordingProblemReporting>();
        m_digester = std::make_shared<ScriptedDigester>();
        m_installer = FakeUpdateInstaller();
        m_revealer = RecordingFileRevealer();
        m_quitter = RecordingQuitter();
    }

    void cleanup()
    {
        m_server.reset();
        m_scratch.reset();
    }

    void goodImageIsVerifiedTwiceAndInstalled()
    {
        LocalHttpsServer::Response response = LocalHttpsServer::Response::ok(m_image);
        response.chunkSize = 256 * 1024;
        serveImage(response);
        auto checker = makeChecker();
        const auto states = record(*checker);

        checker->downloadAndInstall(goodManifest());
        QCOMPARE(checker->installer(), UpdateInstallerState::downloading());
        finish(*checker);

        using K = UpdateInstallerState::Kind;
        QCOMPARE(kindsWithoutRepeats(*states), (QList<K>{K::downloading, K::verifying, K::installing}));
        QVERIFY(states->contains(UpdateInstallerState::downloading(1.0)));
        const QString placed = downloads() + QStringLiteral("/Veltrane-1.6.0.dmg");
        QCOMPARE(m_installer.calls.size(), 1);
        QCOMPARE(m_installer.calls.first().diskImage, placed);
        QCOMPARE(m_installer.calls.first().expectedVersion, QStringLiteral("1.6.0"));
        QVERIFY(m_installer.calls.first().bytes == m_image);
        QCOMPARE(m_digester->calls, 1); // the first digest was computed while the bytes arrived
        QCOMPARE(m_quitter.requests, 1);
        QCOMPARE(checker->installer(), UpdateInstallerState::installing());
        QCOMPARE(downloadedFiles(), QStringList{QStringLiteral("Veltrane-1.6.0.dmg")});
        QVERIFY(m_problems->reports().isEmpty());
        QVERIFY(m_revealer.revealed.isEmpty());
    }

    void unknownSizeReportsNoFraction()
    {
        QCOMPARE(UpdateImageSink::fraction(4096, std::nullopt), std::optional<double>());
        QCOMPARE(UpdateImageSink::fraction(4096, 0), std::optional<double>());
        QCOMPARE(UpdateImageSink::fraction(512, 2048), std::optional<double>(0.25));
        auto checker = makeChecker();
        checker->applyDownloadProgress(0.5); // no task: dropped
        QCOMPARE(checker->installer(), UpdateInstallerState::idle());
        checker->downloadAndInstall(manifest(std::nullopt, QStringLiteral("/not/served.zip")));
        checker->applyDownloadProgress(0.25);
        QCOMPARE(checker->installer(), UpdateInstallerState::downloading(0.25));
        checker->applyDownloadProgress(std::nullopt);
        QCOMPARE(checker->installer(), UpdateInstallerState::downloading());
        finish(*checker);
    }

    void placedImageNeverReplacesAFile()
    {
        QVERIFY(QDir().mkpath(downloads()));
        for (const QString& name : {QStringLiteral("Veltrane-1.6.0.dmg"), QStringLiteral("Veltrane-1.6.0 2.dmg")}) {
            QFile file(downloads() + QLatin1Char('/') + name);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("older");
        }
        serveImage(LocalHttpsServer::Response::ok(m_image));
        auto checker = makeChecker();
        checker->downloadAndInstall(goodManifest());
        finish(*checker);
        QCOMPARE(m_installer.calls.first().diskImage, downloads() + QStringLiteral("/Veltrane-1.6.0 3.dmg"));
        QCOMPARE(downloadedFiles().size(), 3);
    }

    void checksumForms_data()
    {
        QTest::addColumn<QString>("form"); // how the manifest writes the image's digest
        QTest::addColumn<bool>("accepted");
        QTest::newRow("upper case with a line break") << "upper" << true;
        QTest::newRow("63 characters") << "63" << false;
        QTest::newRow("65 characters") << "65" << false;
        QTest::newRow("a letter beyond f") << "g" << false;
        QTest::newRow("absent") << "absent" << false;
    }
    void checksumForms()
    {
        QFETCH(QString, form);
        QFETCH(bool, accepted);
        serveImage(LocalHttpsServer::Response::ok(m_image));
        const QString digest = sha256Hex(m_image);
        std::optional<QString> written;
        if (form == QLatin1String("upper"))
            written = digest.toUpper() + QStringLiteral("\n");
        else if (form == QLatin1String("63"))
            written = digest.left(63);
        else if (form == QLatin1String("65"))
            written = digest + QLatin1Char('0');
        else if (form == QLatin1String("g"))
            written = digest.left(63) + QLatin1Char('g');
        auto checker = makeChecker();

        checker->downloadAndInstall(manifest(written));
        finish(*checker);

        if (accepted) {
            QCOMPARE(m_installer.calls.size(), 1);
            QVERIFY(m_problems->reports().isEmpty());
            return;
        }
        QCOMPARE(checker->installer(), UpdateInstallerState::failed(QStringLiteral("update.error.no_checksum")));
        QCOMPARE(m_server->requestCount(), 0);
        QCOMPARE(m_problems->reports().size(), 1);
        QCOMPARE(m_problems->reports().first().code, ProblemCode::updateManifestInvalid);
        QCOMPARE(m_problems->reports().first().detail, QStringLiteral("sha256"));
    }

    void refusedAddressFetchesNothing()
    {
        auto checker = makeChecker();
        AppUpdateManifest release = goodManifest();
        release.downloadURL = QUrl(QStringLiteral("https://elsewhere.example/Veltrane.dmg"));
        checker->downloadAndInstall(release);
        finish(*checker);
        QCOMPARE(checker->installer(), UpdateInstallerState::failed(QStringLiteral("update.error.untrusted_url")));
        QCOMPARE(m_server->requestCount(), 0);
        QVERIFY(m_problems->reports().isEmpty());
    }

    void mismatchDeletesTheImage()
    {
        serveImage(LocalHttpsServer::Response::ok(m_image));
        auto checker = makeChecker();
        checker->downloadAndInstall(manifest(sha256Hex(QByteArray("something else"))));
        finish(*checker);
        QCOMPARE(checker->installer(), UpdateInstallerState::failed(QStringLiteral("update.error.checksum")));
        QCOMPARE(m_problems->reports().size(), 1);
        QCOMPARE(m_problems->reports().first().code, ProblemCode::updateInstallerDigestMismatch);
        QCOMPARE(m_problems->reports().first().detail, QStringLiteral("download"));
        QVERIFY(downloadedFiles().isEmpty());
        QVERIFY(m_installer.calls.isEmpty());
        QCOMPARE(m_quitter.requests, 0);
    }

    void httpErrorLeavesNothing()
    {
        m_server->on("GET", imagePath,
                     [](const LocalHttpsServer::Request&) { return LocalHttpsServer::Response::text(404, "gone"); });
        auto checker = makeChecker();
        checker->downloadAndInstall(goodManifest());
        finish(*checker);
        QCOMPARE(checker->installer(),
                 UpdateInstallerState::failed(QStringLiteral("update.error.download update.error.http 404")));
        QVERIFY(downloadedFiles().isEmpty());
        QVERIFY(m_problems->reports().isEmpty());
    }

    void redirects_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("published"); // empty: installed
        QTest::addColumn<int>("requests");
        QTest::newRow("to another host") << "https://localhost:1/Veltrane.dmg" << "update.error.untrusted_url" << 1;
        QTest::newRow("to a name without dmg") << "/releases/Veltrane.zip" << "update.error.untrusted_url" << 1;
        QTest::newRow("on the host, a dmg") << "/releases/moved/Veltrane-1.6.0.dmg" << "" << 2;
    }
    void redirects()
    {
        QFETCH(QString, location);
        QFETCH(QString, published);
        QFETCH(int, requests);
        const QByteArray image = m_image;
        m_server->on("GET", imagePath, [location](const LocalHttpsServer::Request&) {
            return LocalHttpsServer::Response::redirect(302, location.toUtf8());
        });
        m_server->on("GET", QStringLiteral("/releases/moved/Veltrane-1.6.0.dmg"),
                     [image](const LocalHttpsServer::Request&) { return LocalHttpsServer::Response::ok(image); });
        auto checker = makeChecker();

        checker->downloadAndInstall(goodManifest());
        finish(*checker);

        QCOMPARE(m_server->requestCount(), requests);
        if (published.isEmpty()) {
            QCOMPARE(m_installer.calls.size(), 1);
        } else {
            QCOMPARE(checker->installer(), UpdateInstallerState::failed(published));
            QVERIFY(downloadedFiles().isEmpty());
        }
    }

    void droppedConnectionLeavesNoTemporaryImage()
    {
        LocalHttpsServer::Response response = LocalHttpsServer::Response::ok(m_image);
        response.dropAfter = m_image.size() / 3;
        serveImage(response);
        auto checker = makeChecker();
        checker->downloadAndInstall(goodManifest());
        finish(*checker);
        QCOMPARE(checker->installer().kind(), UpdateInstallerState::Kind::failed);
        QVERIFY(checker->installer().message().startsWith(QLatin1String("update.error.download ")));
        QVERIFY(downloadedFiles().isEmpty());
        QVERIFY(m_problems->reports().isEmpty());
    }

    void imageAlteredBeforeTheSecondDigest()
    {
        serveImage(LocalHttpsServer::Response::ok(m_image));
        m_digester->before = [](int call, const QString& path) {
            if (call != 1) // the second digest, right before the installer
                return;
            QFile file(path);
            if (file.open(QIODevice::ReadWrite)) {
                file.seek(100);
                file.write("tampered");
            }
        };
        auto checker = makeChecker();
        checker->downloadAndInstall(goodManifest());
        finish(*checker);
        QCOMPARE(checker->installer(), UpdateInstallerState::failed(QStringLiteral("update.error.checksum")));
        QCOMPARE(m_problems->reports().size(), 1);
        QCOMPARE(m_problems->reports().first().code, ProblemCode::updateInstallerDigestMismatch);
        QCOMPARE(m_problems->reports().first().detail, QStringLiteral("premount"));
        QVERIFY(downloadedFiles().isEmpty());
        QVERIFY(m_installer.calls.isEmpty());
        QCOMPARE(m_quitter.requests, 0);
    }

    void noInPlaceInstallLeavesTheVerifiedImage()
    {
        serveImage(LocalHttpsServer::Response::ok(m_image));
        m_installer.locationProblem = AppUpdateInstallError::destinationNotWritable(QStringLiteral("/opt"));
        auto checker = makeChecker();
        checker->downloadAndInstall(goodManifest());
        finish(*checker);
        const QString placed = downloads() + QStringLiteral("/Veltrane-1.6.0.dmg");
        QCOMPARE(checker->installer(), UpdateInstallerState::ready(placed, true));
        QCOMPARE(m_revealer.revealed, QStringList{placed});
        QVERIFY(m_installer.calls.isEmpty());
        QCOMPARE(m_digester->calls, 0);
        QVERIFY(m_problems->reports().isEmpty());
        QCOMPARE(m_quitter.requests, 0);
    }

    void installerFailure_data()
    {
        QTest::addColumn<bool>("typed");
        QTest::addColumn<QString>("published");
        QTest::addColumn<int>("reports");
        QTest::newRow("wrong bundle identifier")
            << true << "update.install.error.wrapper update.install.error.identifier" << 1;
        QTest::newRow("another error") << false << "update.install.error.wrapper disk on fire" << 0;
    }
    void installerFailure()
    {
        QFETCH(bool, typed);
        QFETCH(QString, published);
        QFETCH(int, reports);
        serveImage(LocalHttpsServer::Response::ok(m_image));
        m_installer.onInstall = [typed] {
            if (typed)
                throw AppUpdateInstallError::wrongBundleIdentifier();
            throw std::runtime_error("disk on fire");
        };
        auto checker = makeChecker();
        checker->downloadAndInstall(goodManifest());
        finish(*checker);
        const QString placed = downloads() + QStringLiteral("/Veltrane-1.6.0.dmg");
        QCOMPARE(checker->installer(), UpdateInstallerState::failed(published));
        QCOMPARE(m_problems->reports().size(), reports);
        if (reports > 0)
            QCOMPARE(m_problems->reports().first().code, ProblemCode::updateInstallerRejected);
        QCOMPARE(m_revealer.revealed, QStringList{placed});
        QVERIFY(QFile::exists(placed));
        QCOMPARE(m_quitter.requests, 0);
    }

    void cancelWhileInstallingStillQuits()
    {
        serveImage(LocalHttpsServer::Response::ok(m_image));
        m_installer.held = true;
        auto checker = makeChecker();
        checker->downloadAndInstall(goodManifest());
        QTRY_COMPARE(checker->installer(), UpdateInstallerState::installing());

        // The install cannot be stopped: the cancel (and a reset) leave the true state
        // alone, and the started swap still gets the quit it needs.
        checker->cancelUpdate();
        checker->resetInstaller();
        QCOMPARE(checker->installer(), UpdateInstallerState::installing());
        QVERIFY(checker->hasUpdateTask());
        QCOMPARE(m_quitter.requests, 0);
        m_installer.held = false;
        QTRY_COMPARE(m_quitter.requests, 1);
        QCOMPARE(m_installer.calls.size(), 1);
        QVERIFY(m_problems->reports().isEmpty());
    }

    void cancelWhileDownloading()
    {
        LocalHttpsServer::Response response = LocalHttpsServer::Response::ok(m_image);
        response.stallAfter = m_image.size() / 4;
        serveImage(response);
        auto checker = makeChecker();
        const auto states = record(*checker);
        checker->downloadAndInstall(goodManifest());
        QTRY_COMPARE(checker->installer(), stalledAt(m_image.size() / 4));

        checker->cancelUpdate();
        QCOMPARE(checker->installer(), UpdateInstallerState::idle());
        const qsizetype published = states->size();
        QTRY_VERIFY(downloadedFiles().isEmpty());
        QTest::qWait(50);
        QCOMPARE(states->size(), published);
        QCOMPARE(checker->installer(), UpdateInstallerState::idle());
        QVERIFY(m_problems->reports().isEmpty());
        QVERIFY(!checker->hasUpdateTask());
    }

    void progressAfterVerifyingIsDropped()
    {
        serveImage(LocalHttpsServer::Response::ok(m_image));
        m_digester->holdCall = 1;
        auto checker = makeChecker();
        checker->downloadAndInstall(goodManifest());
        QTRY_COMPARE(m_digester->calls, 1);
        QCOMPARE(checker->installer(), UpdateInstallerState::verifying());
        checker->applyDownloadProgress(0.5);
        QCOMPARE(checker->installer(), UpdateInstallerState::verifying());
        m_digester->releaseHeld();
        finish(*checker);
        QCOMPARE(m_installer.calls.size(), 1);
    }

    // A task cancelled while its digest runs must not overwrite the task that replaced it.
    void replacedTaskNeverOverwritesTheNewOne()
    {
        serveImage(LocalHttpsServer::Response::ok(m_image));
        m_digester->holdCall = 1; // the old task's digest right before the installer
        auto checker = makeChecker();
        checker->downloadAndInstall(goodManifest());
        QTRY_COMPARE(m_digester->calls, 1);
        QCOMPARE(checker->installer(), UpdateInstallerState::verifying());

        checker->cancelUpdate();
        QCOMPARE(checker->installer(), UpdateInstallerState::idle());
        LocalHttpsServer::Response stalled = LocalHttpsServer::Response::ok(m_image);
        stalled.stallAfter = m_image.size() / 2;
        serveImage(stalled);
        const auto states = record(*checker);
        checker->downloadAndInstall(goodManifest());
        QTRY_COMPARE(checker->installer(), stalledAt(m_image.size() / 2));

        // The old digest finishes now, after its task was replaced.
        m_digester->releaseHeld();
        QTest::qWait(100);
        QCOMPARE(checker->installer(), stalledAt(m_image.size() / 2));
        for (const UpdateInstallerState& state : *states)
            QCOMPARE(state.kind(), UpdateInstallerState::Kind::downloading);
        QVERIFY(m_installer.calls.isEmpty());
        QVERIFY(m_problems->reports().isEmpty());
        QCOMPARE(m_quitter.requests, 0);
        // The old task's verified image stays where it was placed; the new one is still fetching.
        QCOMPARE(QDir(downloads()).entryList(QDir::Files), QStringList{QStringLiteral("Veltrane-1.6.0.dmg")});

        checker->cancelUpdate();
        QTRY_COMPARE(downloadedFiles(), QStringList{QStringLiteral("Veltrane-1.6.0.dmg")});
    }

    void streamedDigestEqualsTheFileDigest()
    {
        StreamingImageDigest streamed;
        for (qsizetype offset = 0; offset < m_image.size(); offset += 100000)
            streamed.append(m_image.constData() + offset, std::min<qsizetype>(100000, m_image.size() - offset));
        QFuture<std::optional<QString>> digest = streamed.finish();
        digest.waitForFinished();
        QCOMPARE(digest.result().value_or(QStringLiteral("none")), sha256Hex(m_image));
    }

    void streamThatFallsBehindGivesUp()
    {
        StreamingImageDigest streamed(1024);
        streamed.append(m_image.constData(), 1025);
        QVERIFY(streamed.hasGivenUp());
        QFuture<std::optional<QString>> digest = streamed.finish();
        digest.waitForFinished();
        QCOMPARE(digest.result(), std::optional<QString>());
    }

    // Beyond the memory bound the digest reads the rest back from the file the bytes went to.
    void streamThatFallsBehindReadsTheFile_data()
    {
        QTest::addColumn<qint64>("maximumPending");
        QTest::addColumn<qint64>("fileBytes");
        QTest::addColumn<bool>("digested");
        const qint64 all = m_image.size();
        QTest::newRow("everything from the file") << qint64(1024) << all << true;
        QTest::newRow("first pieces in memory, the rest from the file") << qint64(250000) << all << true;
        QTest::newRow("file shorter than the stream gives up") << qint64(1024) << all / 2 << false;
    }

    void streamThatFallsBehindReadsTheFile()
    {
        QFETCH(qint64, maximumPending);
        QFETCH(qint64, fileBytes);
        QFETCH(bool, digested);
        QTemporaryFile file;
        QVERIFY(file.open());
        QCOMPARE(file.write(m_image.constData(), fileBytes), fileBytes);
        QVERIFY(file.flush());
        StreamingImageDigest streamed(maximumPending, int(file.handle()));
        for (qsizetype offset = 0; offset < m_image.size(); offset += 100000)
            streamed.append(m_image.constData() + offset, std::min<qsizetype>(100000, m_image.size() - offset));
        QFuture<std::optional<QString>> digest = streamed.finish();
        digest.waitForFinished();
        QCOMPARE(digest.result(), digested ? std::optional<QString>(sha256Hex(m_image)) : std::nullopt);
        QCOMPARE(streamed.hasGivenUp(), !digested);
    }

    void startingAgainReplacesARunningTask()
    {
        LocalHttpsServer::Response stalled = LocalHttpsServer::Response::ok(m_image);
        stalled.stallAfter = m_image.size() / 2;
        serveImage(stalled);
        auto checker = makeChecker();
        checker->downloadAndInstall(goodManifest());
        QTRY_COMPARE(checker->installer(), stalledAt(m_image.size() / 2));

        serveImage(LocalHttpsServer::Response::ok(m_image));
        checker->downloadAndInstall(goodManifest());
        QCOMPARE(checker->installer(), UpdateInstallerState::downloading());
        finish(*checker);
        QCOMPARE(checker->installer(), UpdateInstallerState::installing());
        QCOMPARE(m_installer.calls.size(), 1);
        QCOMPARE(downloadedFiles(), QStringList{QStringLiteral("Veltrane-1.6.0.dmg")});
    }

    void checkerGoneWhileDownloading()
    {
        LocalHttpsServer::Response stalled = LocalHttpsServer::Response::ok(m_image);
        stalled.stallAfter = m_image.size() / 2;
        serveImage(stalled);
        auto checker = makeChecker();
        checker->downloadAndInstall(goodManifest());
        QTRY_COMPARE(checker->installer(), stalledAt(m_image.size() / 2));
        checker.reset();
        QTRY_VERIFY(downloadedFiles().isEmpty());
        QVERIFY(m_installer.calls.isEmpty());
    }
};

VELTRANE_GUILESS_TEST_MAIN(UpdateDownloadTest)
#include "tst_updatedownload.moc"

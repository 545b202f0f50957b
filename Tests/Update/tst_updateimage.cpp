// The update image on Linux, end to end: scripts/make-update-image.sh signs and packs a
// release, veltrane-hdiutil attaches and detaches it, veltrane-ditto copies its bundle, and
// the update task takes a signed image from the local HTTPS server through the check, the
// download, both digests, the live installer and the swap script to the new copy starting.
#include "Support/Doubles/RecordingURLOpening.h"
#include "Support/Fixtures/LocalHttpsServer.h"
#include "Support/Fixtures/RecordingProblemReporting.h"
#include "Support/L10n/L10n.h"
#include "Support/TestProgram/TestMain.h"
#include "Update/AppUpdateChecker.h"
#include "Update/AppUpdateInstaller.h"
#include "Update/BundleSignatureVerifier.h"
#include "UpdateBundleFixture.h"
#include "UpdateFakes.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <QCoro/QCoroTask>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace UpdateTesting;

namespace {

const QString team = QStringLiteral("TESTTEAM01");
const QString identifier = QStringLiteral("Brenhold.Veltrane");
const QString imageRoute = QStringLiteral("/releases/Veltrane-1.6.0.tar.xz");

struct Run
{
    int status = -1;
    QByteArray output;
    QByteArray errors;
};

Run runProgram(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return {};
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

Run hdiutil(const QStringList& arguments)
{
    return runProgram(QStringLiteral(VELTRANE_HDIUTIL), arguments);
}

Run ditto(const QStringList& arguments)
{
    return runProgram(QStringLiteral(VELTRANE_DITTO), arguments);
}

QStringList attachArguments(const QString& image, const QString& mountPoint)
{
    return {QStringLiteral("attach"),      image,
            QStringLiteral("-mountpoint"), mountPoint,
            QStringLiteral("-nobrowse"),   QStringLiteral("-readonly"),
            QStringLiteral("-noverify"),   QStringLiteral("-quiet")};
}

// The Ed25519 key of `seed` as a PEM file, the form the maker's key has.
bool writeKey(const QString& path, const QByteArray& seed)
{
    const QByteArray der = QByteArray::fromHex("302e020100300506032b657004220420") + seed;
    return UpdateBundles::writeFile(path,
                                    "-----BEGIN PRIVATE KEY-----\n" + der.toBase64() + "\n-----END PRIVATE KEY-----\n");
}

// Writes a tar archive whose members are given as Python tarfile calls (python3 is part of
// the build's tools): for images no honest tool would make.
bool writeCraftedArchive(const QString& path, const QByteArray& members)
{
    const QByteArray program = "import io, sys, tarfile\n"
                               "t = tarfile.open(sys.argv[1], 'w')\n"
                               "def add(name, kind=tarfile.REGTYPE, data=b'x', link=''):\n"
                               "    info = tarfile.TarInfo(name); info.type = kind; info.linkname = link\n"
                               "    info.size = len(data) if kind == tarfile.REGTYPE else 0\n"
                               "    t.addfile(info, io.BytesIO(data) if kind == tarfile.REGTYPE else None)\n"
        + members + "\nt.close()\n";
    return runProgram(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromUtf8(program), path}).status == 0;
}

QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Ends the "running application" the swap script waits for, as the quit would.
class EndingQuitter : public ApplicationQuitting
{
public:
    void quitForUpdate() override
    {
        ++requests;
        if (application) {
            application->kill();
            application->waitForFinished(10000);
        }
    }
    QProcess* application = nullptr;
    int requests = 0;
};

} // namespace

class UpdateImageTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_root;
    std::unique_ptr<LocalHttpsServer> m_server;
    QString m_installed;
    QString m_release;
    QString m_key;

    QString path(const QString& relative) const { return m_root->filePath(relative); }
    QString temporary() const { return path(QStringLiteral("tmp")); }
    QString launchLog() const { return path(QStringLiteral("launches.log")); }

    // Runs scripts/make-update-image.sh; the update manifest it writes is <image>.json.
    Run makeImage(const QString& bundle, const QString& image, const QString& key) const
    {
        return runProgram(QStringLiteral("/bin/bash"),
                          {QStringLiteral(VELTRANE_MAKE_UPDATE_IMAGE), QStringLiteral("--key"), key,
                           QStringLiteral("--url"), m_server->url(imageRoute).toString(),
                           QStringLiteral("--minimum-linux"), QStringLiteral("1.0"), bundle, image});
    }

    AppUpdateInstaller::Configuration installerConfiguration(qint64 processId) const
    {
        AppUpdateInstaller::Configuration configuration;
        configuration.installedBundle = m_installed;
        configuration.bundleIdentifier = identifier;
        configuration.runningVersion = QStringLiteral("1.5.0");
        configuration.tools.hdiutil = QStringLiteral(VELTRANE_HDIUTIL);
        configuration.tools.ditto = QStringLiteral(VELTRANE_DITTO);
        configuration.verifier = std::make_shared<BundleSignatureVerifier>(
            QHash<QString, QByteArray>{{team, UpdateBundles::publicKey(UpdateBundles::testSeed())}});
        configuration.teamIdentifier = team;
        configuration.temporaryFolder = temporary();
        configuration.processId = processId;
        configuration.swapPolls = 150;
        return configuration;
    }

    // Serves `image` and its update manifest (the script's, or `manifest` when given).
    void serve(const QString& image, const QByteArray& manifest = {})
    {
        const QByteArray bytes = UpdateBundles::readFile(image);
        const QByteArray document =
            manifest.isEmpty() ? UpdateBundles::readFile(image + QStringLiteral(".json")) : manifest;
        m_server->on("GET", imageRoute,
                     [bytes](const LocalHttpsServer::Request&) { return LocalHttpsServer::Response::ok(bytes); });
        m_server->on("GET", QStringLiteral("/updates/manifest.json"), [document](const LocalHttpsServer::Request&) {
            return LocalHttpsServer::Response::json(document);
        });
    }

    struct Outcome
    {
        UpdateInstallerState installer;
        int quits = 0;
        int problems = 0;
    };

    // Checks, downloads and installs with the live installer while a stand-in for the
    // running application waits to be ended.
    Outcome update()
    {
        QProcess application;
        application.start(QStringLiteral("sleep"), {QStringLiteral("60")});
        if (!application.waitForStarted())
            return {};
        MemoryUpdateCheckSettings settings;
        auto problems = std::make_shared<RecordingProblemReporting>();
        AppUpdateInstaller installer(installerConfiguration(application.processId()));
        RecordingFileRevealer revealer;
        EndingQuitter quitter;
        quitter.application = &application;
        RecordingURLOpening browser;
        AppUpdateChecker::Dependencies dependencies{settings, problems, installer, revealer, quitter, browser};
        dependencies.endpoint = UpdateEndpoint{QStringLiteral("127.0.0.1"), m_server->port()};
        dependencies.tls = LocalHttpsServer::clientConfiguration();
        dependencies.downloadsFolder = [folder = path(QStringLiteral("Downloads"))] { return folder; };
        dependencies.runningVersion = [] { return QStringLiteral("1.5.0"); };
        AppUpdateChecker checker(std::move(dependencies));

        QCoro::waitFor(checker.checkNow(true));
        if (!checker.pendingUpdate())
            return {checker.installer(), quitter.requests, int(problems->reports().size())};
        checker.downloadAndInstall(*checker.pendingUpdate());
        (void)QTest::qWaitFor([&checker] { return checker.isUpdateTaskFinished(); }, 60000);
        application.kill();
        application.waitForFinished(10000);
        return {checker.installer(), quitter.requests, int(problems->reports().size())};
    }

    QByteArray installedMarker() const
    {
        return UpdateBundles::readFile(m_installed + QStringLiteral("/Contents/Resources/WhatsNew.md"));
    }

private Q_SLOTS:
    void initTestCase() { L10n::setKeyEchoMode(true); }

    void init()
    {
        m_root = std::make_unique<QTemporaryDir>();
        QVERIFY(m_root->isValid());
        m_server = std::make_unique<LocalHttpsServer>();
        QVERIFY(m_server->start());
        QVERIFY(QDir().mkpath(temporary()));
        m_installed = UpdateBundles::writeBundle(path(QStringLiteral("Applications")), QStringLiteral("Veltrane.app"),
                                                 identifier, QStringLiteral("1.5.0"), "old");
        m_release = UpdateBundles::writeBundle(path(QStringLiteral("release")), QStringLiteral("Veltrane.app"),
                                               identifier, QStringLiteral("1.6.0"), "new");
        QVERIFY(!m_installed.isEmpty() && !m_release.isEmpty());
        m_key = path(QStringLiteral("maker.pem"));
        QVERIFY(writeKey(m_key, UpdateBundles::testSeed()));
        qputenv("VELTRANE_TEST_LAUNCH_LOG", launchLog().toLocal8Bit());
    }

    void cleanup()
    {
        qunsetenv("VELTRANE_TEST_LAUNCH_LOG");
        m_server.reset();
        m_root.reset();
    }

    void scriptSignsAndAttachReadsTheImage()
    {
        const QString image = path(QStringLiteral("Veltrane-1.6.0.tar.xz"));
        const Run made = makeImage(m_release, image, m_key);
        QVERIFY2(made.status == 0, made.errors.constData());
        const QString publicKey = QString::fromLatin1(UpdateBundles::publicKey(UpdateBundles::testSeed()).toHex());
        QVERIFY2(made.output.contains("public key: " + publicKey.toLatin1()), made.output.constData());
        // The bundle given is left as it was; the image's copy carries the signature.
        QVERIFY(!QFileInfo::exists(m_release + QStringLiteral("/Contents/Signature")));
        const QJsonObject manifest =
            QJsonDocument::fromJson(UpdateBundles::readFile(image + QStringLiteral(".json"))).object();
        QCOMPARE(manifest.value(QStringLiteral("version")).toString(), QStringLiteral("1.6.0"));
        QCOMPARE(manifest.value(QStringLiteral("sha256")).toString(), sha256Hex(UpdateBundles::readFile(image)));
        QCOMPARE(manifest.value(QStringLiteral("minimumLinuxVersion")).toString(), QStringLiteral("1.0"));

        const QString mountPoint = path(QStringLiteral("tmp/ipsw-update-1"));
        QVERIFY(QDir().mkpath(mountPoint));
        const Run attached = hdiutil(attachArguments(image, mountPoint));
        QVERIFY2(attached.status == 0, attached.errors.constData());
        QVERIFY(attached.output.isEmpty());
        // Private and closed to writing; the program keeps its mode.
        struct stat mode{};
        QVERIFY(::stat(QFile::encodeName(mountPoint).constData(), &mode) == 0);
        QCOMPARE(mode.st_mode & 07777, mode_t(0500));
        const QString app = mountPoint + QStringLiteral("/Veltrane.app");
        QCOMPARE(AppUpdateInstaller::locateApp(mountPoint), app);
        QVERIFY(QFileInfo(app + QStringLiteral("/Contents/MacOS/Veltrane")).isExecutable());
        BundleSignatureVerifier verifier({{team, UpdateBundles::publicKey(UpdateBundles::testSeed())}});
        QCOMPARE(verifier.refusal(app, BundleSignatureVerifier::requirementFor(team), 0), std::nullopt);

        // Detaching removes only a folder an attach marked; a second detach finds nothing.
        const QString other = path(QStringLiteral("tmp/not-attached"));
        QVERIFY(UpdateBundles::writeFile(other + QStringLiteral("/keep"), "keep"));
        QCOMPARE(hdiutil({QStringLiteral("detach"), other, QStringLiteral("-force"), QStringLiteral("-quiet")}).status,
                 1);
        QVERIFY(QFileInfo::exists(other + QStringLiteral("/keep")));
        QCOMPARE(
            hdiutil({QStringLiteral("detach"), mountPoint, QStringLiteral("-force"), QStringLiteral("-quiet")}).status,
            0);
        QVERIFY(!QFileInfo::exists(mountPoint));
        QCOMPARE(
            hdiutil({QStringLiteral("detach"), mountPoint, QStringLiteral("-force"), QStringLiteral("-quiet")}).status,
            1);
    }

    void attachRefusesUnsafeImages_data()
    {
        QTest::addColumn<QByteArray>("members");
        QTest::newRow("not an archive") << QByteArray();
        QTest::newRow("parent folder") << QByteArray("add('App.app/../../escaped')");
        QTest::newRow("absolute name") << QByteArray("add('%ROOT%/escaped')");
        QTest::newRow("write through a link")
            << QByteArray("add('out', tarfile.SYMTYPE, link='../..')\nadd('out/escaped')");
        QTest::newRow("named pipe") << QByteArray("add('App.app/pipe', tarfile.FIFOTYPE)");
        QTest::newRow("device") << QByteArray("add('App.app/disk', tarfile.BLKTYPE)");
        QTest::newRow("reserved marker") << QByteArray("add('.veltrane-attached')");
    }

    void attachRefusesUnsafeImages()
    {
        QFETCH(QByteArray, members);
        const QString image = path(QStringLiteral("crafted.tar"));
        if (members.isEmpty())
            QVERIFY(UpdateBundles::writeFile(image, QByteArray(4096, 'z')));
        else
            QVERIFY(writeCraftedArchive(image, members.replace("%ROOT%", QFile::encodeName(m_root->path()))));
        const QString mountPoint = path(QStringLiteral("tmp/mount/point"));
        QVERIFY(QDir().mkpath(mountPoint));

        const Run attached = hdiutil(attachArguments(image, mountPoint));
        QCOMPARE(attached.status, 1);
        QVERIFY2(attached.errors.startsWith("veltrane-hdiutil: attach failed - "), attached.errors.constData());
        QCOMPARE(entriesOf(mountPoint), QStringList());
        QCOMPARE(entriesOf(path(QStringLiteral("tmp"))), QStringList{QStringLiteral("mount")});
        QCOMPARE(entriesOf(path(QStringLiteral("tmp/mount"))), QStringList{QStringLiteral("point")});
        QVERIFY(!QFileInfo::exists(path(QStringLiteral("escaped"))));
    }

    void attachNeedsAnEmptyFolderOfItsOwn()
    {
        const QString image = path(QStringLiteral("Veltrane-1.6.0.tar.xz"));
        QCOMPARE(makeImage(m_release, image, m_key).status, 0);
        const QString busy = path(QStringLiteral("tmp/busy"));
        QVERIFY(UpdateBundles::writeFile(busy + QStringLiteral("/mine"), "mine"));
        QCOMPARE(hdiutil(attachArguments(image, busy)).status, 1);
        QCOMPARE(entriesOf(busy), QStringList{QStringLiteral("mine")});
        const QString link = path(QStringLiteral("tmp/link"));
        QVERIFY(QDir().mkpath(path(QStringLiteral("elsewhere"))));
        QVERIFY(QFile::link(path(QStringLiteral("elsewhere")), link));
        QCOMPARE(hdiutil(attachArguments(image, link)).status, 1);
        QCOMPARE(entriesOf(path(QStringLiteral("elsewhere"))), QStringList());
        QCOMPARE(hdiutil({QStringLiteral("attach"), image}).status, 1); // no mount point
    }

    void copyKeepsModesLinksAndTimes()
    {
        const QString source = path(QStringLiteral("source/App.app"));
        QVERIFY(UpdateBundles::writeFile(source + QStringLiteral("/Contents/MacOS/App"), "#!/bin/sh\n", true));
        QVERIFY(UpdateBundles::writeFile(source + QStringLiteral("/Contents/Resources/data"), "data"));
        QVERIFY(QFile::link(QStringLiteral("../MacOS/App"), source + QStringLiteral("/Contents/Resources/program")));
        QVERIFY(::link(QFile::encodeName(source + QStringLiteral("/Contents/Resources/data")).constData(),
                       QFile::encodeName(source + QStringLiteral("/Contents/Resources/same")).constData())
                == 0);
        QVERIFY(::chmod(QFile::encodeName(source + QStringLiteral("/Contents/Resources")).constData(), 0750) == 0);
        // 2024-03-01 10:00 UTC on a file and a folder.
        const QDateTime past = QDateTime::fromSecsSinceEpoch(1709287200, Qt::UTC);
        const timespec times[2] = {{1709287200, 0}, {1709287200, 0}};
        for (const QString& relative : {QStringLiteral("/Contents/Resources/data"), QStringLiteral("/Contents/MacOS")})
            QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(source + relative).constData(), times, 0) == 0);

        const QString copy = path(QStringLiteral("staging/.hidden/App.app"));
        const Run copied =
            ditto({QStringLiteral("--norsrc"), QStringLiteral("--noextattr"), QStringLiteral("--noacl"), source, copy});
        QVERIFY2(copied.status == 0, copied.errors.constData());
        QVERIFY(QFileInfo(copy + QStringLiteral("/Contents/MacOS/App")).isExecutable());
        QCOMPARE(QFileInfo(copy + QStringLiteral("/Contents/Resources")).permissions() & 0x0777,
                 QFileInfo(source + QStringLiteral("/Contents/Resources")).permissions() & 0x0777);
        QCOMPARE(QFileInfo(copy + QStringLiteral("/Contents/Resources/program")).symLinkTarget(),
                 copy + QStringLiteral("/Contents/MacOS/App"));
        QVERIFY(QFileInfo(copy + QStringLiteral("/Contents/Resources/program")).isSymLink());
        QCOMPARE(QFileInfo(copy + QStringLiteral("/Contents/Resources/data")).lastModified().toUTC(), past);
        QCOMPARE(QFileInfo(copy + QStringLiteral("/Contents/MacOS")).lastModified().toUTC(), past);
        struct stat data{}, same{};
        QVERIFY(::stat(QFile::encodeName(copy + QStringLiteral("/Contents/Resources/data")).constData(), &data) == 0);
        QVERIFY(::stat(QFile::encodeName(copy + QStringLiteral("/Contents/Resources/same")).constData(), &same) == 0);
        QCOMPARE(data.st_ino, same.st_ino);

        const Run missing = ditto({path(QStringLiteral("nothing")), path(QStringLiteral("copy"))});
        QCOMPARE(missing.status, 1);
        QVERIFY(missing.errors.startsWith("veltrane-ditto: "));
        QCOMPARE(ditto({QStringLiteral("-c"), source, copy}).status, 1);
    }

    void signedImageIsInstalledAndTheNewCopyStarts()
    {
        const QString image = path(QStringLiteral("Veltrane-1.6.0.tar.xz"));
        QCOMPARE(makeImage(m_release, image, m_key).status, 0);
        serve(image);

        const Outcome outcome = update();
        QVERIFY2(outcome.installer == UpdateInstallerState::installing(), qPrintable(outcome.installer.debugText()));
        QCOMPARE(outcome.quits, 1);
        QCOMPARE(outcome.problems, 0);

        QTRY_COMPARE_WITH_TIMEOUT(UpdateBundles::readFile(launchLog()), QByteArray("new\n"), 30000);
        QCOMPARE(installedMarker(), "# new\n");
        QVERIFY(QFileInfo(m_installed + QStringLiteral("/Contents/Signature/files.sha256.sig")).isFile());
        // The swap cleans up after itself: no previous copy, staging folder, mount or script.
        QTRY_COMPARE_WITH_TIMEOUT(entriesOf(temporary()), QStringList(), 10000);
        QCOMPARE(entriesOf(path(QStringLiteral("Applications"))), QStringList{QStringLiteral("Veltrane.app")});
        QCOMPARE(entriesOf(path(QStringLiteral("Downloads"))), QStringList{QStringLiteral("Veltrane-1.6.0.tar.xz")});
    }

    void wrongImageIsRefusedAndNothingSwapped_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("signed by another key") << "other key";
        QTest::newRow("file changed after signing") << "changed file";
        QTest::newRow("signed list edited") << "edited list";
        QTest::newRow("update manifest names another digest") << "digest";
    }

    void wrongImageIsRefusedAndNothingSwapped()
    {
        QFETCH(QString, fault);
        const QString image = path(QStringLiteral("Veltrane-1.6.0.tar.xz"));
        QString key = m_key;
        if (fault == QLatin1String("other key")) {
            key = path(QStringLiteral("other.pem"));
            QVERIFY(writeKey(key, UpdateBundles::otherSeed()));
        }
        QCOMPARE(makeImage(m_release, image, key).status, 0);
        QByteArray manifest = UpdateBundles::readFile(image + QStringLiteral(".json"));
        if (fault == QLatin1String("changed file") || fault == QLatin1String("edited list")) {
            // Unpacked, altered and packed again the way the script packs.
            const QString unpacked = path(QStringLiteral("unpacked"));
            QVERIFY(QDir().mkpath(unpacked));
            QCOMPARE(runProgram(QStringLiteral("tar"), {QStringLiteral("-xf"), image, QStringLiteral("-C"), unpacked})
                         .status,
                     0);
            const QString app = unpacked + QStringLiteral("/Veltrane.app");
            if (fault == QLatin1String("changed file")) {
                QVERIFY(
                    UpdateBundles::writeFile(app + QStringLiteral("/Contents/Resources/WhatsNew.md"), "# tampered\n"));
            } else {
                const QString list = app + QStringLiteral("/") + QLatin1String(BundleManifest::manifestPath);
                QByteArray text = UpdateBundles::readFile(list);
                text.replace("WhatsNew.md", "WhatsNew.mD");
                QVERIFY(UpdateBundles::writeFile(list, text));
            }
            QCOMPARE(runProgram(QStringLiteral("tar"),
                                {QStringLiteral("-cJf"), image, QStringLiteral("-C"), unpacked,
                                 QStringLiteral("Veltrane.app")})
                         .status,
                     0);
            QJsonObject object =
                QJsonDocument::fromJson(UpdateBundles::readFile(image + QStringLiteral(".json"))).object();
            object.insert(QStringLiteral("sha256"), sha256Hex(UpdateBundles::readFile(image)));
            manifest = QJsonDocument(object).toJson();
        }
        if (fault == QLatin1String("digest")) {
            QJsonObject object = QJsonDocument::fromJson(manifest).object();
            object.insert(QStringLiteral("sha256"), sha256Hex("another image"));
            manifest = QJsonDocument(object).toJson();
        }
        serve(image, manifest);

        const Outcome outcome = update();
        QCOMPARE(outcome.installer.kind(), UpdateInstallerState::Kind::failed);
        QCOMPARE(outcome.quits, 0);
        QCOMPARE(installedMarker(), "# old\n");
        QCOMPARE(entriesOf(path(QStringLiteral("Applications"))), QStringList{QStringLiteral("Veltrane.app")});
        QCOMPARE(entriesOf(temporary()), QStringList());
        QTest::qWait(300);
        QVERIFY(!QFileInfo::exists(launchLog()));
    }
};

VELTRANE_TEST_MAIN(UpdateImageTest)
#include "tst_updateimage.moc"

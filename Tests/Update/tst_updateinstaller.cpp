#include "Support/Fixtures/FakeTool.h"
#include "Support/Fixtures/TaskOutcome.h"
#include "Support/Fixtures/UnstartableTool.h"
#include "Support/TestProgram/TestMain.h"
#include "Update/AppUpdateInstaller.h"
#include "Update/BundleSignatureVerifier.h"
#include "Update/ReadBuffer.h"
#include "UpdateBundleFixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

// Lets the error type be stored in a test table column and fetched back with QFETCH. The macro has
// to stand outside every namespace.
Q_DECLARE_METATYPE(AppUpdateInstallError)

namespace {

// Used both as the configured team and as the verifier's key for looking up the public key, so the
// two must stay equal for a signature to be accepted.
const QString team = QStringLiteral("TESTTEAM01");
const QString identifier = QStringLiteral("Brenhold.Veltrane");

// A verifier that can only say no, as the platform's fallback does.
class RefusingVerifier final : public CodeSignatureVerifying
{
public:
    bool satisfies(const QString&, const QString&, quint32) const override { return false; }
};

// Turns a captured exception into one line for a failed check's message. The error text is cut to
// 80 characters because a staging failure can carry 16384 of them. An exception that is neither of
// the two caught types passes through to the caller.
QString describe(const std::exception_ptr& error)
{
    if (!error)
        return QStringLiteral("no error");
    try {
        std::rethrow_exception(error);
    } catch (const AppUpdateInstallError& installError) {
        return QStringLiteral("AppUpdateInstallError %1 \"%2\" %3")
            .arg(int(installError.errorCase()))
            .arg(installError.text().left(80))
            .arg(installError.count());
    } catch (const std::exception& other) {
        return QString::fromUtf8(other.what());
    }
}

// The hidden staging folders beside the installed bundle.
QStringList stagingFolders(const QString& applications)
{
    // The folder names begin with a dot, so without QDir::Hidden the list would be empty and the
    // clean-up checks would pass for the wrong reason.
    return QDir(applications)
        .entryList({QStringLiteral(".veltrane-update-*")}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
}

} // namespace

// QTestLib calls init() and cleanup() around each test function and each row of a data table, so a
// test may change the volume, the scripts or the configuration freely without affecting the next.
class TestUpdateInstaller : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_root;
    std::unique_ptr<FakeTool> m_hdiutil;
    std::unique_ptr<FakeTool> m_ditto;
    std::unique_ptr<FakeTool> m_bash;
    // The folder searched for staging leftovers. A test that moves the installed bundle elsewhere
    // must move this along with it.
    QString m_applications;
    QString m_installed;
    // Plain folder standing for the contents of the disk image. Tests shape what the installer
    // finds by editing it before the install.
    QString m_volume;
    // Holds only placeholder bytes: the scripted attach never reads it and copies m_volume
    // instead.
    QString m_image;
    AppUpdateInstaller::Configuration m_configuration;

    QString path(const QString& relative) const { return m_root->filePath(relative); }

    // The attach copies the volume's contents to the mount point; the detach empties it.
    void scriptHdiutil(const QByteArray& attachFailure = {})
    {
        // The positions follow attachArguments() and detachArguments(): $4 is the mount point of
        // an attach and $2 that of a detach. The path of m_volume is fixed here, but its contents
        // are copied only when the attach runs, so later edits to the volume still take effect. A
        // given attachFailure line runs before the copy, so "exit 1" leaves the mount point
        // unfilled.
        QVERIFY(m_hdiutil->setScript("case \"$1\" in\n"
                                     "attach) "
                                     + (attachFailure.isEmpty() ? QByteArray() : attachFailure + "\n") + "  cp -R "
                                     + FakeTool::shellQuote(m_volume)
                                     + "/. \"$4\" ;;\n"
                                       "detach) rm -rf \"$2\" ;;\n"
                                       "esac\n"));
    }

    // The complete, ordered argument list of an attach. The mount point is passed in because its
    // name is different for each install; tests read it from the recorded call at index 3.
    QStringList attachArguments(const QString& mountPoint) const
    {
        return {QStringLiteral("attach"),      m_image,
                QStringLiteral("-mountpoint"), mountPoint,
                QStringLiteral("-nobrowse"),   QStringLiteral("-readonly"),
                QStringLiteral("-noverify"),   QStringLiteral("-quiet")};
    }

    static QStringList detachArguments(const QString& mountPoint)
    {
        return {QStringLiteral("detach"), mountPoint, QStringLiteral("-force"), QStringLiteral("-quiet")};
    }

private Q_SLOTS:
    void init()
    {
        m_root = std::make_unique<QTemporaryDir>();
        QVERIFY(m_root->isValid());
        m_applications = path(QStringLiteral("Applications"));
        // The last argument ends up in WhatsNew.md as "# old", against "# new" for the bundle in
        // the volume. Tests tell the two copies apart by that line.
        m_installed = UpdateBundles::writeBundle(m_applications, QStringLiteral("Veltrane.app"), identifier,
                                                 QStringLiteral("1.5.0"), "old");
        m_volume = path(QStringLiteral("volume"));
        const QString app = UpdateBundles::writeBundle(m_volume, QStringLiteral("Veltrane.app"), identifier,
                                                       QStringLiteral("1.6.0"), "new");
        QVERIFY(!m_installed.isEmpty() && !app.isEmpty());
        // Signing comes after the bundle's files are written, since a file changed afterwards no
        // longer matches the signature. The "altered" scenario relies on this.
        QVERIFY(UpdateBundles::signBundle(app));
        // A second entry in the volume that is not an application, which the search for the one
        // application has to pass over.
        QVERIFY(QDir().mkpath(m_volume + QStringLiteral("/.hidden folder")));
        m_image = path(QStringLiteral("Veltrane-1.6.0.dmg"));
        QVERIFY(UpdateBundles::writeFile(m_image, "image"));
        QVERIFY(QDir().mkpath(path(QStringLiteral("tmp"))));

        m_hdiutil = std::make_unique<FakeTool>(QStringLiteral("hdiutil"));
        m_ditto = std::make_unique<FakeTool>(QStringLiteral("ditto"));
        m_bash = std::make_unique<FakeTool>(QStringLiteral("bash"));
        QVERIFY(m_hdiutil->isValid() && m_ditto->isValid() && m_bash->isValid());
        // Has to follow the assignment of m_volume, whose path goes into the script.
        scriptHdiutil();
        // The real call passes three options first, so $4 is the source and $5 the destination.
        // The destination must not exist yet, or cp -R would put the bundle inside it rather than
        // under its name.
        QVERIFY(m_ditto->setScript("cp -R \"$4\" \"$5\"\n"));

        // Starts from a fresh object so that a tool path, verifier or folder set by an earlier row
        // does not carry over.
        m_configuration = AppUpdateInstaller::Configuration();
        m_configuration.installedBundle = m_installed;
        m_configuration.bundleIdentifier = identifier;
        m_configuration.runningVersion = QStringLiteral("1.5.0");
        m_configuration.tools.hdiutil = m_hdiutil->path();
        m_configuration.tools.ditto = m_ditto->path();
        m_configuration.tools.bash = m_bash->path();
        // Knows one team with one public key, which matches the key the volume's bundle was signed
        // with.
        m_configuration.verifier = std::make_shared<BundleSignatureVerifier>(
            QHash<QString, QByteArray>{{team, UpdateBundles::publicKey(UpdateBundles::testSeed())}});
        m_configuration.teamIdentifier = team;
        m_configuration.temporaryFolder = path(QStringLiteral("tmp"));
        // A fixed number, so that the expected swap script can be compared exactly.
        m_configuration.processId = 4242;
    }

    void cleanup()
    {
        m_hdiutil.reset();
        m_ditto.reset();
        m_bash.reset();
        m_root.reset();
    }

    void installsWithExactToolCallsAndStartsTheSwap()
    {
        AppUpdateInstaller installer(m_configuration);
        QCOMPARE(installer.installLocationProblem(), std::nullopt);
        const auto outcome = finish(installer.install(m_image, QStringLiteral("1.6.0")));
        QVERIFY2(outcome->finished() && !outcome->error, qPrintable(describe(outcome->error)));

        // One call means the attach alone: after a successful install there is no detach, because
        // the swap script still needs the mount.
        QCOMPARE(m_hdiutil->invocationCount(), 1);
        const QString mountPoint = m_hdiutil->invocations().first().value(3);
        // The mount point sits directly in the configured temporary folder, under a fresh name
        // ending in an upper-case UUID.
        QCOMPARE(QFileInfo(mountPoint).absolutePath(), path(QStringLiteral("tmp")));
        QVERIFY(QRegularExpression(QStringLiteral("\\Aipsw-update-[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\\z"))
                    .match(QFileInfo(mountPoint).fileName())
                    .hasMatch());
        QCOMPARE(m_hdiutil->invocations().first(), attachArguments(mountPoint));

        const QStringList staging = stagingFolders(m_applications);
        QCOMPARE(staging.size(), 1);
        // 36 characters are the 32 hexadecimal digits and 4 hyphens of a UUID.
        QVERIFY(QRegularExpression(QStringLiteral("\\A\\.veltrane-update-[0-9A-F-]{36}\\z"))
                    .match(staging.first())
                    .hasMatch());
        const QString staged = QDir(m_applications).filePath(staging.first() + QStringLiteral("/Veltrane.app"));
        QCOMPARE(
            m_ditto->invocations(),
            QList<QStringList>({{QStringLiteral("--norsrc"), QStringLiteral("--noextattr"), QStringLiteral("--noacl"),
                                 mountPoint + QStringLiteral("/Veltrane.app"), staged}}));

        // The swap runs detached: its fake records the call once it has started.
        QTRY_COMPARE_WITH_TIMEOUT(m_bash->invocationCount(), 1, 10000);
        // The script's path is the only argument to bash; the values it needs are written into the
        // script's text.
        const QString script = m_bash->invocations().first().value(0);
        QCOMPARE(m_bash->invocations().first().size(), 1);
        QCOMPARE(QFileInfo(script).absolutePath(), path(QStringLiteral("tmp")));
        QVERIFY(QRegularExpression(QStringLiteral("\\Aipsw-update-swap-[0-9A-F-]{36}\\.sh\\z"))
                    .match(QFileInfo(script).fileName())
                    .hasMatch());
        // The mask covers the owner, user, group and other bits, so this also proves that group
        // and others get nothing. Qt reports both owner and user bits here because the test runs
        // as the file's owner.
        QCOMPARE(QFileInfo(script).permissions() & 0x7777,
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser | QFile::WriteUser
                     | QFile::ExeUser);
        // The expected text comes from the same function the installer offers, so this proves that
        // the install passed on the right staged, installed and mount paths, not that the wording
        // of the script is right.
        const SwapScript expected = AppUpdateInstaller::swapScript(m_configuration, staged, m_installed, mountPoint);
        QCOMPARE(QString::fromUtf8(UpdateBundles::readFile(script)), expected.text());
        QCOMPARE(expected.processId, 4242);
        QCOMPARE(expected.relaunch, m_installed + QStringLiteral("/Contents/MacOS/Veltrane"));

        // Nothing in the application folder moved; the script owns the mount and the copy.
        QCOMPARE(UpdateBundles::readFile(m_installed + QStringLiteral("/Contents/Resources/WhatsNew.md")), "# old\n");
        QCOMPARE(UpdateBundles::readFile(staged + QStringLiteral("/Contents/Resources/WhatsNew.md")), "# new\n");
        QVERIFY(QFileInfo(mountPoint + QStringLiteral("/Veltrane.app")).isDir());
    }

    // Each row names a scenario that failuresCleanUp() turns into one change to the fixture. A new
    // row needs a matching branch there, or the install succeeds and the row fails for lack of an
    // error. The attached and detached columns say which hdiutil calls the fake must have
    // recorded.
    void failuresCleanUp_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<AppUpdateInstallError>("expected");
        // The error's text is the tool's own launch message: only the case is compared.
        QTest::addColumn<bool>("caseOnly");
        QTest::addColumn<bool>("attached");
        QTest::addColumn<bool>("detached");

        using E = AppUpdateInstallError;
        const QString signedFile = QStringLiteral("file modified: Contents/MacOS/Veltrane");
        // Location problems are found before any tool runs, so both call columns are false.
        QTest::newRow("location: quote in bundle path")
            << "quote in bundle" << E::unsupportedPath() << false << false << false;
        QTest::newRow("location: no bundle")
            << "no bundle" << E::notInstalledInApplications({}) << true << false << false;
        // The attach is recorded but fails, so there is no mount to detach. In the next row the
        // fake is never reached and records nothing.
        QTest::newRow("mount: hdiutil fails") << "attach fails" << E::couldNotMount() << false << true << false;
        QTest::newRow("mount: hdiutil missing") << "no hdiutil" << E::couldNotMount() << false << false << false;
        QTest::newRow("locate: no application") << "no app" << E::noAppInImage() << false << true << true;
        QTest::newRow("locate: two applications")
            << "two apps" << E::ambiguousImageContents(2) << false << true << true;
        QTest::newRow("identity: not a bundle") << "not a bundle" << E::noAppInImage() << false << true << true;
        QTest::newRow("identity: other identifier")
            << "other identifier" << E::wrongBundleIdentifier() << false << true << true;
        QTest::newRow("identity: not newer")
            << "not newer" << E::notNewer(QStringLiteral("1.4.0")) << false << true << true;
        // The tool writes 40000 bytes to its error output, and only the first 16384 reach the
        // error's text.
        QTest::newRow("staging: copy fails with 40000 bytes of errors")
            << "copy fails" << E::stagingFailed(QString(16384, QLatin1Char('e'))) << false << true << true;
        // The cut at 16384 bytes falls inside a two-byte character, so the kept bytes are not
        // valid UTF-8 and the expected text is empty rather than partly decoded.
        QTest::newRow("staging: error prefix not UTF-8")
            << "copy fails mid-character" << E::stagingFailed({}) << false << true << true;
        QTest::newRow("staging: ditto missing") << "no ditto" << E::stagingFailed({}) << true << true << true;
        QTest::newRow("signature: unsigned")
            << "unsigned" << E::signatureRejected(QStringLiteral("code object is not signed at all")) << false << true
            << true;
        QTest::newRow("signature: altered") << "altered" << E::signatureRejected(signedFile) << false << true << true;
        QTest::newRow("signature: no key for the team")
            << "no key" << E::signatureRejected(QStringLiteral("requirement")) << false << true << true;
        // The verifier here answers only no, without a reason, yet the error must still carry this
        // text.
        QTest::newRow("signature: refusal without description")
            << "bare refusal" << E::signatureRejected(QStringLiteral("OSStatus -67050")) << false << true << true;
        // The quote is in the temporary folder's name and so in the mount point. It is refused
        // only after the attach, so the mount has to be undone.
        QTest::newRow("script: quote in mount point")
            << "quote in mount point" << E::unsupportedPath() << false << true << true;
        QTest::newRow("script: bash missing") << "no bash" << E::stagingFailed({}) << true << true << true;
        // Each tool the system cannot start, each way: the launch error, and what was made goes.
        for (const QString& way : UnstartableTool::ways()) {
            // The scenario string carries the tool and the way it fails, separated by spaces, and
            // is taken apart again in failuresCleanUp().
            QTest::addRow("mount: hdiutil %s", qPrintable(way))
                << "unstartable hdiutil " + way << E::couldNotMount() << false << false << false;
            QTest::addRow("staging: ditto %s", qPrintable(way))
                << "unstartable ditto " + way << E::stagingFailed({}) << true << true << true;
            QTest::addRow("script: bash %s", qPrintable(way))
                << "unstartable bash " + way << E::stagingFailed({}) << true << true << true;
        }
    }

    void failuresCleanUp()
    {
        QFETCH(QString, scenario);
        QFETCH(AppUpdateInstallError, expected);
        QFETCH(bool, caseOnly);
        QFETCH(bool, attached);
        QFETCH(bool, detached);

        const QString app = m_volume + QStringLiteral("/Veltrane.app");
        if (scenario == QLatin1String("quote in bundle")) {
            // The bundle moves to a folder with an apostrophe in its name, and m_applications
            // follows so that the staging check below looks in the right place.
            const QString quoted = path(QStringLiteral("Tom's Apps"));
            m_configuration.installedBundle = UpdateBundles::writeBundle(quoted, QStringLiteral("Veltrane.app"),
                                                                         identifier, QStringLiteral("1.5.0"), "old");
            m_applications = quoted;
        } else if (scenario == QLatin1String("no bundle")) {
            m_configuration.installedBundle.clear();
        } else if (scenario == QLatin1String("attach fails")) {
            scriptHdiutil("exit 1");
        } else if (scenario == QLatin1String("no hdiutil")) {
            m_configuration.tools.hdiutil = path(QStringLiteral("missing/hdiutil"));
        } else if (scenario == QLatin1String("no app")) {
            QVERIFY(QDir(app).removeRecursively());
            // Leaves the volume with a file but no application, so the search fails on kind and
            // not because the volume is empty.
            QVERIFY(UpdateBundles::writeFile(m_volume + QStringLiteral("/Install Veltrane.pkg"), "pkg"));
        } else if (scenario == QLatin1String("two apps")) {
            QVERIFY(
                !UpdateBundles::writeBundle(m_volume, QStringLiteral("Other.app"), identifier, QStringLiteral("1.6.0"))
                     .isEmpty());
        } else if (scenario == QLatin1String("not a bundle")) {
            // The folder keeps its .app name, so it is still located; the failure comes when its
            // identity is read.
            QVERIFY(QFile::remove(app + QStringLiteral("/Contents/Info.plist")));
        } else if (scenario == QLatin1String("other identifier")) {
            // Rewriting the property list also breaks the signature made in init(). That the
            // expected error is about the identifier shows that identity is checked before the
            // signature.
            QVERIFY(UpdateBundles::writeFile(
                app + QStringLiteral("/Contents/Info.plist"),
                UpdateBundles::infoPlist(QStringLiteral("Other.Maker"), QStringLiteral("1.6.0"))));
        } else if (scenario == QLatin1String("not newer")) {
            // 1.4.0 is neither the requested 1.6.0 nor newer than the running 1.5.0, so both ways
            // of passing are closed.
            QVERIFY(UpdateBundles::writeFile(app + QStringLiteral("/Contents/Info.plist"),
                                             UpdateBundles::infoPlist(identifier, QStringLiteral("1.4.0"))));
        } else if (scenario == QLatin1String("copy fails")) {
            // tr turns the zero bytes into the letter e, which gives error output of a known
            // length and content.
            QVERIFY(m_ditto->setScript("head -c 40000 /dev/zero | tr '\\0' e >&2\nexit 1\n"));
        } else if (scenario == QLatin1String("copy fails mid-character")) {
            // 16,383 bytes and the first byte of a two-byte character fit the limit.
            QVERIFY(m_ditto->setScript("head -c 16383 /dev/zero | tr '\\0' e >&2\nprintf '\\303\\251' >&2\nexit 3\n"));
        } else if (scenario == QLatin1String("no ditto")) {
            m_configuration.tools.ditto = path(QStringLiteral("missing/ditto"));
        } else if (scenario == QLatin1String("unsigned")) {
            QVERIFY(QDir(app + QStringLiteral("/Contents/Signature")).removeRecursively());
        } else if (scenario == QLatin1String("altered")) {
            // Changes a signed file but leaves the identifier and version alone, so the bundle
            // gets past the identity check and fails at the signature.
            QVERIFY(UpdateBundles::writeFile(app + QStringLiteral("/Contents/MacOS/Veltrane"), "#!/bin/sh\n", true));
        } else if (scenario == QLatin1String("no key")) {
            // An empty key table: the signature itself is intact, but no key is known for the
            // team.
            m_configuration.verifier = std::make_shared<BundleSignatureVerifier>(QHash<QString, QByteArray>());
        } else if (scenario == QLatin1String("bare refusal")) {
            m_configuration.verifier = std::make_shared<RefusingVerifier>();
        } else if (scenario == QLatin1String("quote in mount point")) {
            m_configuration.temporaryFolder = path(QStringLiteral("it's tmp"));
            QVERIFY(QDir().mkpath(m_configuration.temporaryFolder));
        } else if (scenario == QLatin1String("no bash")) {
            m_configuration.tools.bash = path(QStringLiteral("missing/bash"));
        }
        // Declared outside the branch so that the prepared tool lives until the install has
        // finished.
        std::optional<UnstartableTool> unstartable;
        if (scenario.startsWith(QLatin1String("unstartable "))) {
            // Field 1 is the tool and everything from field 2 on is the way, which may itself
            // contain spaces: "unstartable ditto a b" gives "ditto" and "a b".
            const QString tool = scenario.section(QLatin1Char(' '), 1, 1);
            unstartable.emplace(scenario.section(QLatin1Char(' '), 2), tool);
            QVERIFY(unstartable->isValid());
            QString& configured = tool == QLatin1String("hdiutil") ? m_configuration.tools.hdiutil
                : tool == QLatin1String("ditto")                   ? m_configuration.tools.ditto
                                                                   : m_configuration.tools.bash;
            configured = unstartable->path();
        }

        AppUpdateInstaller installer(m_configuration);
        const auto outcome = finish(installer.install(m_image, QStringLiteral("1.6.0")));
        QVERIFY(outcome->finished());
        const std::optional<AppUpdateInstallError> error = outcome->errorAs<AppUpdateInstallError>();
        QVERIFY2(error.has_value(), qPrintable(describe(outcome->error)));
        if (caseOnly) {
            // The launch message depends on the system, so it only has to be present.
            QCOMPARE(int(error->errorCase()), int(expected.errorCase()));
            QVERIFY(!error->text().isEmpty());
        } else {
            QVERIFY2(*error == expected, qPrintable(describe(outcome->error)));
        }

        // What the install made is gone again, and the installed application is untouched.
        QCOMPARE(m_hdiutil->invocationCount(), qsizetype(attached ? (detached ? 2 : 1) : 0) + 0);
        // The count check above returns from the test on a mismatch, so first() and at(1) are
        // within range here.
        if (attached) {
            const QString mountPoint = m_hdiutil->invocations().first().value(3);
            QCOMPARE(m_hdiutil->invocations().first(), attachArguments(mountPoint));
            if (detached)
                QCOMPARE(m_hdiutil->invocations().at(1), detachArguments(mountPoint));
            // After a detach the fake has removed the folder itself. When the attach failed the
            // fake removes nothing, so a folder made for the mount has to be removed by the
            // install.
            QVERIFY(!QFileInfo::exists(mountPoint));
        }
        QCOMPARE(stagingFolders(m_applications), QStringList());
        // The swap must not start after any failure, including the rows where bash itself is what
        // cannot be launched.
        QCOMPARE(m_bash->invocationCount(), 0);
        QCOMPARE(QDir(m_configuration.temporaryFolder)
                     .entryList({QStringLiteral("ipsw-update-swap-*")}, QDir::Files | QDir::Hidden),
                 QStringList());
        // The "no bundle" scenario clears this path, which leaves no installed file to read.
        if (!m_configuration.installedBundle.isEmpty())
            QCOMPARE(UpdateBundles::readFile(m_configuration.installedBundle
                                             + QStringLiteral("/Contents/Resources/WhatsNew.md")),
                     "# old\n");
    }

    // The folder has two problems at once, a quote in its path and no write permission. The test
    // fixes which of them is reported.
    void folderNotWritableComesBeforeTheQuote()
    {
        // Permission bits do not stop the superuser from writing, so the folder would count as
        // writable and the expected error would not appear.
        if (::geteuid() == 0)
            QSKIP("the superuser may write to every folder");
        const QString quoted = path(QStringLiteral("Tom's Apps"));
        m_configuration.installedBundle =
            UpdateBundles::writeBundle(quoted, QStringLiteral("Veltrane.app"), identifier, QStringLiteral("1.5.0"));
        // Comes after the bundle is written, which needs a writable folder.
        QVERIFY(QFile::setPermissions(quoted, QFile::ReadOwner | QFile::ExeOwner));
        const std::optional<AppUpdateInstallError> problem =
            AppUpdateInstaller::installLocationProblem(m_configuration);
        // Restored before the comparison, because a failed QCOMPARE returns at once and the
        // temporary folder could then not be removed.
        QFile::setPermissions(quoted, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(problem, AppUpdateInstallError::destinationNotWritable(quoted));
    }

    void locatesTheOneApplication()
    {
        // The volume holds one application and a hidden folder.
        QCOMPARE(AppUpdateInstaller::locateApp(m_volume), m_volume + QStringLiteral("/Veltrane.app"));
    }

    // The running version is 1.5.0 from init() in all rows. A bundle passes when the identifiers
    // agree and its version is either the expected one or newer than the running one. An empty
    // expected version means that none was asked for.
    void identity_data()
    {
        QTest::addColumn<std::optional<QString>>("runningIdentifier");
        QTest::addColumn<std::optional<QString>>("foundIdentifier");
        QTest::addColumn<std::optional<QString>>("foundVersion");
        QTest::addColumn<QString>("expectedVersion");
        QTest::addColumn<std::optional<AppUpdateInstallError>>("error");

        const std::optional<QString> id = identifier;
        const std::optional<QString> none;
        const std::optional<AppUpdateInstallError> passes;
        // Reinstalling the running version is allowed when it is exactly what was asked for: 1.5.0
        // is not newer than 1.5.0 but equals the expected version.
        QTest::newRow("equal to the expected version, not newer")
            << id << id << std::optional<QString>(QStringLiteral("1.5.0")) << "1.5.0" << passes;
        QTest::newRow("newer, no expected version")
            << id << id << std::optional<QString>(QStringLiteral("1.5.1")) << "" << passes;
        QTest::newRow("not newer and not the expected version")
            << id << id << std::optional<QString>(QStringLiteral("1.5.0")) << "1.6.0"
            << std::optional(AppUpdateInstallError::notNewer(QStringLiteral("1.5.0")));
        // With no version to show, the error carries a question mark in its place.
        QTest::newRow("no version, no expected version")
            << id << id << none << "" << std::optional(AppUpdateInstallError::notNewer(QStringLiteral("?")));
        // Two absent identifiers count as equal, while one absent and one present do not, as the
        // two rows after this show.
        QTest::newRow("both identifiers absent")
            << none << none << std::optional<QString>(QStringLiteral("1.6.0")) << "" << passes;
        QTest::newRow("found identifier absent") << id << none << std::optional<QString>(QStringLiteral("1.6.0")) << ""
                                                 << std::optional(AppUpdateInstallError::wrongBundleIdentifier());
        QTest::newRow("running identifier absent")
            << none << id << std::optional<QString>(QStringLiteral("1.6.0")) << ""
            << std::optional(AppUpdateInstallError::wrongBundleIdentifier());
    }

    void identity()
    {
        QFETCH(std::optional<QString>, runningIdentifier);
        QFETCH(std::optional<QString>, foundIdentifier);
        QFETCH(std::optional<QString>, foundVersion);
        QFETCH(QString, expectedVersion);
        QFETCH(std::optional<AppUpdateInstallError>, error);

        const QString app = m_volume + QStringLiteral("/Veltrane.app");
        // Replaces the property list only. The signature no longer fits, which does not matter
        // because verifyIdentity() is called on its own.
        QVERIFY(UpdateBundles::writeFile(app + QStringLiteral("/Contents/Info.plist"),
                                         UpdateBundles::infoPlist(foundIdentifier, foundVersion)));
        m_configuration.bundleIdentifier = runningIdentifier;
        std::optional<AppUpdateInstallError> thrown;
        // The check reports a problem by throwing, so a passing row leaves the optional empty.
        try {
            AppUpdateInstaller::verifyIdentity(m_configuration, app, expectedVersion);
        } catch (const AppUpdateInstallError& e) {
            thrown = e;
        }
        // Compared first, so that a row expecting an error stops here when none was thrown and the
        // dereference below has a value.
        QCOMPARE(thrown.has_value(), error.has_value());
        if (error)
            QVERIFY(*thrown == *error);
    }

    // Ten chunks of 4000 bytes offer 40000. The first four fill 16000, so the fifth, made of the
    // letter e, is cut after 384 bytes and the rest is dropped. The empty append at the start must
    // not change the result.
    void readBufferKeepsTheFirst16KiB()
    {
        ReadBuffer buffer;
        buffer.append({});
        for (int chunk = 0; chunk < 10; ++chunk)
            buffer.append(QByteArray(4000, char('a' + chunk)));
        const QByteArray data = buffer.data();
        QCOMPARE(data.size(), 16384);
        QCOMPARE(data.left(4000), QByteArray(4000, 'a'));
        QCOMPARE(data.right(384), QByteArray(384, 'e'));
    }
};

// The test class is declared in a source file and not in a header, so the moc output has to be
// included after it for its slots to be found.
VELTRANE_GUILESS_TEST_MAIN(TestUpdateInstaller)
#include "tst_updateinstaller.moc"

/*
 * Checks how CompanionApp finds an installed copy, has its signature checked and then either
 * starts it or opens the web page. CompanionRig wires it to doubles for the registry, verifier,
 * browser and launcher, and the tests change what these answer between calls to see when a verdict
 * is reused. Without a trusted copy open() goes to the page; with one it goes to the launcher,
 * provided that a given firmware file can be opened. The last test covers the desktop entry files
 * that lead to the application and its command line.
 */
#include "Devices/CompanionApp.h"
#include "Devices/DesktopEntryApplications.h"
#include "Platform/LiveCodeSignatureVerifier.h"
#include "Support/Doubles/FixedApplicationRegistry.h"
#include "Support/Doubles/RecordingApplicationLauncher.h"
#include "Support/Doubles/RecordingURLOpening.h"
#include "Support/Doubles/ScriptedSignatureVerifier.h"
#include "Support/TestProgram/TestMain.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace {

const QUrl companionTestPage(QStringLiteral("https://tidewell.example/get"));

// The companion's services over fakes; the registry's answer can be changed between calls.
class MutableRegistry final : public ApplicationRegistry
{
public:
    QStringList applications(const QString& bundleIdentifier) const override
    {
        return bundleIdentifier == CompanionApp::bundleIdentifier ? registered : QStringList{};
    }

    QStringList registered;
};

struct CompanionRig
{
    CompanionRig()
        : registry(std::make_shared<MutableRegistry>()),
          verifier(std::make_shared<ScriptedSignatureVerifier>()),
          browser(std::make_shared<RecordingURLOpening>()),
          launcher(std::make_shared<RecordingApplicationLauncher>()),
          app(CompanionApp::Services{registry, verifier, browser, launcher, companionTestPage})
    {
    }

    // A companion copy at `name` in the temporary folder, registered, trusted when asked.
    QString install(const QString& name, bool genuine)
    {
        const QString path = folder.filePath(name);
        QFile file(path);
        // install() returns a value, so QVERIFY, which leaves with a plain return, cannot be used;
        // a file that cannot be written ends the program.
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(path));
        file.write("[Desktop Entry]\nExec=/opt/tidewell/bin/tidewell %F\n");
        file.close();
        // Replaces the list, so a second install() leaves the first file on disk but no longer
        // registered. aMovedCopyIsVerifiedAgain() relies on this.
        registry->registered = {path};
        if (genuine)
            verifier->trusted.insert(path);
        return path;
    }

    QString firmware(const QString& name)
    {
        const QString path = folder.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(path));
        file.write("ipsw");
        return path;
    }

    QTemporaryDir folder;
    std::shared_ptr<MutableRegistry> registry;
    std::shared_ptr<ScriptedSignatureVerifier> verifier;
    std::shared_ptr<RecordingURLOpening> browser;
    std::shared_ptr<RecordingApplicationLauncher> launcher;
    // Members are built in the order of declaration, and app takes the four pointers above, so it
    // has to stay after them.
    CompanionApp app;
};

void touchCompanion(const QString& path, int secondsLater)
{
    QFile file(path);
    // ReadWrite keeps the content, where WriteOnly alone would empty the file; setFileTime() needs
    // the file to be open.
    if (!file.open(QIODevice::ReadWrite))
        qFatal("cannot open %s", qPrintable(path));
    // A date two minutes ahead is sure to differ from the one install() left, even on file systems
    // with coarse time stamps.
    file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(secondsLater), QFileDevice::FileModificationTime);
}

} // namespace

class TestCompanionApp : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void checksTheSignatureAgainstTheMakersRequirement();
    void notInstalledOpensTheWebPage_data();
    void notInstalledOpensTheWebPage();
    void anotherTeamsCopyStaysRefusedUntilItChanges();
    void aMovedCopyIsVerifiedAgain();
    void openableFirmware_data();
    void openableFirmware();
    void installedOpensTheApplicationWithOrWithoutAFile();
    void installedWithABadFileOpensNothing();
    void theWebPageMustBeHttps_data();
    void theWebPageMustBeHttps();
    void theLiveVerifierTrustsNoCopy();
    void desktopEntriesAreFoundAndTheirCommandFilled_data();
    void desktopEntriesAreFoundAndTheirCommandFilled();
};

void TestCompanionApp::checksTheSignatureAgainstTheMakersRequirement()
{
    CompanionRig rig;
    const QString path = rig.install(QStringLiteral("com.brenhold.Tidewell.desktop"), true);
    QCOMPARE(rig.app.locate(), QUrl::fromLocalFile(path));
    // The requirement joins three conditions: a chain up to Apple, the identifier, and the team in
    // the signing certificate. Loosening one would let a copy from elsewhere match, so the text is
    // pinned as a whole.
    QCOMPARE(rig.verifier->lastRequirement,
             QStringLiteral("anchor apple generic and identifier \"com.brenhold.Tidewell\" and certificate "
                            "leaf[subject.OU] = \"R3TW9PQ7XN\""));
    QCOMPARE(rig.verifier->lastFlags, quint32(25));
    // An unchanged copy is not checked again.
    QCOMPARE(rig.app.locate(), QUrl::fromLocalFile(path));
    QCOMPARE(rig.verifier->checks, QStringList{path});
}

void TestCompanionApp::notInstalledOpensTheWebPage_data()
{
    QTest::addColumn<bool>("withFile");
    QTest::addColumn<bool>("registeredButRefused");
    // The expected answer says whether the request was carried out. The page opens in all four
    // rows, but it cannot take a file, so the rows with one expect false.
    QTest::addColumn<bool>("expected");
    QTest::newRow("nothing registered, no file") << false << false << true;
    QTest::newRow("nothing registered, with a file") << true << false << false;
    QTest::newRow("refused copy, no file") << false << true << true;
    QTest::newRow("refused copy, with a file") << true << true << false;
}

void TestCompanionApp::notInstalledOpensTheWebPage()
{
    QFETCH(bool, withFile);
    QFETCH(bool, registeredButRefused);
    QFETCH(bool, expected);
    CompanionRig rig;
    if (registeredButRefused)
        rig.install(QStringLiteral("tidewell.desktop"), false);
    std::optional<QUrl> firmware;
    if (withFile)
        firmware = QUrl::fromLocalFile(rig.firmware(QStringLiteral("Mac.ipsw")));
    QCOMPARE(rig.app.open(firmware), expected);
    QCOMPARE(rig.browser->opened, QList<QUrl>{companionTestPage});
    QVERIFY(rig.launcher->launches.isEmpty());

    // A browser that refuses the page: nothing was carried out.
    rig.browser->answer = false;
    QVERIFY(!rig.app.open(firmware));
}

// The verdict is kept for a path together with its modification date, refusals included. The new
// trust entry at first changes nothing, since the verifier is not asked; moving the file's date by
// 120 seconds brings the second check.
void TestCompanionApp::anotherTeamsCopyStaysRefusedUntilItChanges()
{
    CompanionRig rig;
    const QString path = rig.install(QStringLiteral("tidewell.desktop"), false);
    QCOMPARE(rig.app.locate(), std::nullopt);
    // The team is fixed meanwhile, but the copy on disk is the same: the verdict stands.
    rig.verifier->trusted.insert(path);
    QCOMPARE(rig.app.locate(), std::nullopt);
    QCOMPARE(rig.verifier->checks.size(), 1);
    // Updated in place (new modification date): checked again.
    touchCompanion(path, 120);
    QCOMPARE(rig.app.locate(), QUrl::fromLocalFile(path));
    QCOMPARE(rig.verifier->checks.size(), 2);
}

void TestCompanionApp::aMovedCopyIsVerifiedAgain()
{
    CompanionRig rig;
    const QString first = rig.install(QStringLiteral("first.desktop"), true);
    QCOMPARE(rig.app.locate(), QUrl::fromLocalFile(first));
    const QString second = rig.install(QStringLiteral("second.desktop"), false);
    QCOMPARE(rig.app.locate(), std::nullopt);
    // Back to the first copy: its verdict was forgotten, so it is checked once more.
    rig.registry->registered = {first};
    QCOMPARE(rig.app.locate(), QUrl::fromLocalFile(first));
    // One verdict is remembered at a time: the check of second pushes out the one of first.
    QCOMPARE(rig.verifier->checks, (QStringList{first, second, first}));
    // A vanished copy has no date; the check still runs and its verdict is kept.
    const QString gone = rig.folder.filePath(QStringLiteral("gone.desktop"));
    rig.registry->registered = {gone};
    QCOMPARE(rig.app.locate(), std::nullopt);
    QCOMPARE(rig.app.locate(), std::nullopt);
    // Three checks above and one for the missing file make 4; the second call of locate() reuses
    // the refusal.
    QCOMPARE(rig.verifier->checks.size(), 4);
}

void TestCompanionApp::openableFirmware_data()
{
    // Each text is the way the target is made, a colon, and the file name: "folder:Mac.ipsw" makes
    // a folder. "missing" has no branch in openableFirmware(), so nothing is created for it.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("expected");
    QTest::newRow("lower case") << "file:Mac.ipsw" << true;
    QTest::newRow("upper case extension") << "file:Mac.IPSW" << true;
    QTest::newRow("space in the name") << "file:Mac 15,1.ipsw" << true;
    QTest::newRow("other extension") << "file:Mac.zip" << false;
    QTest::newRow("folder named like firmware") << "folder:Mac.ipsw" << false;
    QTest::newRow("missing file") << "missing:Mac.ipsw" << false;
    QTest::newRow("https address") << "https:Mac.ipsw" << false;
    QTest::newRow("unreadable file") << "unreadable:Mac.ipsw" << false;
}

void TestCompanionApp::openableFirmware()
{
    QFETCH(QString, kind);
    QFETCH(bool, expected);
    const QString how = kind.section(u':', 0, 0);
    const QString name = kind.section(u':', 1);
    QTemporaryDir folder;
    const QString path = folder.filePath(name);
    QUrl url = QUrl::fromLocalFile(path);
    if (how == u"file" || how == u"unreadable") {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        if (how == u"unreadable") {
            if (::geteuid() == 0)
                QSKIP("every file is readable to the superuser");
            QVERIFY(file.setPermissions(QFileDevice::WriteOwner));
        }
    } else if (how == u"folder") {
        QVERIFY(QDir().mkpath(path));
    } else if (how == u"https") {
        url = QUrl(QStringLiteral("https://updates.cdn-apple.com/") + name);
    }
    QCOMPARE(CompanionApp::isOpenableFirmware(url), expected);
}

void TestCompanionApp::installedOpensTheApplicationWithOrWithoutAFile()
{
    CompanionRig rig;
    const QString application = rig.install(QStringLiteral("tidewell.desktop"), true);
    QVERIFY(rig.app.open());
    const QString firmware = rig.firmware(QStringLiteral("UniversalMac_15.1_24B83_Restore.IPSW"));
    QVERIFY(rig.app.open(QUrl::fromLocalFile(firmware)));
    // The launcher gets plain paths and not URLs, and an empty list when no file was given.
    const QList<RecordingApplicationLauncher::Launch> expected{{application, {}}, {application, {firmware}}};
    QCOMPARE(rig.launcher->launches, expected);
    QVERIFY(rig.browser->opened.isEmpty());
}

void TestCompanionApp::installedWithABadFileOpensNothing()
{
    CompanionRig rig;
    rig.install(QStringLiteral("tidewell.desktop"), true);
    const QString firmware = rig.firmware(QStringLiteral("Mac.ipsw"));
    QVERIFY(QFile::remove(firmware));
    QVERIFY(!rig.app.open(QUrl::fromLocalFile(firmware)));
    QVERIFY(!rig.app.open(QUrl(QStringLiteral("https://updates.cdn-apple.com/Mac.ipsw"))));
    QVERIFY(rig.launcher->launches.isEmpty());
    // A trusted copy is there, so a bad file must not lead to the web page, as a request does when
    // nothing is installed.
    QVERIFY(rig.browser->opened.isEmpty());
}

void TestCompanionApp::theWebPageMustBeHttps_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<bool>("opens");
    QTest::newRow("https") << "https://tidewell.example/" << true;
    QTest::newRow("http") << "http://tidewell.example/" << false;
    QTest::newRow("no host") << "https:///get" << false;
    QTest::newRow("file") << "file:///etc/passwd" << false;
    QTest::newRow("unset") << "" << false;
}

void TestCompanionApp::theWebPageMustBeHttps()
{
    QFETCH(QString, page);
    QFETCH(bool, opens);
    auto browser = std::make_shared<RecordingURLOpening>();
    CompanionApp app({std::make_shared<FixedApplicationRegistry>(), std::make_shared<ScriptedSignatureVerifier>(),
                      browser, std::make_shared<RecordingApplicationLauncher>(),
                      page.isEmpty() ? std::nullopt : std::optional<QUrl>(QUrl(page))});
    QCOMPARE(app.open(), opens);
    // The answer alone would not prove it: a refused address must not reach the browser at all.
    QCOMPARE(browser->opened.size(), opens ? 1 : 0);
}

void TestCompanionApp::theLiveVerifierTrustsNoCopy()
{
    CompanionRig rig;
    // The copy is trusted in the rig's scripted verifier, but live has a verifier of its own, so
    // this trust does not count. The file exists, so the refusal cannot come from a missing copy.
    const QString path = rig.install(QStringLiteral("tidewell.desktop"), true);
    CompanionApp live(
        {rig.registry, std::make_shared<LiveCodeSignatureVerifier>(), rig.browser, rig.launcher, companionTestPage});
    QCOMPARE(live.locate(), std::nullopt);
    QVERIFY(live.open());
    QVERIFY(rig.launcher->launches.isEmpty());
    QVERIFY(QFile::exists(path));
}

void TestCompanionApp::desktopEntriesAreFoundAndTheirCommandFilled_data()
{
    QTest::addColumn<QString>("exec");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("expected");
    // The space in the path shows that a file stays one argument and is not split like the command
    // text.
    const QStringList one{QStringLiteral("/fw/a b.ipsw")};
    QTest::newRow("file list code") << "/opt/t/tidewell --open %F" << one
                                    << QStringList{"/opt/t/tidewell", "--open", "/fw/a b.ipsw"};
    QTest::newRow("no code: files appended") << "tidewell" << one << QStringList{"tidewell", "/fw/a b.ipsw"};
    // The quotes hold the program's path together and are removed. %u has no file to fill it and
    // %i gives nothing, so neither leaves an empty argument behind.
    QTest::newRow("no file, url code") << "\"/opt/My Apps/tidewell\" %u %i" << QStringList{}
                                       << QStringList{"/opt/My Apps/tidewell"};
    QTest::newRow("percent sign") << "tidewell --ratio=50%%" << QStringList{} << QStringList{"tidewell", "--ratio=50%"};
    // Without a command there is no program to start, so the files must not become one by being
    // appended to an empty list.
    QTest::newRow("no command") << "" << one << QStringList{};
}

void TestCompanionApp::desktopEntriesAreFoundAndTheirCommandFilled()
{
    QFETCH(QString, exec);
    QFETCH(QStringList, files);
    QFETCH(QStringList, expected);
    QCOMPARE(DesktopEntryLauncher::command(exec, files), expected);

    QTemporaryDir user;
    QTemporaryDir system;
    const QString entry = system.filePath(QStringLiteral("com.brenhold.Tidewell.desktop"));
    QFile file(entry);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The action group comes first and has its own Exec, so a reader that takes the first Exec
    // would return "other". The spaces around the equals sign must not end up in the value.
    file.write(QStringLiteral("[Desktop Action New]\nExec=other\n[Desktop Entry]\nName=Tidewell\nExec = %1\n")
                   .arg(exec)
                   .toUtf8());
    file.close();
    const DesktopEntryRegistry registry({user.path(), system.path()});
    // The user's folder is empty and comes first in the list, so the search has to go on to the
    // second. The entry is found by its file name, the identifier followed by .desktop.
    QCOMPARE(registry.applications(CompanionApp::bundleIdentifier), QStringList{entry});
    QCOMPARE(registry.applications(QStringLiteral("com.apple.configurator.ui")), QStringList{});
    // execValue() returns the value as written, codes and quotes included; command() is what fills
    // them.
    QCOMPARE(DesktopEntryLauncher::execValue(entry), exec);
}

VELTRANE_GUILESS_TEST_MAIN(TestCompanionApp)
#include "tst_companionapp.moc"

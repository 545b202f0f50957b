/*
 * Checks three readers of the program's surroundings: bundle facts from an Info.plist, folders
 * derived from HOME, and system facts from release files. The plist and release-file tests write
 * made-up input into a temporary folder and pass its path in, so their results do not depend on
 * the machine. The others look at the running program and system themselves. The tests share no
 * fields, but pathsFollowHome changes HOME for the whole process and puts it back at its end.
 */
#include "Platform/BundleInfo.h"
#include "Platform/Paths.h"
#include "Platform/SystemInfo.h"

#include "BuildConfig.h"
#include "Support/TestProgram/TestMain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Writes a test input, replacing what was there. A failed open marks the test as failed but
// returns only from this helper. The bytes are on disk when it returns, because the file closes as
// it goes out of scope.
void writeFile(const QString& path, const QByteArray& bytes)
{
    // QFile creates a missing file but not its missing folders.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// The shared opening of the test plists; whoever appends to it must close both dict and plist.
const QByteArray plistHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n"
    "<dict>\n";

} // namespace

class TestPlatformInfo : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void bundleInfoReadsInfoPlist()
    {
        QTemporaryDir dir;
        const QString contents = dir.filePath(QStringLiteral("Veltrane.app/Contents"));
        QDir().mkpath(contents + QStringLiteral("/MacOS"));
        // Several entries are there to mislead a careless reader: a CFBundleVersion inside a
        // nested dictionary ahead of the real one, a key whose value is a boolean, and an array
        // holding a string. Only string values directly in the outer dictionary count.
        writeFile(contents + QStringLiteral("/Info.plist"),
                  plistHead
                      + "\t<key>LSEnvironment</key>\n"
                        "\t<dict><key>CFBundleVersion</key><string>nested, not ours</string></dict>\n"
                        "\t<key>LSUIElement</key>\n"
                        "\t<true/>\n"
                        "\t<key>CFBundleIdentifier</key>\n"
                        "\t<string>com.example.Other</string>\n"
                        "\t<key>CFBundleDocumentTypes</key>\n"
                        "\t<array><string>ignored</string></array>\n"
                        "\t<key>CFBundleShortVersionString</key>\n"
                        "\t<string>2.5.1</string>\n"
                        "\t<key>CFBundleVersion</key>\n"
                        "\t<string>  417 </string>\n"
                        "</dict>\n"
                        "</plist>\n");
        // The plist is looked for one level above the given directory, and the bundle path is two
        // levels above it.
        const BundleInfo info = BundleInfo::forExecutableDirectory(contents + QStringLiteral("/MacOS"));
        QCOMPARE(info.version(), QStringLiteral("2.5.1"));
        // The blanks around 417 in the file are trimmed.
        QCOMPARE(info.build(), QStringLiteral("417"));
        QCOMPARE(info.identifier(), QStringLiteral("com.example.Other"));
        QCOMPARE(info.bundlePath(), QDir::cleanPath(dir.filePath(QStringLiteral("Veltrane.app"))));
    }

    void bundleInfoFallsBackToBuildConstants_data()
    {
        QTest::addColumn<QByteArray>("plist"); // empty: no file at all
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("build");
        QTest::newRow("no file") << QByteArray() << VELTRANE_VERSION << VELTRANE_BUILD_NUMBER;
        // Broken off in the middle of a value: the 9 read before the error must not be used.
        QTest::newRow("malformed") << QByteArray("<plist><dict><key>CFBundleVersion</key><string>9") << VELTRANE_VERSION
                                   << VELTRANE_BUILD_NUMBER;
        // Each value falls back by itself: the empty version counts as missing, while build 77
        // from the same file is kept.
        QTest::newRow("one key missing, one empty") << plistHead
                + "<key>CFBundleVersion</key><string>77</string>"
                  "<key>CFBundleShortVersionString</key><string></string></dict></plist>"
                                                    << VELTRANE_VERSION << "77";
        // The integer 3 is no version, and the key before it must not pick up the next string: 5
        // belongs to the build alone.
        QTest::newRow("key without string") << plistHead
                + "<key>CFBundleShortVersionString</key><integer>3</integer>"
                  "<key>CFBundleVersion</key><string>5</string></dict></plist>"
                                            << VELTRANE_VERSION << "5";
    }

    void bundleInfoFallsBackToBuildConstants()
    {
        QFETCH(QByteArray, plist);
        QFETCH(QString, version);
        QFETCH(QString, build);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Contents/Info.plist"));
        // Without a write the Contents folder is missing as well as the file.
        if (!plist.isEmpty())
            writeFile(path, plist);
        const BundleInfo info = BundleInfo::fromInfoPlist(path);
        QCOMPARE(info.version(), version);
        QCOMPARE(info.build(), build);
        // No row names an identifier, so the constant is expected throughout.
        QCOMPARE(info.identifier(), QStringLiteral(VELTRANE_BUNDLE_IDENTIFIER));
        // Pins the constant's own value, as the comparison above would hold for any.
        QCOMPARE(QStringLiteral(VELTRANE_BUNDLE_IDENTIFIER), QStringLiteral("Brenhold.Veltrane"));
    }

    void testProgramIsNotInABundle()
    {
        // No Info.plist belongs to the test program, so main() has to equal the constants, with an
        // empty bundle path.
        QCOMPARE(BundleInfo::main(), BundleInfo::fromBuildConstants());
        QVERIFY(BundleInfo::main().bundlePath().isEmpty());
    }

    void pathsFollowHome()
    {
        const QByteArray saved = qgetenv("HOME");
        // The blank must survive in the paths and the slash at the end must go.
        qputenv("HOME", "/tmp/some home/");
        const QString library = QStringLiteral("/tmp/some home/Library");
        QCOMPARE(Paths::home(), QStringLiteral("/tmp/some home"));
        QCOMPARE(Paths::library(), library);
        // The application's name is spelled differently from folder to folder, so the expected
        // paths are written out in full instead of being built from one constant.
        QCOMPARE(Paths::applicationSupport(), library + "/Application Support/Veltrane");
        QCOMPARE(Paths::caches(), library + "/Caches/com.brenhold.Veltrane");
        QCOMPARE(Paths::groupContainer(), library + "/Group Containers/R3TW9PQ7XN.group.Brenhold.Veltrane");
        QCOMPARE(Paths::launchAgents(), library + "/LaunchAgents");
        QCOMPARE(Paths::logs(), library + "/Logs/Veltrane");
        QCOMPARE(Paths::preferencesFile(), library + "/Preferences/Brenhold.Veltrane.json");
        QCOMPARE(Paths::iTunesSoftwareUpdates(QStringLiteral("iPad")), library + "/iTunes/iPad Software Updates");
        // The order of the folders is compared too. The extra parentheses keep the commas in the
        // list from splitting the macro's arguments.
        QCOMPARE(Paths::systemFirmwareFolders(),
                 (QStringList{
                     library + "/iTunes/iPhone Software Updates",
                     library + "/Group Containers/K36BKF7T3D.group.com.apple.configurator/Library/Caches/Firmware"}));

        // With HOME empty, the answer is what QDir::homePath gives under the same setting, so HOME
        // may be restored only after the comparison.
        qputenv("HOME", "");
        QCOMPARE(Paths::home(), QDir::homePath());
        qputenv("HOME", saved);
    }

    void architectureIsTheBuildTarget()
    {
#if defined(__x86_64__)
        QCOMPARE(SystemInfo::buildArchitecture(), QStringLiteral("x86_64"));
#elif defined(__aarch64__)
        QCOMPARE(SystemInfo::buildArchitecture(), QStringLiteral("arm64"));
#endif
        const SystemInfo& current = SystemInfo::current();
        QCOMPARE(current.architecture, SystemInfo::buildArchitecture());
        // The actual names differ between machines, so they only have to be there.
        QVERIFY(!current.systemName.isEmpty());
        QVERIFY(!current.model.isEmpty());
        // Depends on the machine: this fails on a system older than the minimum.
        QVERIFY(current.meetsMinimumSystem());
    }

    void systemInfoReadsItsFiles()
    {
        QTemporaryDir dir;
        const QString osRelease = dir.filePath(QStringLiteral("os-release"));
        const QString debianVersion = dir.filePath(QStringLiteral("debian_version"));
        const QString productName = dir.filePath(QStringLiteral("product_name"));
        // PRETTY_NAME stands before NAME, so a key must match as a whole, and NAME holds escaped
        // quotes that have to be undone.
        writeFile(osRelease,
                  "# comment\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"
                  "NAME=\"Debian \\\"GNU\\\"/Linux\"\nVERSION_ID=\"12\"\nID=debian\n");
        writeFile(debianVersion, "12.11\n");
        writeFile(productName, "  Precision   5570\n");

        SystemInfo info = SystemInfo::read(osRelease, debianVersion, productName);
        QCOMPARE(info.systemName, QStringLiteral("Debian \"GNU\"/Linux"));
        // VERSION_ID says only 12; the Debian file continues it with 12.11 and so wins.
        QCOMPARE(info.systemVersion, QStringLiteral("12.11"));
        // A missing third part is filled with 0.
        QCOMPARE(info.versionTriple(), QStringLiteral("12.11.0"));
        QCOMPARE(info.displayName(), QStringLiteral("Debian \"GNU\"/Linux 12.11"));
        // Runs of blanks shrink to one, and those at the ends go.
        QCOMPARE(info.model, QStringLiteral("Precision 5570"));

        // A Debian version file that does not continue VERSION_ID ("trixie/sid") is ignored;
        // an unreadable model reads "unknown".
        writeFile(osRelease, "NAME=Ubuntu\nVERSION_ID=22.04.3\n");
        writeFile(debianVersion, "bookworm/sid\n");
        info = SystemInfo::read(osRelease, debianVersion, dir.filePath(QStringLiteral("missing")));
        QCOMPARE(info.systemName, QStringLiteral("Ubuntu"));
        // The parts are read as numbers, so 04 becomes 4.
        QCOMPARE(info.versionTriple(), QStringLiteral("22.4.3"));
        QCOMPARE(info.model, QStringLiteral("unknown"));
    }
};

VELTRANE_GUILESS_TEST_MAIN(TestPlatformInfo)
#include "tst_platforminfo.moc"

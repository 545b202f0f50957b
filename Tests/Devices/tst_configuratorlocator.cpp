/*
 * Checks how ConfiguratorLocator picks a cfgutil tool, how SignatureCache keeps verdicts and how
 * resolvingSymlinks follows links, using real files in a temporary folder. Most tests build a
 * Bundles fixture, tell a CountingVerifier which tool paths to accept, and get a locator from
 * Locating. They then compare both the answer and the list of paths the verifier was asked about,
 * because an extra question or one in the wrong order counts as a failure too. Fixture files and
 * trusted paths have to be in place before the locator is called.
 */
#include "Devices/ConfiguratorLocator.h"
#include "Devices/SignatureCache.h"
#include "Platform/CodeSignatureVerifying.h"
#include "Platform/LiveCodeSignatureVerifier.h"
#include "Platform/SymlinkResolution.h"
#include "Support/Doubles/FixedApplicationRegistry.h"
#include "Support/L10n/L10n.h"
#include "Support/TestProgram/TestMain.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <mutex>

namespace {

// A verifier for tests: trusts the paths it is told to and records every question.
class CountingVerifier final : public CodeSignatureVerifying
{
public:
    // One question as the locator put it. The requirement and flags are kept so that a test can
    // check them, since they have no influence on the verdict given here.
    struct Call
    {
        QString path;
        QString requirement;
        quint32 flags = 0;
    };

    // The verdict is a plain lookup of the path text, without resolving links. A link to a trusted
    // tool is therefore refused unless the locator resolves it first, which is what several rows
    // below depend on.
    bool satisfies(const QString& path, const QString& requirement, quint32 flags) const override
    {
        const std::lock_guard guard(m_lock);
        m_calls.append({path, requirement, flags});
        return trusted.contains(path);
    }

    // Keeps the order and the repeats of the questions, so comparing this list with an expected
    // one also shows a path that was verified twice or too early.
    QStringList askedPaths() const
    {
        const std::lock_guard guard(m_lock);
        QStringList paths;
        for (const Call& call : m_calls)
            paths.append(call.path);
        return paths;
    }

    QList<Call> calls() const
    {
        const std::lock_guard guard(m_lock);
        return m_calls;
    }

    // Read under the lock in satisfies() but filled by the tests without it, so insert paths
    // before handing the verifier to code that may call it.
    QSet<QString> trusted;

private:
    // Mutable, like the call list, because satisfies() is const in the interface and still has to
    // record.
    mutable std::mutex m_lock;
    mutable QList<Call> m_calls;
};

// A folder of Apple Configurator stand-ins:
//   A.app, B.app          bundles with an executable Contents/MacOS/cfgutil
//   Alias.app -> A.app    a linked bundle folder
//   bin/linkA             absolute link to A's tool; bin/relA a relative one
//   bin/plain             a file that is not executable
//   bin/dir               a folder
//   bin/dangling          a link to nothing; bin/missing does not exist
class Bundles
{
public:
    Bundles()
    {
        // Writing the tools also creates the bundle folders, which Alias.app and the links in bin
        // point at.
        for (const char* name : {"A", "B"})
            writeFile(tool(QString::fromLatin1(name)), "#!/bin/sh\nexit 0\n", true);
        // Creates bin along with bin/dir, so this has to come before the links that are placed in
        // bin.
        QDir().mkpath(path(QStringLiteral("bin/dir")));
        QFile::link(path(QStringLiteral("A.app")), path(QStringLiteral("Alias.app")));
        QFile::link(tool(QStringLiteral("A")), path(QStringLiteral("bin/linkA")));
        // The target text is stored as written and is read relative to bin, the folder holding the
        // link. The extra "./" makes sure that dots inside a link's target are handled as well.
        QFile::link(QStringLiteral("../A.app/Contents/MacOS/./cfgutil"), path(QStringLiteral("bin/relA")));
        QFile::link(path(QStringLiteral("nowhere")), path(QStringLiteral("bin/dangling")));
        writeFile(path(QStringLiteral("bin/plain")), "#!/bin/sh\n", false);
    }

    // QDir::filePath joins without cleaning, so dots in the relative part reach the code under
    // test unchanged.
    QString path(const QString& relative) const { return QDir(m_folder.path()).filePath(relative); }
    QString bundle(const QString& name) const { return path(name + QStringLiteral(".app")); }
    QString tool(const QString& name) const { return bundle(name) + QStringLiteral("/Contents/MacOS/cfgutil"); }

    void setInfoPlist(const QString& name, const QByteArray& contents) const
    {
        writeFile(bundle(name) + QStringLiteral("/Contents/Info.plist"), contents, false);
    }

    // A candidate by its short name: a bundle ("A", "Alias") or a stand-alone path ("bin/plain").
    ConfiguratorLocator::Candidate candidate(const QString& name) const
    {
        // The bin entries belong to no bundle and carry no application. Other names yield both the
        // tool and its bundle, so "Alias" gives a tool path that runs through the linked folder.
        if (name.startsWith(QLatin1String("bin/")))
            return {path(name), std::nullopt};
        return {tool(name), bundle(name)};
    }

    // Creates missing parent folders and replaces earlier contents. It is static so that a test
    // can add a file at a path of its own choice later on.
    static void writeFile(const QString& file, const QByteArray& contents, bool executable)
    {
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile out(file);
        // A failed QVERIFY records the failure and returns from this helper alone; the constructor
        // or test that called it carries on.
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(contents);
        out.close();
        // setPermissions replaces the whole set, so a file written without the executable flag
        // ends up with no execute bit, whatever the defaults of the system are.
        QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner;
        if (executable)
            permissions |= QFile::ExeOwner;
        out.setPermissions(permissions);
    }

private:
    QTemporaryDir m_folder;
};

// The version is pasted in without XML escaping, so pass plain text. An empty version still gives
// a well-formed list with an empty string element, which one of the status rows needs.
QByteArray xmlPlist(const QByteArray& version)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\"><dict><key>CFBundleIdentifier</key><string>com.apple.configurator.ui</string>"
           "<key>CFBundleShortVersionString</key><string>"
        + version + "</string></dict></plist>\n";
}

// Skipping empty parts makes "" an empty list. Otherwise it would be one empty name, and a row
// with no candidates would test a bundle called ".app".
QStringList splitNames(const QString& names)
{
    return names.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// Holds the verifier and cache that a test shares with its locators, so the test can count
// questions and entries after the locator has done its work.
struct Locating
{
    std::shared_ptr<CountingVerifier> verifier = std::make_shared<CountingVerifier>();
    std::shared_ptr<SignatureCache> cache = std::make_shared<SignatureCache>();

    // Without arguments the registry reports no installed bundle and no path is pinned, which
    // suits tests that hand their candidates or paths to the locator directly.
    ConfiguratorLocator locator(const QStringList& installed = {}, std::optional<QString> pinned = std::nullopt) const
    {
        auto registry = std::make_shared<FixedApplicationRegistry>(
            QHash<QString, QStringList>{{ConfiguratorLocator::bundleIdentifier, installed}});
        return ConfiguratorLocator(registry, verifier, cache, std::move(pinned));
    }
};

} // namespace

namespace QTest {
// Lets QCOMPARE print both statuses when they differ. Qt Test frees the text with delete[], hence
// qstrdup, and the specialisation has to stand before the first comparison that would use the
// general template.
template<>
char* toString(const ConfiguratorStatus& status)
{
    return qstrdup(status.debugText().toUtf8().constData());
}
} // namespace QTest

class ConfiguratorLocatorTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // In this mode a text comes out as its key followed by its arguments, as the detailLines rows
    // spell out, so the expectations do not depend on a translation.
    void initTestCase() { L10n::setKeyEchoMode(true); }

    // Candidates by short name (see Bundles), the tools the verifier trusts, the outcome as
    // "found:<tool>", "untrusted:<tool>" or "missing", and every tool the verifier was asked about.
    void resolution_data()
    {
        QTest::addColumn<QString>("candidates");
        QTest::addColumn<QString>("trusted");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("verified");

        // Five candidates lead to one file: the bundle twice, an absolute link, a relative link
        // and a linked folder. One question for A shows that duplicates are recognised after links
        // are resolved, and that a refusal is remembered during the walk.
        QTest::newRow("a bundle listed twice and links to it are verified once")
            << "A A bin/linkA bin/relA Alias" << "" << "untrusted:A" << "A";
        QTest::newRow("the first trusted wins over an earlier untrusted") << "A B" << "B" << "found:B" << "A B";
        QTest::newRow("a trusted bundle stops the walk") << "A B" << "A" << "found:A" << "A";
        QTest::newRow("a link to a trusted tool resolves to it") << "bin/linkA" << "A" << "found:A" << "A";
        // Both tools are refused and both are asked about, in list order, yet the result names B
        // because it came first.
        QTest::newRow("the first untrusted is reported") << "B A" << "" << "untrusted:B" << "B A";
        QTest::newRow("what is not an executable file is never untrusted")
            << "bin/plain bin/dir bin/dangling bin/missing" << "" << "missing" << "";
        QTest::newRow("nothing to look at") << "" << "" << "missing" << "";
    }

    // Hands the candidates straight to resolve(), so neither the registry nor the fixed locations
    // play a part here.
    void resolution()
    {
        QFETCH(QString, candidates);
        QFETCH(QString, trusted);
        QFETCH(QString, expected);
        QFETCH(QString, verified);

        const Bundles bundles;
        Locating locating;
        for (const QString& name : splitNames(trusted))
            locating.verifier->trusted.insert(bundles.tool(name));
        QList<ConfiguratorLocator::Candidate> list;
        for (const QString& name : splitNames(candidates))
            list.append(bundles.candidate(name));

        const ConfiguratorLocator::Resolution resolution = locating.locator().resolve(list);

        // Takes what follows the colon: "found:B" gives B. For "missing" the name is empty and the
        // path built from it is not used.
        const QString tool = bundles.tool(expected.section(QLatin1Char(':'), 1));
        if (expected.startsWith(QLatin1String("found:"))) {
            QCOMPARE(resolution.kind, ConfiguratorLocator::Resolution::Kind::found);
            QCOMPARE(resolution.tool.executable, tool);
        } else if (expected.startsWith(QLatin1String("untrusted:"))) {
            QCOMPARE(resolution.kind, ConfiguratorLocator::Resolution::Kind::untrusted);
            QCOMPARE(resolution.untrustedPath, tool);
        } else {
            QCOMPARE(resolution.kind, ConfiguratorLocator::Resolution::Kind::missing);
        }
        QStringList expectedAsked;
        for (const QString& name : splitNames(verified))
            expectedAsked.append(bundles.tool(name));
        // Compares order and number as well. For "A B" with A trusted the list must hold A alone,
        // which proves that B was not looked at.
        QCOMPARE(locating.verifier->askedPaths(), expectedAsked);
    }

    // The found tool keeps the bundle of the candidate that led to it, and the verifier is
    // given Apple's requirement exactly, with strict validation of every architecture.
    void verifierSeesTheRequirement()
    {
        const Bundles bundles;
        Locating locating;
        locating.verifier->trusted.insert(bundles.tool(QStringLiteral("A")));

        // The candidate's tool path runs through Alias.app, while the verifier trusts only the
        // path inside A.app. The result is found only if the link is resolved before the question
        // is asked.
        const auto resolution = locating.locator().resolve({bundles.candidate(QStringLiteral("Alias"))});

        QCOMPARE(resolution.tool.executable, bundles.tool(QStringLiteral("A")));
        QCOMPARE(resolution.tool.application, bundles.bundle(QStringLiteral("Alias")));
        const auto calls = locating.verifier->calls();
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls[0].requirement,
                 QStringLiteral("anchor apple generic and identifier \"com.apple.configurator.cfgutil\" and "
                                "(certificate leaf[field.1.2.840.113635.100.6.1.9] exists or certificate "
                                "1[field.1.2.840.113635.100.6.2.6] exists and certificate "
                                "leaf[field.1.2.840.113635.100.6.1.13] exists and certificate leaf[subject.OU] = "
                                "\"4WXS7A4F54\")"));
        QCOMPARE(calls[0].flags, quint32(0x11));
    }

    void candidateList()
    {
        // The installed bundle sits at one of the fixed locations, so its tool appears twice:
        // first from the argument, then from the fixed list. candidates() leaves the duplicate in,
        // and resolve() is where it costs no second check.
        const auto list = ConfiguratorLocator::candidates({QStringLiteral("/Applications/Apple Configurator.app")});
        QStringList executables;
        for (const auto& candidate : list)
            executables.append(candidate.executable + (candidate.application ? QString() : QStringLiteral(" (alone)")));
        QCOMPARE(executables,
                 QStringList({
                     "/Applications/Apple Configurator.app/Contents/MacOS/cfgutil",
                     "/Applications/Apple Configurator.app/Contents/MacOS/cfgutil",
                     "/Applications/Apple Configurator 2.app/Contents/MacOS/cfgutil",
                     "/Library/Apple Configurator 2/Bin/cfgutil (alone)",
                     "/usr/local/bin/cfgutil (alone)",
                     "/opt/homebrew/bin/cfgutil (alone)",
                 }));
    }

    // Installed bundles by short name, the tools trusted, what "A" and "B" have as
    // Info.plist ("-" none, "bin" a binary list, else an XML list with that version), whether
    // the system is new enough, the status.
    void status_data()
    {
        QTest::addColumn<QString>("installed");
        QTest::addColumn<QString>("trusted");
        QTest::addColumn<QStringList>("infoPlists");
        QTest::addColumn<bool>("systemNewEnough");
        QTest::addColumn<ConfiguratorStatus>("expected");

        const QStringList none{"-", "-"};
        QTest::newRow("nothing installed") << "" << "" << none << true << ConfiguratorStatus::notInstalled();
        QTest::newRow("nothing on an older system")
            << "" << "" << none << false << ConfiguratorStatus::systemTooOld(QStringLiteral("15.7"));
        // The path stays empty here because the fixture folder does not exist yet when the rows
        // are built; status() fills it in. The system is too old in this row, and the untrusted
        // tool is still what gets reported.
        QTest::newRow("untrusted") << "A" << "" << none << false << ConfiguratorStatus::untrusted({});
        QTest::newRow("ready with its version")
            << "A" << "A" << QStringList{"2.17", "-"} << true << ConfiguratorStatus::ready(QStringLiteral("2.17"));
        QTest::newRow("no Info.plist: ready without a version")
            << "A" << "A" << none << true << ConfiguratorStatus::ready(std::nullopt);
        QTest::newRow("a binary list is unreadable")
            << "A" << "A" << QStringList{"bin", "-"} << true << ConfiguratorStatus::ready(std::nullopt);
        QTest::newRow("an empty version is none")
            << "A" << "A" << QStringList{"", "-"} << true << ConfiguratorStatus::ready(std::nullopt);
        // A is the tool that runs but has no Info.plist, so the version comes from B, although B's
        // tool is not trusted.
        QTest::newRow("the version of another installed bundle")
            << "A B" << "A" << QStringList{"-", "2.18"} << true << ConfiguratorStatus::ready(QStringLiteral("2.18"));
    }

    void status()
    {
        QFETCH(QString, installed);
        QFETCH(QString, trusted);
        QFETCH(QStringList, infoPlists);
        QFETCH(bool, systemNewEnough);
        QFETCH(ConfiguratorStatus, expected);

        const Bundles bundles;
        Locating locating;
        QStringList applications;
        for (const QString& name : splitNames(installed))
            applications.append(bundles.bundle(name));
        for (const QString& name : splitNames(trusted))
            locating.verifier->trusted.insert(bundles.tool(name));
        // The first entry belongs to A and the second to B. With "-" nothing is written, which
        // leaves the bundle without an Info.plist.
        for (int i = 0; i < 2; ++i) {
            const QString name = QStringList{"A", "B"}[i];
            if (infoPlists[i] == QLatin1String("bin"))
                bundles.setInfoPlist(name, QByteArray("bplist00\xd1\x01\x02", 11));
            else if (infoPlists[i] != QLatin1String("-"))
                bundles.setInfoPlist(name, xmlPlist(infoPlists[i].toUtf8()));
        }
        if (expected.kind == ConfiguratorStatus::Kind::untrusted)
            expected.path = bundles.tool(QStringLiteral("A"));
        // Collects the minimum versions the locator asks about, so the test sees the question as
        // well as the effect of the answer.
        QList<QVersionNumber> asked;
        const auto check = [&](const QVersionNumber& minimum) {
            asked.append(minimum);
            return systemNewEnough;
        };

        QCOMPARE(locating.locator(applications).configuratorStatus(check), expected);
        // The system's age matters once no tool was found. One entry in the list shows that it was
        // asked about a single time, with 15.7.0 as the bound that the status shows as 15.7.
        if (expected.kind == ConfiguratorStatus::Kind::notInstalled
            || expected.kind == ConfiguratorStatus::Kind::systemTooOld)
            QCOMPARE(asked, QList<QVersionNumber>{QVersionNumber(15, 7, 0)});
    }

    // The verifier of this system refuses every tool: an executable cfgutil is untrusted.
    void liveVerifierRefuses()
    {
        const Bundles bundles;
        const auto registry = std::make_shared<FixedApplicationRegistry>(QHash<QString, QStringList>{
            {ConfiguratorLocator::bundleIdentifier, {bundles.bundle(QStringLiteral("A"))}}});
        // Uses the real verifier in place of the counting one, with a fresh cache so that no
        // earlier verdict can answer for it.
        const ConfiguratorLocator locator(registry, std::make_shared<LiveCodeSignatureVerifier>(),
                                          std::make_shared<SignatureCache>());
        QCOMPARE(locator.configuratorStatus(), ConfiguratorStatus::untrusted(bundles.tool(QStringLiteral("A"))));
        QCOMPARE(locator.resolveToolPath(), std::nullopt);
    }

    void detailLines_data()
    {
        QTest::addColumn<ConfiguratorStatus>("status");
        QTest::addColumn<QString>("text");

        QTest::newRow("ready") << ConfiguratorStatus::ready(QStringLiteral("2.17"))
                               << "settings.advanced.installer.ready_version 2.17";
        QTest::newRow("ready, no version")
            << ConfiguratorStatus::ready(std::nullopt) << "premium.settings.advanced.installer_detail";
        // This is the one row whose text includes the system description passed to detail(): the
        // required version comes first, then the running one.
        QTest::newRow("too old") << ConfiguratorStatus::systemTooOld(QStringLiteral("15.7"))
                                 << "settings.advanced.installer.system_too_old 15.7 Version 14.6 (Build 23G80)";
        QTest::newRow("untrusted") << ConfiguratorStatus::untrusted(QStringLiteral("/usr/local/bin/cfgutil"))
                                   << "settings.advanced.installer.untrusted /usr/local/bin/cfgutil";
        QTest::newRow("not installed") << ConfiguratorStatus::notInstalled()
                                       << "settings.advanced.installer.unavailable";
    }

    void detailLines()
    {
        QFETCH(ConfiguratorStatus, status);
        QFETCH(QString, text);
        QCOMPARE(status.detail(QStringLiteral("Version 14.6 (Build 23G80)")).text(), text);
    }

    // A verdict is asked for once per file version: again when the tool is touched.
    void verdictsAreCachedPerFileVersion()
    {
        const Bundles bundles;
        Locating locating;
        const QString tool = bundles.tool(QStringLiteral("A"));
        locating.verifier->trusted.insert(tool);
        const auto locator = locating.locator({bundles.bundle(QStringLiteral("A"))});

        // Three calls through two different methods share one verdict, so the count below is 1 and
        // not 3.
        QCOMPARE(locator.configuratorStatus(), ConfiguratorStatus::ready(std::nullopt));
        QCOMPARE(locator.configuratorStatus(), ConfiguratorStatus::ready(std::nullopt));
        QCOMPARE(locator.resolveToolPath(), tool);
        QCOMPARE(locating.verifier->askedPaths().size(), 1);

        // Changes the modification time and leaves the contents alone. That is enough to make the
        // stored verdict stale, so the next call asks again and the one after it does not: 2
        // questions in total.
        QFile file(tool);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QDateTime::fromSecsSinceEpoch(1700000000), QFileDevice::FileModificationTime));
        file.close();
        QCOMPARE(locator.resolveToolPath(), tool);
        QCOMPARE(locator.resolveToolPath(), tool);
        QCOMPARE(locating.verifier->askedPaths().size(), 2);
    }

    // A file that cannot be examined is not trusted, and that answer is not kept.
    void unexaminableFileIsNotCached()
    {
        const Bundles bundles;
        Locating locating;
        const QString path = bundles.path(QStringLiteral("bin/later"));
        // The verifier would accept this path, so the refusal below has to come from the locator,
        // which finds no file to examine.
        locating.verifier->trusted.insert(path);
        const auto locator = locating.locator();

        QVERIFY(!locator.isTrusted(path));
        QCOMPARE(locating.cache->count(), 0);
        QVERIFY(locating.verifier->askedPaths().isEmpty());

        // Had the first answer been stored, the path would still be refused now that the file
        // exists.
        Bundles::writeFile(path, "#!/bin/sh\n", true);
        QVERIFY(locator.isTrusted(path));
        QCOMPARE(locating.cache->count(), 1);
    }

    void cacheEmptiesPastItsSize()
    {
        SignatureCache cache;
        // The identities share a path and differ in one number, which is enough to make them
        // separate entries.
        const auto identity = [](int i) { return SignatureCache::Identity{QStringLiteral("/t"), i, 0, 0}; };
        // Stores 33 identities, 0 to 32, and keeps them all. The next store finds 33 entries,
        // empties the cache first and leaves just its own.
        for (int i = 0; i < 33; ++i)
            cache.store(true, identity(i));
        QCOMPARE(cache.count(), 33);
        cache.store(false, identity(0)); // replacing an entry also empties a full cache
        QCOMPARE(cache.count(), 1);
        QCOMPARE(cache.result(identity(0)), false);
        // Adds 32 entries to the one that was left, which brings the count back to 33 for the
        // second round.
        for (int i = 1; i < 33; ++i)
            cache.store(true, identity(i));
        cache.store(true, identity(33)); // the 34th identity
        QCOMPARE(cache.count(), 1);
        QCOMPARE(cache.result(identity(33)), true);
        // An unknown identity gives no value, which is different from a stored refusal such as the
        // one for identity 0 above.
        QCOMPARE(cache.result(identity(1)), std::nullopt);
    }

    // Pinned path (by short name, "" none), tools trusted, the path to run.
    void toolPath_data()
    {
        QTest::addColumn<QString>("pinned");
        QTest::addColumn<QString>("trusted");
        QTest::addColumn<QString>("expected");

        QTest::newRow("trusted tool") << "" << "A" << "A";
        QTest::newRow("untrusted tool") << "" << "" << "";
        // The expected path is the link itself: a pinned path is returned as given, without
        // resolving it to A's tool.
        QTest::newRow("pinned executable, unchecked") << "bin/linkA" << "" << "bin/linkA";
        // A pinned path that cannot be run gives no tool at all. There is no fallback to the
        // trusted bundle, which is installed in each of these rows.
        QTest::newRow("pinned non-executable beats a trusted tool") << "bin/plain" << "A" << "";
        QTest::newRow("pinned missing") << "bin/missing" << "A" << "";
    }

    void toolPath()
    {
        QFETCH(QString, pinned);
        QFETCH(QString, trusted);
        QFETCH(QString, expected);

        const Bundles bundles;
        Locating locating;
        for (const QString& name : splitNames(trusted))
            locating.verifier->trusted.insert(bundles.tool(name));
        // Serves the pinned and the expected column alike. An empty name becomes no value, so ""
        // means "not pinned" in one and "no tool to run" in the other.
        const auto named = [&](const QString& name) -> std::optional<QString> {
            if (name.isEmpty())
                return std::nullopt;
            return name.startsWith(QLatin1String("bin/")) ? bundles.path(name) : bundles.tool(name);
        };
        const auto locator = locating.locator({bundles.bundle(QStringLiteral("A"))}, named(pinned));

        QCOMPARE(locator.resolveToolPath(), named(expected));
        if (!pinned.isEmpty())
            QVERIFY(locating.verifier->askedPaths().isEmpty());
    }

    // Relative to the fixture folder; "@" stands for it in the expected path.
    void linkResolution_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");

        QTest::newRow("plain") << "bin/plain" << "@/bin/plain";
        QTest::newRow("dots") << "bin/./dir/../plain" << "@/bin/plain";
        QTest::newRow("link in the middle") << "Alias.app/Contents" << "@/A.app/Contents";
        QTest::newRow("relative link with dots") << "bin/relA" << "@/A.app/Contents/MacOS/cfgutil";
        // linkA leads to A.app/Contents/MacOS/cfgutil, so ".." gives A.app/Contents/MacOS.
        // Removing "linkA/.." as text beforehand would wrongly give bin.
        QTest::newRow(".. after a link leaves its target") << "bin/linkA/.." << "@/A.app/Contents/MacOS";
        QTest::newRow("missing rest kept") << "Alias.app/no/such/file" << "@/A.app/no/such/file";
        QTest::newRow("dangling link followed") << "bin/dangling" << "@/nowhere";
    }

    void linkResolution()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        const Bundles bundles;
        // The temporary folder may itself be reached through a link, and resolvingSymlinks would
        // follow that too, so the expected root has to be the canonical one.
        const QString root = QFileInfo(bundles.path(QStringLiteral("."))).canonicalFilePath();
        QCOMPARE(resolvingSymlinks(bundles.path(path)), expected.replace(QLatin1Char('@'), root));
    }

    void linkLoopStops()
    {
        const Bundles bundles;
        // The link names itself as its target, so following it makes no progress and the resolver
        // has to give up by itself.
        QFile::link(bundles.path(QStringLiteral("bin/loop")), bundles.path(QStringLiteral("bin/loop")));
        // Only the ending is compared: the looping link and the rest after it must be kept,
        // however the folder above them is spelled.
        QVERIFY(resolvingSymlinks(bundles.path(QStringLiteral("bin/loop/x"))).endsWith(QLatin1String("/bin/loop/x")));
    }
};

// The moc output is included below because the Q_OBJECT class is defined in this source file and
// not in a header.
VELTRANE_GUILESS_TEST_MAIN(ConfiguratorLocatorTest)
#include "tst_configuratorlocator.moc"

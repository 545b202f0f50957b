/*
 * Checks how the manifest of a bundle is composed and which bundles the signature verifier
 * accepts. A new bundle is written before each test and each data row; the test signs it with a
 * fixed test key, spoils one thing and asks the verifier through check. Refusals are compared by
 * stage and description, so a bundle refused for the wrong reason fails as well. The last test
 * takes the keys built into the program in place of the test's own.
 */
#include "BuildConfig.h"
#include "Support/TestProgram/TestMain.h"
#include "Update/BundleManifest.h"
#include "Update/BundleSignatureVerifier.h"
#include "UpdateBundleFixture.h"

#include <QTemporaryDir>
#include <QTest>

#include <functional>

#include <sys/stat.h>

namespace {

// Used both as the name of the key in testKeys and in the requirement that check asks for; the two
// must agree for a bundle to be accepted.
const QString team = QStringLiteral("TESTTEAM01");

// Holds only the public half of the key made from testSeed. The key of otherSeed is left out on
// purpose, so a signature made with it matches nothing here.
QHash<QString, QByteArray> testKeys()
{
    return {{team, UpdateBundles::publicKey(UpdateBundles::testSeed())}};
}

// An empty result means accepted. Both flags are set here, while the direct calls of satisfies
// pass 0, so the tests ask in both ways.
std::optional<CodeSignatureRefusal> check(const BundleSignatureVerifier& verifier, const QString& bundle,
                                          const QString& requirement = BundleSignatureVerifier::requirementFor(team))
{
    return verifier.refusal(bundle, requirement,
                            CodeSignatureVerifying::checkAllArchitectures | CodeSignatureVerifying::checkNestedCode);
}

} // namespace

class TestBundleSignature : public QObject
{
    Q_OBJECT

private:
    // One folder serves all the tests; init empties it, and its path stays the same.
    QTemporaryDir m_folder;
    QString m_bundle;

private Q_SLOTS:
    void init()
    {
        QVERIFY(m_folder.isValid());
        // This removes the folder itself as well, so mkpath has to make it again. Without the
        // cleaning, a link or pipe left by one row would still be in the bundle that the next row
        // signs.
        QDir(m_folder.path()).removeRecursively();
        QVERIFY(QDir().mkpath(m_folder.path()));
        m_bundle = UpdateBundles::writeBundle(m_folder.path(), QStringLiteral("Veltrane.app"),
                                              QStringLiteral("Brenhold.Veltrane"), QStringLiteral("1.6.0"));
        QVERIFY(!m_bundle.isEmpty());
    }

    void manifestListsEveryFileSorted()
    {
        // Composed before any signing, so the bundle holds just the three files that the fixture
        // wrote.
        const BundleManifest manifest = BundleManifest::compose(m_bundle);
        QVERIFY(manifest.isValid());
        const QList<QByteArray> lines = manifest.text.split('\n');
        QCOMPARE(lines.size(), 4); // three files and the empty piece after the last line feed
        QVERIFY(lines.at(0).endsWith("  Contents/Info.plist"));
        QVERIFY(lines.at(1).endsWith("  Contents/MacOS/Veltrane"));
        QVERIFY(lines.at(2).endsWith("  Contents/Resources/WhatsNew.md"));
        // The first column fills the indexes 0 to 63, so the first of the two spaces before the
        // path stands at 64.
        QCOMPARE(lines.at(0).indexOf(' '), 64);
        QVERIFY(lines.at(3).isEmpty());
    }

    void acceptsBundleSignedWithTheTestKey()
    {
        QVERIFY(UpdateBundles::signBundle(m_bundle));
        const BundleSignatureVerifier verifier(testKeys());
        QCOMPARE(check(verifier, m_bundle), std::nullopt);
        // The same question as a plain yes or no, which has to agree with the empty refusal above.
        QVERIFY(verifier.satisfies(m_bundle, BundleSignatureVerifier::requirementFor(team), 0));
    }

    void refuses_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<int>("stage");
        QTest::addColumn<QString>("description");
        // The stages travel as ints, the type of the column, and refuses casts the result in the
        // same way before comparing.
        const int unreadable = int(CodeSignatureRefusal::Stage::unreadable);
        const int requirement = int(CodeSignatureRefusal::Stage::requirement);
        const int validity = int(CodeSignatureRefusal::Stage::validity);

        QTest::newRow("unsigned") << "unsigned" << validity << "code object is not signed at all";
        QTest::newRow("altered file") << "altered" << validity << "file modified: Contents/MacOS/Veltrane";
        QTest::newRow("added file") << "added" << validity << "file added: Contents/MacOS/helper";
        QTest::newRow("removed file") << "removed" << validity << "file missing: Contents/Resources/WhatsNew.md";
        QTest::newRow("manifest rewritten") << "manifest rewritten" << validity << "invalid signature";
        QTest::newRow("signed with another key") << "wrong key" << validity << "invalid signature";
        QTest::newRow("symbolic link inside") << "symlink" << validity << "unsupported entry: Contents/lib";
        QTest::newRow("pipe inside") << "pipe" << validity << "unsupported entry: Contents/pipe";
        // In this row and the next two the bundle is properly signed and left alone, so the
        // refusal comes from the requirement or the keys and not from the files.
        QTest::newRow("requirement of another team") << "other team" << requirement << "requirement";
        QTest::newRow("requirement of another form") << "other form" << requirement << "requirement";
        QTest::newRow("no key built in") << "no key" << requirement << "requirement";
        QTest::newRow("no such bundle") << "missing" << unreadable << "unreadable";
    }

    void refuses()
    {
        QFETCH(QString, scenario);
        QFETCH(int, stage);
        QFETCH(QString, description);

        // Every scenario signs first, even the unsigned one, and spoils the bundle afterwards; a
        // change made earlier would be signed along with the rest. The wrong key scenario needs no
        // further step, as the signing itself is its fault.
        QVERIFY(UpdateBundles::signBundle(
            m_bundle, scenario == QLatin1String("wrong key") ? UpdateBundles::otherSeed() : UpdateBundles::testSeed()));
        QHash<QString, QByteArray> keys = testKeys();
        QString path = m_bundle;
        QString requirement = BundleSignatureVerifier::requirementFor(team);
        const QDir bundle(m_bundle);
        if (scenario == QLatin1String("unsigned")) {
            QVERIFY(QDir(bundle.filePath(QLatin1String(BundleManifest::signatureFolder))).removeRecursively());
        } else if (scenario == QLatin1String("altered")) {
            QVERIFY(UpdateBundles::writeFile(bundle.filePath(QStringLiteral("Contents/MacOS/Veltrane")),
                                             "#!/bin/sh\necho altered\n", true));
        } else if (scenario == QLatin1String("added")) {
            QVERIFY(UpdateBundles::writeFile(bundle.filePath(QStringLiteral("Contents/MacOS/helper")), "x", true));
        } else if (scenario == QLatin1String("removed")) {
            QVERIFY(QFile::remove(bundle.filePath(QStringLiteral("Contents/Resources/WhatsNew.md"))));
        } else if (scenario == QLatin1String("manifest rewritten")) {
            // The manifest made to match an altered file, with the old signature kept.
            QVERIFY(UpdateBundles::writeFile(bundle.filePath(QStringLiteral("Contents/MacOS/Veltrane")), "evil", true));
            // The files now agree with the manifest again, so the expected refusal is "invalid
            // signature" and not "file modified": only the signature over the manifest's text can
            // give the change away.
            QVERIFY(UpdateBundles::writeFile(bundle.filePath(QLatin1String(BundleManifest::manifestPath)),
                                             BundleManifest::compose(m_bundle).text));
        } else if (scenario == QLatin1String("symlink")) {
            // When init clears the folder, the link is removed and not the directory it points to.
            QVERIFY(QFile::link(QStringLiteral("/usr/lib"), bundle.filePath(QStringLiteral("Contents/lib"))));
        } else if (scenario == QLatin1String("pipe")) {
            // Opening a pipe for reading blocks until there is a writer, so a verifier that tried
            // to read this entry like a file could hang. It is expected to be refused by its type.
            QCOMPARE(::mkfifo(QFile::encodeName(bundle.filePath(QStringLiteral("Contents/pipe"))).constData(), 0600),
                     0);
        } else if (scenario == QLatin1String("other team")) {
            requirement = BundleSignatureVerifier::requirementFor(QStringLiteral("OTHERTEAM9"));
        } else if (scenario == QLatin1String("other form")) {
            // A text of another shape than requirementFor makes, to be refused although the
            // signature is good.
            requirement = QStringLiteral("anchor apple generic");
        } else if (scenario == QLatin1String("no key")) {
            keys.clear();
        } else if (scenario == QLatin1String("missing")) {
            path = bundle.filePath(QStringLiteral("Missing.app"));
        }

        const BundleSignatureVerifier verifier(keys);
        const std::optional<CodeSignatureRefusal> refusal = check(verifier, path, requirement);
        // A failed QVERIFY leaves the test, so the refusal is not dereferenced below when the
        // bundle was accepted.
        QVERIFY(refusal.has_value());
        QCOMPARE(int(refusal->stage), stage);
        QCOMPARE(refusal->description, description);
        QVERIFY(!verifier.satisfies(path, requirement, 0));
    }

    void builtInVerifierOfAKeylessBuildTrustsNothing()
    {
        // A build with a signing key has a key to check against, so the expectation below holds
        // only without one.
        if (!QByteArray(VELTRANE_UPDATE_SIGNING_KEY).isEmpty())
            QSKIP("this build was made with a release signing key");
        // The signature is sound in itself, so a refusal at the requirement stage shows that the
        // test key counts for nothing with the built-in keys.
        QVERIFY(UpdateBundles::signBundle(m_bundle));
        const std::optional<CodeSignatureRefusal> refusal =
            check(BundleSignatureVerifier(BundleSignatureVerifier::builtInKeys()), m_bundle,
                  BundleSignatureVerifier::requirementFor(BundleSignatureVerifier::builtInTeamIdentifier()));
        QVERIFY(refusal.has_value());
        QCOMPARE(refusal->stage, CodeSignatureRefusal::Stage::requirement);
    }
};

VELTRANE_GUILESS_TEST_MAIN(TestBundleSignature)
#include "tst_bundlesignature.moc"

// The update guard, the redirect rule, the image's file name and its placement in the
// Downloads folder.
#include "Support/TestProgram/TestMain.h"
#include "Update/UpdateEndpoint.h"
#include "Update/UpdateImagePlacement.h"
#include "Update/UpdateRedirectGuard.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <system_error>

namespace {

// Written with the HTTPS default port, so an address that names no port and one that spells out
// 443 both have to match it.
const UpdateEndpoint production{QStringLiteral("updates.example.org"), 443};

// True only when the file opened and took every byte, which is why callers wrap it in QVERIFY.
// WriteOnly truncates a file that already exists, and the destructor closes the file before the
// caller goes on.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A file that cannot be opened and an empty file both give an empty array, so the tests compare
// against non-empty contents such as "first".
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Qt Test runs a function named with _data first and then its partner once for each row, where
// QFETCH reads the columns by name. The class has no fields: each test builds its own guard or
// temporary folder, so no test depends on another having run.
class UpdateAddressesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void guard_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("plain") << "https://updates.example.org/releases/Veltrane-2.0.dmg" << true;
        // QUrl lower-cases the scheme and host while parsing but leaves the path as written, so
        // .DMG reaches the guard in capitals and the extension test has to ignore case.
        QTest::newRow("upper-case scheme, host, extension") << "HTTPS://UPDATES.EXAMPLE.ORG/Veltrane.DMG" << true;
        QTest::newRow("port 443") << "https://updates.example.org:443/Veltrane.dmg" << true;
        QTest::newRow("Linux image") << "https://updates.example.org/r/Veltrane-2.0.tar.xz" << true;
        QTest::newRow("plain xz") << "https://updates.example.org/r/Veltrane-2.0.xz" << false;
        // The extension comes from the path alone. Here the path is /V.dmg and passes; in the next
        // row it is /V.zip, and the .dmg inside the query does not rescue it.
        QTest::newRow("query and fragment do not count") << "https://updates.example.org/V.dmg?x=1#y" << true;
        QTest::newRow("query does not make a dmg") << "https://updates.example.org/V.zip?f=a.dmg" << false;
        QTest::newRow("port 8443") << "https://updates.example.org:8443/Veltrane.dmg" << false;
        QTest::newRow("user name") << "https://me@updates.example.org/Veltrane.dmg" << false;
        QTest::newRow("user and password") << "https://me:pw@updates.example.org/Veltrane.dmg" << false;
        // The text "updates.example.org" is a suffix of this host, so comparing endings would let
        // it through. With the subdomain row below, it pins the rule that the whole host must be
        // equal.
        QTest::newRow("host that ends with the update host") << "https://evilupdates.example.org/V.dmg" << false;
        QTest::newRow("subdomain") << "https://cdn.updates.example.org/V.dmg" << false;
        QTest::newRow("zip") << "https://updates.example.org/Veltrane.zip" << false;
        QTest::newRow("no extension") << "https://updates.example.org/Veltrane" << false;
        QTest::newRow("http") << "http://updates.example.org/Veltrane.dmg" << false;
        QTest::newRow("file") << "file:///tmp/Veltrane.dmg" << false;
    }
    void guard()
    {
        QFETCH(QString, url);
        QFETCH(bool, allowed);
        const QUrl address(url);
        // The guard answers with the address itself instead of a bool, so the test also checks
        // that an accepted address comes back unchanged, query and fragment included.
        const std::optional<QUrl> accepted = production.isAllowedUpdateURL(address);
        QCOMPARE(accepted.has_value(), allowed);
        if (accepted)
            QCOMPARE(*accepted, address);
    }

    // A default-constructed endpoint has no host. It must then offer no manifest address and
    // refuse even an image address that the production endpoint accepts.
    void guardWithoutHostAcceptsNothing()
    {
        const UpdateEndpoint unconfigured;
        QVERIFY(!unconfigured.isConfigured());
        QVERIFY(!unconfigured.manifestURL());
        QVERIFY(!unconfigured.isAllowedUpdateURL(QUrl(QStringLiteral("https://updates.example.org/V.dmg"))));
    }

    void testEndpointNeedsItsPort()
    {
        const UpdateEndpoint local{QStringLiteral("127.0.0.1"), 40123};
        QCOMPARE(*local.manifestURL(), QUrl(QStringLiteral("https://127.0.0.1:40123/updates/manifest.json")));
        QVERIFY(local.isAllowedUpdateURL(QUrl(QStringLiteral("https://127.0.0.1:40123/a.dmg"))));
        // Without a port an https address means 443, which is not 40123, so it is refused although
        // the host is right.
        QVERIFY(!local.isAllowedUpdateURL(QUrl(QStringLiteral("https://127.0.0.1/a.dmg"))));
        // QUrl treats an explicit :443 and a missing port as different addresses, so this also
        // requires manifestURL to leave the default port out, while 40123 above has to appear.
        QCOMPARE(*production.manifestURL(), QUrl(QStringLiteral("https://updates.example.org/updates/manifest.json")));
    }

    void redirects_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<bool>("followed");
        QTest::newRow("same host, dmg, GET") << "https://updates.example.org/b/V.dmg" << QByteArray("GET") << true;
        QTest::newRow("other host") << "https://elsewhere.example.org/V.dmg" << QByteArray("GET") << false;
        QTest::newRow("not a dmg") << "https://updates.example.org/V.pkg" << QByteArray("GET") << false;
        // The address would be followed with GET, so the method alone causes this refusal.
        QTest::newRow("POST") << "https://updates.example.org/V.dmg" << QByteArray("POST") << false;
    }
    void redirects()
    {
        QFETCH(QString, target);
        QFETCH(QByteArray, method);
        QFETCH(bool, followed);
        const UpdateRedirectGuard guard(production);
        // An empty optional means the redirect is not followed.
        QCOMPARE(guard.willPerformRedirection(QNetworkRequest(QUrl(target)), method).has_value(), followed);
    }

    void manifestRedirectsStayOnTheHost()
    {
        // The manifest has its own rule because the image rule insists on an image extension and
        // would refuse a .json target. The path may change, here to /v2/, but the host and the
        // https scheme may not.
        const RedirectDelegate rule = UpdateRedirectGuard::manifestRedirects(production);
        QVERIFY(rule.willPerformRedirection(
            QNetworkRequest(QUrl(QStringLiteral("https://updates.example.org/v2/manifest.json"))), "GET"));
        QVERIFY(!rule.willPerformRedirection(
            QNetworkRequest(QUrl(QStringLiteral("https://other.example.org/updates/manifest.json"))), "GET"));
        QVERIFY(!rule.willPerformRedirection(
            QNetworkRequest(QUrl(QStringLiteral("http://updates.example.org/updates/manifest.json"))), "GET"));
    }

    // A name that breaks a rule is replaced as a whole by Veltrane.dmg; it is never repaired or
    // shortened. The host plays no part here, so any will do.
    void fileName_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "https://u.example/r/Veltrane-2.1.0.dmg" << "Veltrane-2.1.0.dmg";
        QTest::newRow("capital suffix") << "https://u.example/Veltrane_2.DMG" << "Veltrane_2.DMG";
        QTest::newRow("Linux image") << "https://u.example/r/Veltrane-2.1.0.tar.xz" << "Veltrane-2.1.0.tar.xz";
        QTest::newRow("xz alone") << "https://u.example/Veltrane-2.1.0.xz" << "Veltrane.dmg";
        // The escapes stand for a space and, in the next row, a percent sign. Both lead to the
        // fallback name.
        QTest::newRow("space") << "https://u.example/Veltrane%202.dmg" << "Veltrane.dmg";
        QTest::newRow("percent sign") << "https://u.example/Veltrane%25.dmg" << "Veltrane.dmg";
        QTest::newRow("no dmg suffix") << "https://u.example/Veltrane.img" << "Veltrane.dmg";
        QTest::newRow("leading dot") << "https://u.example/.Veltrane.dmg" << "Veltrane.dmg";
        QTest::newRow("two dots") << "https://u.example/Veltrane..dmg" << "Veltrane.dmg";
        QTest::newRow("empty") << "https://u.example/" << "Veltrane.dmg";
        // 251 letters plus the 4 characters of ".dmg" make 255 bytes, the longest name kept. One
        // letter more makes 256 and gives the fallback.
        QTest::newRow("255 bytes passes") << "https://u.example/" + QString(251, QLatin1Char('a')) + ".dmg"
                                          << QString(251, QLatin1Char('a')) + ".dmg";
        QTest::newRow("256 bytes falls back")
            << "https://u.example/" + QString(252, QLatin1Char('a')) + ".dmg" << "Veltrane.dmg";
    }
    void fileName()
    {
        QFETCH(QString, url);
        QFETCH(QString, name);
        QCOMPARE(UpdateImagePlacement::fileName(QUrl(url)), name);
    }

    // Numbering starts at 2 and takes the first free name: Veltrane.dmg and "Veltrane 2.dmg"
    // exist, so the new file becomes "Veltrane 3.dmg" and both older files keep their bytes.
    void placementNeverReplaces()
    {
        QTemporaryDir scratch;
        QVERIFY(scratch.isValid());
        const QString downloads = scratch.filePath(QStringLiteral("Downloads"));
        QVERIFY(QDir().mkpath(downloads));
        QVERIFY(writeFile(downloads + QStringLiteral("/Veltrane.dmg"), "first"));
        QVERIFY(writeFile(downloads + QStringLiteral("/Veltrane 2.dmg"), "second"));
        const QString source = scratch.filePath(QStringLiteral("Downloads/.part"));
        QVERIFY(writeFile(source, "third"));

        const QString placed = UpdateImagePlacement::place(source, downloads, QStringLiteral("Veltrane.dmg"));

        QCOMPARE(placed, downloads + QStringLiteral("/Veltrane 3.dmg"));
        QCOMPARE(readFile(placed), QByteArray("third"));
        QCOMPARE(readFile(downloads + QStringLiteral("/Veltrane.dmg")), QByteArray("first"));
        QCOMPARE(readFile(downloads + QStringLiteral("/Veltrane 2.dmg")), QByteArray("second"));
        // Placing moves the file, so nothing may remain under the source name.
        QVERIFY(!QFile::exists(source));
    }

    // The number goes before the whole ".tar.xz". Splitting at the last dot would give
    // "Veltrane-2.tar 2.xz" instead.
    void placementKeepsTheArchiveExtensionWhole()
    {
        QTemporaryDir scratch;
        const QString downloads = scratch.filePath(QStringLiteral("Downloads"));
        QVERIFY(QDir().mkpath(downloads));
        QVERIFY(writeFile(downloads + QStringLiteral("/Veltrane-2.tar.xz"), "first"));
        const QString source = scratch.filePath(QStringLiteral("image"));
        QVERIFY(writeFile(source, "second"));
        QCOMPARE(UpdateImagePlacement::place(source, downloads, QStringLiteral("Veltrane-2.tar.xz")),
                 downloads + QStringLiteral("/Veltrane-2 2.tar.xz"));
    }

    // Downloads is deliberately not created here, so place has to make the folder before it can
    // move the file.
    void placementCreatesTheFolder()
    {
        QTemporaryDir scratch;
        const QString source = scratch.filePath(QStringLiteral("image"));
        QVERIFY(writeFile(source, "bytes"));
        const QString downloads = scratch.filePath(QStringLiteral("Downloads"));
        QCOMPARE(UpdateImagePlacement::place(source, downloads, QStringLiteral("Veltrane.dmg")),
                 downloads + QStringLiteral("/Veltrane.dmg"));
    }

    void placementOfAMissingFileThrows()
    {
        QTemporaryDir scratch;
        // The target folder exists, so the missing source is the only possible cause. The failure
        // arrives as an exception and not as an empty path.
        QVERIFY_THROWS_EXCEPTION(std::system_error,
                                 UpdateImagePlacement::place(scratch.filePath(QStringLiteral("missing")),
                                                             scratch.path(), QStringLiteral("Veltrane.dmg")));
    }
};

VELTRANE_GUILESS_TEST_MAIN(UpdateAddressesTest)
#include "tst_updateaddresses.moc"

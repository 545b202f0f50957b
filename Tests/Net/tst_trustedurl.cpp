/*
 * Checks which URLs count as trusted for metadata and which redirects are let through on that
 * basis. The first test feeds a table of URLs to the static check, one row for each way a URL can
 * match or miss. The second asks the redirect delegate about single hops, first with its default
 * hosts and then with a host list that points at the local machine.
 */
#include "Net/MetadataRedirectDelegate.h"
#include "Net/TrustedHosts.h"
#include "Net/TrustedURL.h"
#include "Support/TestProgram/TestMain.h"

#include <QNetworkRequest>
#include <QTest>

class TrustedURLTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Most refused rows differ from an accepted URL in one respect, such as scheme, port, version
    // or path, so a failing row names the rule that broke.
    void trustedMetadataURLs_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("trusted");
        QTest::newRow("catalogue devices") << "https://api.ipsw.me/v4/devices" << true;
        QTest::newRow("catalogue prefix alone") << "https://api.ipsw.me/v4" << true;
        QTest::newRow("catalogue with query") << "https://api.ipsw.me/v4/device/iPhone15,2?type=ipsw" << true;
        // "/v40/devices" begins with the text "/v4", so a bare prefix comparison would accept it;
        // the prefix must end at a slash or at the end of the path.
        QTest::newRow("prefix continued without slash") << "https://api.ipsw.me/v40/devices" << false;
        QTest::newRow("other version") << "https://api.ipsw.me/v3/devices" << false;
        QTest::newRow("appledb ios") << "https://api.appledb.dev/ios/iOS/index.json" << true;
        QTest::newRow("appledb device") << "https://api.appledb.dev/device/main.json" << true;
        QTest::newRow("appledb other path") << "https://api.appledb.dev/v4/devices" << false;
        // The text starts with the prefix, but resolving the dots gives "/admin", outside it.
        QTest::newRow("dot-dot out of prefix") << "https://api.ipsw.me/v4/../admin" << false;
        QTest::newRow("encoded slash") << "https://api.ipsw.me/v4/a%2Fb" << false;
        QTest::newRow("other port") << "https://api.ipsw.me:444/v4/devices" << false;
        QTest::newRow("http") << "http://api.ipsw.me/v4/devices" << false;
        QTest::newRow("firmware host") << "https://updates.cdn-apple.com/v4/devices" << false;
    }

    void trustedMetadataURLs()
    {
        QFETCH(QString, url);
        QFETCH(bool, trusted);
        QCOMPARE(TrustedURL::isTrustedMetadataURL(QUrl(url)), trusted);
    }

    void metadataRedirects()
    {
        const MetadataRedirectDelegate delegate;
        const QNetworkRequest catalogue{QUrl("https://api.ipsw.me/v4/devices")};
        // An accepted hop returns the request unchanged; a refused one returns nullopt. The same
        // URL is refused for POST, so the method matters as well as the address.
        QCOMPARE(delegate.willPerformRedirection(catalogue, "GET"), std::optional(catalogue));
        QCOMPARE(delegate.willPerformRedirection(catalogue, "POST"), std::nullopt);
        QCOMPARE(delegate.willPerformRedirection(QNetworkRequest(QUrl("https://api.ipsw.me/v5/devices")), "GET"),
                 std::nullopt);
        QCOMPARE(delegate.willPerformRedirection(QNetworkRequest(QUrl("https://appldnld.apple.com/a/b.ipsw")), "GET"),
                 std::nullopt);

        // Custom hosts bring their own port: with 4443 set, a URL naming that port is accepted,
        // whereas the default hosts refuse port 444 in the table above.
        TrustedHosts local;
        local.metadataHostPaths = {{QStringLiteral("127.0.0.1"), {QStringLiteral("/v4")}}};
        local.port = 4443;
        const QNetworkRequest toLocal{QUrl("https://127.0.0.1:4443/v4/devices")};
        QCOMPARE(MetadataRedirectDelegate(local).willPerformRedirection(toLocal, "GET"), std::optional(toLocal));
    }
};

VELTRANE_GUILESS_TEST_MAIN(TrustedURLTest)
#include "tst_trustedurl.moc"

/*
 * Checks the links made from a LinkDeployment: web pages, update and diagnostics addresses, and
 * the feedback mail link. The tests start from a deployment with all fields filled, or build one
 * from unusable values, hand it to LinkConstants and compare the resulting links in
 * percent-encoded form. The encoding and rejection tests are table driven, and the last test
 * passes the mail link through FeedbackMail to a recording opener. No test shares state with
 * another, so they can run in any order.
 */
#include "Settings/FeedbackMail.h"
#include "Settings/LinkConstants.h"
#include "Support/Doubles/RecordingURLOpening.h"
#include "Support/TestProgram/TestMain.h"

#include <QTest>
#include <QUrlQuery>

namespace {

// Usable values for all fields; a test that needs a bad one copies this and changes that field.
// The hosts are bare names, because LinkConstants adds the scheme and the path itself.
LinkDeployment configured()
{
    return {
        .supportProfileURL = QStringLiteral("https://github.com/maker"),
        .paypalDonationURL = QStringLiteral("https://paypal.me/maker"),
        .coffeeDonationURL = QStringLiteral("https://buymeacoffee.com/maker"),
        .updateHost = QStringLiteral("updates.example.org"),
        .diagnosticsHost = QStringLiteral("diagnostics.example.org"),
        .supportEmail = QStringLiteral("help@example.org"),
    };
}

// Compares the encoded form, since a decoded one could hide whether a character was escaped.
// Encoded URLs are plain ASCII, so Latin-1 loses nothing. An absent link gives a marker that no
// encoded URL can equal, because angle brackets would be escaped, so it differs from a link that
// is present but empty.
QString text(const std::optional<QUrl>& url)
{
    return url ? QString::fromLatin1(url->toEncoded()) : QStringLiteral("<none>");
}

} // namespace

class LinkConstantsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this first, then the function of the same name without _data once per row. Both
    // parameters are expected in the link even when their text is empty.
    void feedbackMailEncoding_data()
    {
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("expected");
        const QString start = QStringLiteral("mailto:help@example.org?subject=");
        QTest::newRow("query delimiters in the subject") << "&=?+" << "" << start + "%26%3D%3F%2B&body=";
        // The & becomes %26 and the = becomes %3D, so "cc" stays part of the subject and adds no
        // recipient. The @ is harmless there and stays bare.
        QTest::newRow("a parameter smuggled into the subject")
            << "Hi&cc=other@example.org" << "x" << start + "Hi%26cc%3Dother@example.org&body=x";
        QTest::newRow("spaces and line feeds in the body")
            << "" << "line one\nline two" << start + "&body=line%20one%0Aline%20two";
        QTest::newRow("empty subject and body") << "" << "" << start + "&body=";
        QTest::newRow("percent, hash and brackets") << "100% #1 [x]" << "" << start + "100%25%20%231%20%5Bx%5D&body=";
        QTest::newRow("kept as they are") << "a-b_c.d~e!$'()*,;:@/" << "" << start + "a-b_c.d~e!$'()*,;:@/&body=";
        QTest::newRow("non-ASCII as UTF-8") << "Caffè" << "日本" << start + "Caff%C3%A8&body=%E6%97%A5%E6%9C%AC";
        // 0xD800 is half of a surrogate pair and has no UTF-8 form. The whole subject is dropped,
        // "abc" included, while the body is kept.
        QTest::newRow("a lone surrogate makes the text empty")
            << QString(QChar(0xD800)) + "abc" << "kept" << start + "&body=kept";
    }

    void feedbackMailEncoding()
    {
        QFETCH(QString, subject);
        QFETCH(QString, body);
        QFETCH(QString, expected);
        const std::optional<QUrl> url = LinkConstants(configured()).feedbackMailURL(subject, body);
        QCOMPARE(text(url), expected);
    }

    // Whatever the texts hold, a mail program reads back exactly two parameters with the
    // texts unchanged.
    void feedbackMailReadsBackAsTwoParameters()
    {
        const QString subject = QStringLiteral("Bug: a+b=c? & more");
        const QString body = QStringLiteral("Steps:\n1. open\n2. click & wait\n\nVersion=1.0+beta?");
        const std::optional<QUrl> url = LinkConstants(configured()).feedbackMailURL(subject, body);
        QVERIFY(url);
        QCOMPARE(url->scheme(), QStringLiteral("mailto"));
        QCOMPARE(url->path(), QStringLiteral("help@example.org"));
        const QUrlQuery query(*url);
        // A bare & in either text would split off a further item, such as " more" from the
        // subject, and the count would exceed two.
        QCOMPARE(query.queryItems().size(), 2);
        QCOMPARE(query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded), subject);
        QCOMPARE(query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded), body);
    }

    // An address that is missing, or that would change how the link reads, gives no link.
    void unusableSupportAddressGivesNoMailLink_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("not configured") << "";
        QTest::newRow("no @") << "help.example.org";
        QTest::newRow("nothing before @") << "@example.org";
        QTest::newRow("nothing after @") << "help@";
        QTest::newRow("two @") << "help@x@example.org";
        // Its own ? would start the query early, so the cc would come before the subject.
        QTest::newRow("query of its own") << "help@example.org?cc=other@example.org";
        QTest::newRow("fragment") << "help@example.org#x";
        QTest::newRow("space") << "help me@example.org";
        QTest::newRow("percent escape") << "help%40x@example.org";
    }

    void unusableSupportAddressGivesNoMailLink()
    {
        QFETCH(QString, address);
        LinkDeployment deployment = configured();
        deployment.supportEmail = address;
        const LinkConstants links(deployment);
        QCOMPARE(links.supportEmailAddress(), std::nullopt);
        QCOMPARE(text(links.feedbackMailURL(QStringLiteral("s"), QStringLiteral("b"))), QStringLiteral("<none>"));
    }

    void configuredLinks()
    {
        const LinkConstants links(configured());
        QCOMPARE(text(links.supportProfileURL()), QStringLiteral("https://github.com/maker"));
        QCOMPARE(text(links.paypalDonationURL()), QStringLiteral("https://paypal.me/maker"));
        QCOMPARE(text(links.coffeeDonationURL()), QStringLiteral("https://buymeacoffee.com/maker"));
        QCOMPARE(text(links.updateManifestURL()), QStringLiteral("https://updates.example.org/updates/manifest.json"));
        QCOMPARE(text(links.diagnosticsEndpointURL()),
                 QStringLiteral("https://diagnostics.example.org/api/diagnostics"));
        QCOMPARE(links.supportEmailAddress(), std::optional(QStringLiteral("help@example.org")));
#ifdef Q_OS_MACOS
        QCOMPARE(text(LinkConstants::configuratorStoreURL()),
                 QStringLiteral("https://apps.apple.com/app/apple-configurator/id1037126344"));
#else
        // Apple Configurator runs on macOS only: no page to send anyone to from here.
        QVERIFY(!LinkConstants::configuratorStoreURL());
#endif
    }

    // A link is absent when its part is not configured or makes no usable https address;
    // never an address with an empty host, and never some other place in its stead.
    void unusableDeploymentValuesGiveNoLink_data()
    {
        // Page and host values are paired only to share a row; each is expected to fail by itself.
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("host");
        QTest::newRow("not configured") << "" << "";
        QTest::newRow("plain http page") << "http://github.com/maker" << "bad host";
        QTest::newRow("page without scheme") << "github.com/maker" << "host/with/path";
        // The page has an empty host between its slashes, and the host carries a port, which is
        // refused too.
        QTest::newRow("page without host") << "https:///maker" << "host:8443";
        QTest::newRow("page that is no address") << "https://exa mple.org" << "exa mple.org";
    }

    void unusableDeploymentValuesGiveNoLink()
    {
        QFETCH(QString, page);
        QFETCH(QString, host);
        // Filled by position: three pages, the two hosts, then the mail address. Reordering the
        // fields of LinkDeployment would put values in the wrong places here.
        const LinkDeployment deployment{page, page, page, host, host, QStringLiteral("help@example.org")};
        const LinkConstants links(deployment);
        QCOMPARE(text(links.supportProfileURL()), QStringLiteral("<none>"));
        QCOMPARE(text(links.paypalDonationURL()), QStringLiteral("<none>"));
        QCOMPARE(text(links.coffeeDonationURL()), QStringLiteral("<none>"));
        QCOMPARE(text(links.updateManifestURL()), QStringLiteral("<none>"));
        QCOMPARE(text(links.diagnosticsEndpointURL()), QStringLiteral("<none>"));
    }

    void feedbackMailOpensTheMailLink()
    {
        RecordingURLOpening opener;
        const LinkConstants links(configured());
        QVERIFY(FeedbackMail::open(opener, links, QStringLiteral("Hello there"), QStringLiteral("a&b")));
        QCOMPARE(opener.opened.size(), 1);
        QCOMPARE(QString::fromLatin1(opener.opened.first().toEncoded()),
                 QStringLiteral("mailto:help@example.org?subject=Hello%20there&body=a%26b"));

        // The opener still receives the link and records it, so the count rises to two, but its
        // refusal becomes the result.
        opener.answer = false; // no mail program
        QVERIFY(!FeedbackMail::open(opener, links, QStringLiteral("s"), QStringLiteral("b")));
        QCOMPARE(opener.opened.size(), 2);

        LinkDeployment noAddress = configured();
        noAddress.supportEmail.clear();
        // Set back to true so that the false result below can come only from the absent address.
        // The count staying at two shows that the opener was not asked.
        opener.answer = true;
        QVERIFY(!FeedbackMail::open(opener, LinkConstants(noAddress), QStringLiteral("s"), QStringLiteral("b")));
        QCOMPARE(opener.opened.size(), 2);
    }
};

VELTRANE_GUILESS_TEST_MAIN(LinkConstantsTest)
#include "tst_linkconstants.moc"

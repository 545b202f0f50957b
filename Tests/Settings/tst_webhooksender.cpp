/*
 * Sends notifications through a real WebhookSender to a local HTTPS server, then checks both the
 * result lines and the requests that arrived. init() builds a fresh server and sender for each
 * test and each data row, with routes that answer successfully; a test then replaces the routes it
 * wants to misbehave. ntfy() and generic() prepare settings that point at a server, and sent()
 * runs one send to its end. Counting requests matters as much as the lines, since several tests
 * require that nothing leaves the sender. Key echo mode stays on for the whole run, so event
 * titles appear as their translation keys.
 */
#include "Settings/WebhookSender.h"
#include "Support/Fixtures/LocalHttpsServer.h"
#include "Support/Fixtures/TaskOutcome.h"
#include "Support/L10n/L10n.h"
#include "Support/TestProgram/TestMain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <memory>

namespace {

// The leading space belongs to the suffix, as it does in ok(), so the prefixes are passed without
// one.
const QString failed = QStringLiteral(" \u2715");

// The lines of one send, run to its end.
QStringList sent(WebhookSender& sender, const WebhookSettings& settings, const QString& message,
                 std::optional<WebhookEvent> event = std::nullopt)
{
    // Without an event the sender treats the message as a test, which shows in the title and tag
    // of the first ntfyPublish() row.
    const auto outcome = finish(sender.send(settings, message, event));
    // A send that did not finish becomes a line that no test expects, so the caller's comparison
    // fails and the empty optional is not dereferenced.
    if (!outcome->value)
        return {QStringLiteral("<did not finish>")};
    return *outcome->value;
}

// Builds the expected line of a delivered channel: "ntfy:" becomes "ntfy: OK".
QString ok(const char* prefix)
{
    return QString::fromLatin1(prefix) + QStringLiteral(" OK");
}

QString notOk(const char* prefix)
{
    return QString::fromLatin1(prefix) + failed;
}

} // namespace

class WebhookSenderTest : public QObject
{
    Q_OBJECT

private:
    // Members are destroyed in reverse order, so the sender goes before the server here too, the
    // same order as in cleanup().
    std::unique_ptr<LocalHttpsServer> m_server;
    std::unique_ptr<WebhookSender> m_sender;

    // Needs the running server for its address, so it can be called only after init() and before
    // the server is stopped. The topic is one that the sender accepts; unusableChannels() swaps it
    // for one that it does not.
    WebhookSettings ntfy(const QString& path = QStringLiteral("/ntfy")) const
    {
        WebhookSettings settings;
        settings.notifyNtfy = true;
        settings.ntfyServer = m_server->url(path).toString();
        settings.ntfyTopic = QStringLiteral("alerts_1");
        return settings;
    }

    WebhookSettings generic(const QUrl& url) const
    {
        WebhookSettings settings;
        settings.notifyGeneric = true;
        settings.genericWebhookURL = url.toString();
        return settings;
    }

    // For Discord an empty "parse" list means that no kind of mention in the text is resolved, so
    // nobody is notified by it.
    static QJsonObject noMentions() { return QJsonObject{{"parse", QJsonArray()}}; }

    // The answer of a Discord webhook asked to wait: the stored message object.
    static LocalHttpResponse discordMessage()
    {
        return LocalHttpResponse::json(
            R"({"id":"1187654321098765432","type":0,"content":"m","channel_id":"1122334455667788990",
                "author":{"id":"1199887766554433221","username":"Veltrane","bot":true},
                "webhook_id":"1199887766554433221"})");
    }

    // A body that is not a JSON object gives an empty object here, so it fails any comparison with
    // a filled one.
    static QJsonObject bodyOf(const LocalHttpRequest& request)
    {
        return QJsonDocument::fromJson(request.body).object();
    }

private Q_SLOTS:
    void initTestCase() { L10n::setKeyEchoMode(true); }
    void cleanupTestCase() { L10n::setKeyEchoMode(false); }

    // Qt Test calls this before each test function and again before each data row, so request
    // counts start at zero and routes changed by one row do not reach the next.
    void init()
    {
        m_server = std::make_unique<LocalHttpsServer>();
        QVERIFY(m_server->start());
        // A catch-all that answers 200. The tests rely on routes registered after it taking
        // precedence, as "/discord" does below.
        m_server->on("*", "/*", [](const LocalHttpRequest&) { return LocalHttpResponse::text(200); });
        // Discord with "wait=true" answers with the message it stored.
        m_server->on("POST", "/discord", [](const LocalHttpRequest&) { return discordMessage(); });
        WebhookSender::Configuration configuration;
        // The TLS settings come from the server fixture, and the Telegram address is moved to
        // "/tg" on the same server, so Telegram sends stay on this machine.
        configuration.tls = LocalHttpsServer::clientConfiguration();
        configuration.telegramAPI = m_server->url(QStringLiteral("/tg"));
        m_sender = std::make_unique<WebhookSender>(configuration);
    }

    void cleanup()
    {
        // The sender is released first, while the server it was configured for still exists.
        m_sender.reset();
        m_server.reset();
    }

    // A topic and an address are filled in, but no channel is switched on. The switches alone
    // decide: the result is an empty list, not a list of failures.
    void nothingSwitchedOn()
    {
        WebhookSettings settings;
        settings.ntfyTopic = QStringLiteral("t");
        settings.discordWebhookURL = m_server->url().toString();
        QCOMPARE(sent(*m_sender, settings, QStringLiteral("hi")), QStringList());
        QCOMPARE(m_server->requestCount(), 0);
    }

    // The body goes to the server address itself (its path ending in "/"), keys sorted, with exactly the five
    // members; the token is trimmed.
    void ntfyPublish_data()
    {
        QTest::addColumn<qint64>("priority");
        // Kept apart from the priority that is set, because the sender limits it to the range 1 to
        // 5.
        QTest::addColumn<qint64>("sentPriority");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QByteArray>("authorization");
        QTest::addColumn<std::optional<WebhookEvent>>("event");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("tag");
        // Without an event the title is the fixed "Veltrane" and the tag is "bell"; the rows with
        // an event take both from that event.
        QTest::newRow("a test, priority 0 raised to 1, token trimmed")
            << qint64(0) << qint64(1) << " \ttok-1\n"
            << QByteArray("Bearer tok-1") << std::optional<WebhookEvent>() << "Veltrane" << "bell";
        // Three spaces trim to an empty token, which must leave the header out altogether instead
        // of sending "Bearer " with nothing behind it.
        QTest::newRow("priority 9 lowered to 5, token of spaces sends none")
            << qint64(9) << qint64(5) << "   " << QByteArray()
            << std::optional<WebhookEvent>(WebhookEvent::downloadFailed) << "webhook.event.failed" << "warning";
        QTest::newRow("priority 3 kept, no token") << qint64(3) << qint64(3) << "" << QByteArray()
                                                   << std::optional<WebhookEvent>(WebhookEvent::firmwareUnsigned)
                                                   << "webhook.event.unsigned" << "hourglass_flowing_sand";
    }

    void ntfyPublish()
    {
        QFETCH(qint64, priority);
        QFETCH(qint64, sentPriority);
        QFETCH(QString, token);
        QFETCH(QByteArray, authorization);
        QFETCH(std::optional<WebhookEvent>, event);
        QFETCH(QString, title);
        QFETCH(QString, tag);
        WebhookSettings settings = ntfy();
        settings.ntfyPriority = priority;
        settings.ntfyAccessToken = token;

        // The quotation marks in the message check that it is escaped in the JSON body.
        QCOMPARE(sent(*m_sender, settings, QStringLiteral("Hello \"there\""), event), QStringList{ok("ntfy:")});
        QCOMPARE(m_server->requestCount(), 1);
        const LocalHttpRequest request = m_server->requests().first();
        QCOMPARE(request.method, QByteArray("POST"));
        // The settings hold "/ntfy"; the slash at the end was added by the sender.
        QCOMPARE(request.path, QStringLiteral("/ntfy/"));
        QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
        // Checked separately, because an empty value alone would not tell a missing header from
        // one sent empty.
        QCOMPARE(request.hasHeader("Authorization"), !authorization.isEmpty());
        QCOMPARE(request.header("Authorization"), authorization);
        const QJsonObject expected{{"topic", "alerts_1"},
                                   {"message", "Hello \"there\""},
                                   {"title", title},
                                   {"tags", QJsonArray{tag}},
                                   {"priority", sentPriority}};
        QCOMPARE(bodyOf(request), expected);
        // The comparison of objects ignores key order and white space; this one compares bytes.
        // QJsonObject keeps its keys sorted, so the expected text runs message, priority, tags,
        // title, topic.
        QCOMPARE(request.body, QJsonDocument(expected).toJson(QJsonDocument::Compact)); // sorted, compact
    }

    // Any 2xx status counts as delivered, with 204 and 299 as samples.
    void statuses_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("delivered");
        QTest::newRow("204") << 204 << true;
        QTest::newRow("299") << 299 << true;
        QTest::newRow("400") << 400 << false;
        QTest::newRow("404") << 404 << false;
        QTest::newRow("429") << 429 << false;
        QTest::newRow("500") << 500 << false;
        // A 304 is in the 3xx range but is no redirect to follow, so it is a plain failure.
        QTest::newRow("304") << 304 << false;
    }

    // One failing channel does not stop the ones after it.
    void statuses()
    {
        QFETCH(int, status);
        QFETCH(bool, delivered);
        // Replaces the catch-all for this path only. The slash at the end is required, as that is
        // where the sender posts; the generic webhook still gets its 200.
        m_server->on("POST", "/ntfy/", [status](const LocalHttpRequest&) { return LocalHttpResponse::text(status); });
        WebhookSettings settings = ntfy();
        settings.notifyGeneric = true;
        settings.genericWebhookURL = m_server->url(QStringLiteral("/hook")).toString();

        QCOMPARE(sent(*m_sender, settings, QStringLiteral("m")),
                 (QStringList{delivered ? ok("ntfy:") : notOk("ntfy:"), ok("Webhook:")}));
        // One request for each channel: a 429 or 500 is not tried again.
        QCOMPARE(m_server->requestCount(), 2);
    }

    // Three of the four channels are switched on with settings that cannot be used. They are
    // skipped without a line and without a request, which differs from a failure, where a line is
    // reported.
    void unusableChannels()
    {
        WebhookSettings settings = ntfy();
        settings.ntfyTopic = QStringLiteral("no spaces allowed");
        settings.notifyTelegram = true;
        settings.telegramBotToken = QStringLiteral("1:abc"); // no chat
        settings.notifyDiscord = true;
        settings.discordWebhookURL = m_server->url(QStringLiteral("/discord")).toString();
        settings.notifyGeneric = true;
        // The raw space makes the address unusable, so the channel is skipped. An http address, in
        // contrast, gives a failure line in plainHttpWebhookFails().
        settings.genericWebhookURL = QStringLiteral("https://hook.example/with space");

        QCOMPARE(sent(*m_sender, settings, QStringLiteral("m")), QStringList{ok("Discord:")});
        QCOMPARE(m_server->requestCount(), 1);
        QCOMPARE(bodyOf(m_server->requests().first()),
                 (QJsonObject{{"content", "m"}, {"allowed_mentions", noMentions()}}));
    }

    // ntfy is posted to the server address with its trailing "/": a server under a
    // sub-path gets the message at that path, not at its parent.
    void ntfyPath_data()
    {
        QTest::addColumn<QString>("server"); // a path on the local server; "" for its root
        QTest::addColumn<QString>("path");
        QTest::newRow("root") << "" << "/";
        QTest::newRow("root with slash") << "/" << "/";
        QTest::newRow("sub-path") << "/ntfy" << "/ntfy/";
        QTest::newRow("sub-path with slash") << "/ntfy/" << "/ntfy/";
        QTest::newRow("deeper sub-path") << "/push/ntfy" << "/push/ntfy/";
    }

    void ntfyPath()
    {
        QFETCH(QString, server);
        QFETCH(QString, path);
        WebhookSettings settings = ntfy(server);
        // The empty row stands for an address with no path at all, so the path is removed from the
        // URL text and not just set to "/".
        if (server.isEmpty())
            settings.ntfyServer = m_server->url().toString(QUrl::RemovePath);
        QCOMPARE(sent(*m_sender, settings, QStringLiteral("m")), QStringList{ok("ntfy:")});
        QCOMPARE(m_server->requestCount(), 1);
        QCOMPARE(m_server->requests().first().path, path);
        // The topic travels in the body and is not appended to the path.
        QCOMPARE(bodyOf(m_server->requests().first()).value("topic"), QJsonValue("alerts_1"));
        // Checks the address function directly as well, without a request; it does not depend on
        // the row.
        QVERIFY(WebhookSender::ntfyPublishURL(QUrl(QStringLiteral("https://h.example/a"))).toString().endsWith(u"/a/"));
    }

    // Discord takes at most 2,000 characters and no empty content; mentions are never
    // resolved, whatever the text holds.
    void discordLimits_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("content"); // null: nothing is sent
        // "@everyone " has 10 characters, so the text is 10 + 4,990 = 5,000 long, and its mention
        // lies within the 2,000 that are kept.
        const QString longText = QStringLiteral("@everyone ") + QString(4990, QLatin1Char('x'));
        QTest::newRow("5,000 characters arrive as 2,000") << longText << longText.first(2000);
        QTest::newRow("exactly 2,000") << QString(2000, QLatin1Char('y')) << QString(2000, QLatin1Char('y'));
        // The emoji takes two UTF-16 units, at positions 1,999 and 2,000 counted from zero. A cut
        // after 2,000 units would keep only its first half, so the sender has to stop at 1,999.
        const QString emoji = QString(1999, QLatin1Char('z')) + QStringLiteral("\U0001F4F1tail");
        QTest::newRow("a character across the limit is not cut in half") << emoji << emoji.first(1999);
        QTest::newRow("mentions stay text") << "<@123> @here iPhone" << "<@123> @here iPhone";
        // A null QString marks "nothing is sent"; the rows must use QString() for that, since ""
        // is empty but not null.
        QTest::newRow("empty") << "" << QString();
        QTest::newRow("only white space") << " \n\t " << QString();
    }

    void discordLimits()
    {
        QFETCH(QString, message);
        QFETCH(QString, content);
        WebhookSettings settings;
        settings.notifyDiscord = true;
        settings.discordWebhookURL = m_server->url(QStringLiteral("/discord")).toString();

        if (content.isNull()) {
            // An empty message is skipped silently: no failure line and no request.
            QCOMPARE(sent(*m_sender, settings, message), QStringList());
            QCOMPARE(m_server->requestCount(), 0);
            return;
        }
        QCOMPARE(sent(*m_sender, settings, message), QStringList{ok("Discord:")});
        QCOMPARE(m_server->requestCount(), 1);
        const QJsonObject body = bodyOf(m_server->requests().first());
        // Compared first, so that a wrong cut is reported as two numbers and not as two long
        // texts.
        QCOMPARE(body.value("content").toString().size(), content.size());
        QCOMPARE(body, (QJsonObject{{"content", content}, {"allowed_mentions", noMentions()}}));
    }

    // Discord is asked to wait until the message is stored; only its 200 with the message
    // object is a delivery. A 204 is what it answers before storing, and says nothing.
    void discordDelivery_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("delivered");
        // The deciding sign is a non-empty "id" in a JSON object under status 200. The object here
        // has fewer members than a real answer, which is enough.
        QTest::newRow("200 with the stored message")
            << 200 << QByteArray(R"({"id":"1187654321098765432","content":"m"})") << true;
        QTest::newRow("204 without waiting") << 204 << QByteArray() << false;
        QTest::newRow("200 without a body") << 200 << QByteArray() << false;
        QTest::newRow("200 with something else") << 200 << QByteArray("ok") << false;
        QTest::newRow("200 with an object without id") << 200 << QByteArray(R"({"content":"m"})") << false;
        QTest::newRow("200 with an empty id") << 200 << QByteArray(R"({"id":""})") << false;
        QTest::newRow("200 with a list") << 200 << QByteArray(R"([{"id":"1"}])") << false;
        // Even a proper message object does not count under another 2xx status, unlike the ntfy
        // rule in statuses().
        QTest::newRow("201 with a message") << 201 << QByteArray(R"({"id":"1"})") << false;
        QTest::newRow("rate limited") << 429
                                      << QByteArray(R"({"message":"You are being rate limited.","retry_after":0.5})")
                                      << false;
    }

    void discordDelivery()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, delivered);
        // Takes the place of the route set in init(). Status and body are captured by value, and
        // an empty body is answered as plain text with that status.
        m_server->on("POST", "/discord", [status, body](const LocalHttpRequest&) {
            return body.isEmpty() ? LocalHttpResponse::text(status) : LocalHttpResponse::json(body, status);
        });
        WebhookSettings settings;
        settings.notifyDiscord = true;
        settings.discordWebhookURL = m_server->url(QStringLiteral("/discord")).toString();

        QCOMPARE(sent(*m_sender, settings, QStringLiteral("m")),
                 QStringList{delivered ? ok("Discord:") : notOk("Discord:")});
        QCOMPARE(m_server->requestCount(), 1);
        // The target includes the query, so this shows that "wait=true" was really sent, also in
        // the rows that fail.
        QCOMPARE(m_server->requests().first().target, QByteArray("/discord?wait=true"));
    }

    // "wait=true" joins the webhook's own query, and replaces a "wait" it had.
    void discordWaitURL_data()
    {
        QTest::addColumn<QString>("webhook");
        QTest::addColumn<QString>("url");
        const QString hook = QStringLiteral("https://discord.com/api/webhooks/1/tok-en_");
        QTest::newRow("plain") << hook << hook + "?wait=true";
        QTest::newRow("thread") << hook + "?thread_id=42" << hook + "?thread_id=42&wait=true";
        // The old item is removed and the new one appended at the end, so
        // "wait=false&thread_id=42" becomes "thread_id=42&wait=true" and "wait" appears once.
        QTest::newRow("wait=false") << hook + "?wait=false&thread_id=42" << hook + "?thread_id=42&wait=true";
        // With an empty query no "&" may precede the new item.
        QTest::newRow("empty query") << hook + "?" << hook + "?wait=true";
        // If %26 were decoded on the way, the value "a&b" would split into two items.
        QTest::newRow("encoded item kept") << hook + "?name=a%26b" << hook + "?name=a%26b&wait=true";
    }

    void discordWaitURL()
    {
        QFETCH(QString, webhook);
        QFETCH(QString, url);
        // Calls the address function alone, with no request. The fully encoded form is compared,
        // because a decoded one could hide a change in escapes such as %26.
        QCOMPARE(WebhookSender::discordWaitURL(QUrl(webhook, QUrl::StrictMode)).toString(QUrl::FullyEncoded), url);
    }

    // Telegram takes 1 to 4,096 characters: longer text is cut, empty text is not sent.
    void telegramLimits_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("text"); // null: nothing is sent
        const QString longText = QString(5000, QLatin1Char('w'));
        QTest::newRow("5,000 characters arrive as 4,096") << longText << longText.first(4096);
        // 12 KB of UTF-8, 37 KB percent-encoded: far too long for an address.
        const QString cjk = QString(5000, QChar(0x4E2D));
        // The limit counts characters, not bytes: 4,096 of these at three bytes each make 12,288
        // bytes of UTF-8, and they still arrive in one message.
        QTest::newRow("4,096 CJK characters arrive whole") << cjk << cjk.first(4096);
        QTest::newRow("one character") << "a" << "a";
        QTest::newRow("empty") << "" << QString();
        QTest::newRow("only white space") << "\n \n" << QString();
    }

    void telegramLimits()
    {
        QFETCH(QString, message);
        QFETCH(QString, text);
        WebhookSettings settings;
        settings.notifyTelegram = true;
        settings.telegramBotToken = QStringLiteral("123:AA-bb_CC");
        settings.telegramChatID = QStringLiteral("42");
        // The second channel shows that the Telegram limit does not touch the others, and that an
        // empty text skips Telegram alone.
        settings.notifyGeneric = true;
        settings.genericWebhookURL = m_server->url(QStringLiteral("/hook")).toString();

        // The generic webhook is still sent the message as it is.
        const QStringList expectedLines =
            text.isNull() ? QStringList{ok("Webhook:")} : QStringList{ok("Telegram:"), ok("Webhook:")};
        QCOMPARE(sent(*m_sender, settings, message), expectedLines);
        QCOMPARE(m_server->requestCount(), text.isNull() ? 1 : 2);
        if (text.isNull())
            return;
        // Telegram is sent before the generic webhook, so its request is the first one.
        const LocalHttpRequest request = m_server->requests().first();
        QCOMPARE(bodyOf(request).value("text").toString(), text);
    }

    // Only https: an http address fails at once, without a request.
    void plainHttpWebhookFails()
    {
        // This server would answer 200, so a request that slipped through would show up both as an
        // OK line and in the count.
        LocalHttpsServer plain(LocalHttpsServer::Transport::PlainHttp);
        QVERIFY(plain.start());
        plain.on("*", "/*", [](const LocalHttpRequest&) { return LocalHttpResponse::text(200); });
        QCOMPARE(sent(*m_sender, generic(plain.url(QStringLiteral("/hook"))), QStringLiteral("m")),
                 QStringList{notOk("Webhook:")});
        QCOMPARE(plain.requestCount(), 0);
    }

    // A text with a lone surrogate has no faithful JSON form: no empty POST goes out.
    void unbuildableBodyFailsWithoutRequest()
    {
        WebhookSettings settings = ntfy();
        settings.notifyDiscord = true;
        settings.discordWebhookURL = m_server->url(QStringLiteral("/discord")).toString();
        // A high surrogate with no low one after it. Unlike an empty text, which Discord and
        // Telegram skip, this gives a failure line for each channel.
        const QString broken = QStringLiteral("ok ") + QChar(0xD800);
        QCOMPARE(sent(*m_sender, settings, broken), (QStringList{notOk("ntfy:"), notOk("Discord:")}));
        QCOMPARE(m_server->requestCount(), 0);
    }

    void telegram_data()
    {
        QTest::addColumn<QString>("chat");
        QTest::addColumn<QString>("text");
        // The chat id stays a JSON string even when it looks like a number; the test compares it
        // as text.
        QTest::newRow("supergroup chat id") << "-1001234567890" << "Done";
        // These characters would change their meaning in a query or form body if they were escaped
        // wrongly; in JSON they must arrive unchanged.
        QTest::newRow("query delimiters and plus in the text") << "42" << "a+b=c & d?#e/%20 ü";
        QTest::newRow("channel name, quotes and a line break") << "@firmware_news" << "\"iPad\"\n17.4.1 ✓";
    }

    // A POST to /bot<token>/sendMessage with the chat id and text exactly as given in a JSON
    // body: the text never sits in the address, where proxies and access logs keep it.
    void telegram()
    {
        QFETCH(QString, chat);
        QFETCH(QString, text);
        WebhookSettings settings;
        settings.notifyTelegram = true;
        settings.telegramBotToken = QStringLiteral("123:AA-bb_CC");
        settings.telegramChatID = chat;

        QCOMPARE(sent(*m_sender, settings, text), QStringList{ok("Telegram:")});
        QCOMPARE(m_server->requestCount(), 1);
        const LocalHttpRequest request = m_server->requests().first();
        QCOMPARE(request.method, QByteArray("POST"));
        // "/tg" comes from the configured address, and the colon in the token stays unescaped.
        QCOMPARE(request.target, QByteArray("/tg/bot123:AA-bb_CC/sendMessage"));
        QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(bodyOf(request), (QJsonObject{{"chat_id", chat}, {"text", text}}));
    }

    // A 307 or 308 keeps the method and body; the ntfy token goes along only within the
    // first origin, never to another host and never over http.
    void ntfyRedirects_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("where"); // "same", "other", "plain"
        QTest::addColumn<bool>("delivered");
        QTest::newRow("308 within the origin") << 308 << "same" << true;
        QTest::newRow("307 within the origin") << 307 << "same" << true;
        QTest::newRow("307 to another host") << 307 << "other" << false;
        QTest::newRow("308 to another host") << 308 << "other" << false;
        QTest::newRow("307 down to http") << 307 << "plain" << false;
    }

    void ntfyRedirects()
    {
        QFETCH(int, status);
        QFETCH(QString, where);
        QFETCH(bool, delivered);
        // Both extra servers run and answer 200 in every row, so a redirect followed by mistake
        // would be counted instead of failing on a closed port.
        LocalHttpsServer other;
        LocalHttpsServer plain(LocalHttpsServer::Transport::PlainHttp);
        QVERIFY(other.start());
        QVERIFY(plain.start());
        const auto answer = [](const LocalHttpRequest&) { return LocalHttpResponse::text(200); };
        other.on("*", "/*", answer);
        plain.on("*", "/*", answer);
        const QUrl target = where == QLatin1String("same") ? m_server->url(QStringLiteral("/moved"))
            : where == QLatin1String("other")              ? other.url(QStringLiteral("/moved"))
                                                           : plain.url(QStringLiteral("/moved"));
        // The redirect sits on "/ntfy/", the path the sender posts to. Status and target are
        // captured by value, because the handler runs later, during the send.
        m_server->on("POST", "/ntfy/", [status, target](const LocalHttpRequest&) {
            return LocalHttpResponse::redirect(status, target.toEncoded());
        });
        WebhookSettings settings = ntfy();
        settings.ntfyAccessToken = QStringLiteral("secret-token");

        QCOMPARE(sent(*m_sender, settings, QStringLiteral("m")), QStringList{delivered ? ok("ntfy:") : notOk("ntfy:")});
        // Holds for every row: even the successful redirects stay on the first server.
        QCOMPARE(other.requestCount() + plain.requestCount(), 0);
        const QList<LocalHttpRequest> requests = m_server->requests();
        // A followed redirect makes two requests, the original and the repeat; a refused one
        // leaves only the original.
        QCOMPARE(requests.size(), delivered ? 2 : 1);
        if (delivered) {
            QCOMPARE(requests.last().method, QByteArray("POST"));
            QCOMPARE(requests.last().path, QStringLiteral("/moved"));
            QCOMPARE(requests.last().header("Authorization"), QByteArray("Bearer secret-token"));
            // The repeated body must be identical byte for byte.
            QCOMPARE(requests.last().body, requests.first().body);
        }
    }

    // Without a credential a 307 may lead to another https host.
    void webhookFollowsPreservingRedirectElsewhere()
    {
        LocalHttpsServer other;
        QVERIFY(other.start());
        other.on("*", "/*", [](const LocalHttpRequest&) { return LocalHttpResponse::text(204); });
        m_server->on("POST", "/hook", [&other](const LocalHttpRequest&) {
            return LocalHttpResponse::redirect(307, other.url(QStringLiteral("/final")).toEncoded());
        });
        // generic() sets no token, which is what separates this case from the "other" rows of
        // ntfyRedirects(), where the same status is refused.
        QCOMPARE(sent(*m_sender, generic(m_server->url(QStringLiteral("/hook"))), QStringLiteral("m")),
                 QStringList{ok("Webhook:")});
        QCOMPARE(other.requestCount(), 1);
        QCOMPARE(other.requests().first().method, QByteArray("POST"));
        QCOMPARE(bodyOf(other.requests().first()), (QJsonObject{{"text", "m"}}));
    }

    // A redirect that would turn the POST into a GET is a failure, however the GET would end.
    void methodChangingRedirectFails_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("301") << 301;
        QTest::newRow("302") << 302;
        QTest::newRow("303") << 303;
    }

    void methodChangingRedirectFails()
    {
        QFETCH(int, status);
        // "/landing" would be answered with 200 by the catch-all of init(), so following the
        // redirect would look like a success.
        m_server->on("POST", "/hook", [this, status](const LocalHttpRequest&) {
            return LocalHttpResponse::redirect(status, m_server->url(QStringLiteral("/landing")).toEncoded());
        });
        QCOMPARE(sent(*m_sender, generic(m_server->url(QStringLiteral("/hook"))), QStringLiteral("m")),
                 QStringList{notOk("Webhook:")});
        // The count of one shows that the redirect was not followed at all, not merely that its
        // answer was ignored.
        QCOMPARE(m_server->requestCount(), 1);
    }

    // The Telegram token is part of the request path, and the message is in the body that a 307
    // would repeat, so neither may go on to an http address.
    void telegramRedirectToHttpIsRefused()
    {
        LocalHttpsServer plain(LocalHttpsServer::Transport::PlainHttp);
        QVERIFY(plain.start());
        plain.on("*", "/*", [](const LocalHttpRequest&) { return LocalHttpResponse::text(200); });
        // The wildcard covers the whole bot path, whatever the token in it.
        m_server->on("POST", "/tg/*", [&plain](const LocalHttpRequest&) {
            return LocalHttpResponse::redirect(307, plain.url(QStringLiteral("/x")).toEncoded());
        });
        WebhookSettings settings;
        settings.notifyTelegram = true;
        settings.telegramBotToken = QStringLiteral("1:a");
        settings.telegramChatID = QStringLiteral("5");
        QCOMPARE(sent(*m_sender, settings, QStringLiteral("m")), QStringList{notOk("Telegram:")});
        QCOMPARE(plain.requestCount(), 0);
    }

    // Nothing listens: the channel fails and the next one still runs.
    void unreachableServer()
    {
        // The settings are built before the server stops, since ntfy() asks it for its address.
        WebhookSettings settings = ntfy();
        m_server->stop();
        settings.notifyDiscord = true;
        // Fails for another reason, its scheme, and needs no network. Its line proves that the
        // sender went on after the failed ntfy channel.
        settings.discordWebhookURL = QStringLiteral("ftp://example.org/hook");
        QCOMPARE(sent(*m_sender, settings, QStringLiteral("m")), (QStringList{notOk("ntfy:"), notOk("Discord:")}));
    }
};

VELTRANE_GUILESS_TEST_MAIN(WebhookSenderTest)
#include "tst_webhooksender.moc"

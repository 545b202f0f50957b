#pragma once

#include "Settings/WebhookSettings.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSslConfiguration>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <optional>
#include <utility>

class QNetworkAccessManager;

// Delivers one message to every channel a WebhookSettings value has switched on and
// configured: ntfy, Telegram, Discord and the generic webhook, one after another, once
// each (no retry, no queue). Each channel tried gives one report line, "<prefix>OK" or
// "<prefix>✕"; a channel switched on but unusable is skipped without a line. No error
// detail is reported or logged, and no request address (Telegram's holds the bot token)
// or header is ever written anywhere. A message that would be empty for Telegram or
// Discord is not sent there and gives no line; a longer one than the service takes is cut.
//
// Every message travels in a JSON body, never in an address: Telegram's sendMessage is a
// POST of {"chat_id", "text"}. Discord is asked to answer once the message is stored
// ("wait=true"), and only its 200 with the stored message object counts as delivered; the
// others count any answer from 200 to 299.
//
// Requests go through the application's one request path. A POST is never turned into a
// GET: a 301, 302 or 303 answer to it counts as a failure. A 307 or 308 is followed with
// the same body only to an https address, and a request carrying the ntfy access token
// only within its own origin, so the token never reaches another host.
//
// Lives on the main thread; every call is a coroutine that does not block it.
class WebhookSender : public QObject
{
    Q_OBJECT

public:
    struct Configuration
    {
        QUrl telegramAPI = QUrl(QStringLiteral("https://api.telegram.org"));
        std::optional<QSslConfiguration> tls; // none: the system's
        std::chrono::milliseconds ntfyTimeout{20000};
        std::chrono::milliseconds requestTimeout{60000}; // Telegram, Discord, the generic webhook
        int maximumRedirects = 16;
    };

    // One prepared request.
    struct Request
    {
        QUrl url;
        std::optional<QByteArray> body; // none: a GET
        QList<std::pair<QByteArray, QByteArray>> headers;
        std::chrono::milliseconds timeout{60000};
        // Carries a credential in a header: redirects stay within the first origin.
        bool carriesCredential = false;
    };

    static constexpr char16_t failureMark = u'\u2715';

    // The public endpoints with the system's TLS settings.
    explicit WebhookSender(QObject* parent = nullptr);
    explicit WebhookSender(Configuration configuration, QObject* parent = nullptr);
    ~WebhookSender() override;

    // The report lines of every channel tried, in channel order; `event` none: a test.
    QCoro::Task<QStringList> send(WebhookSettings settings, QString message, std::optional<WebhookEvent> event);

    // The final HTTP answer after the redirects allowed above.
    struct Reply
    {
        int status = 0;
        QByteArray body;
    };

    // True only for an HTTP answer from 200 to 299 after the redirects allowed above.
    QCoro::Task<bool> perform(Request request);
    // The final answer; none for a transport failure, an overrun time limit or a refused redirect.
    QCoro::Task<std::optional<Reply>> exchange(Request request);
    QCoro::Task<bool> sendTelegram(QString token, QString chatID, QString text);
    // POSTs the object to an https address; any other scheme fails without a request.
    QCoro::Task<bool> postJSON(QJsonObject object, QUrl url);
    // POSTs the payload to a Discord webhook with "wait=true"; delivered only when Discord
    // answers 200 with the message it stored (isDiscordMessage). Only https is tried.
    QCoro::Task<bool> postDiscord(QJsonObject payload, QUrl webhook);

    // The ntfy publish body: "topic", "message", "title", "tags" and "priority" (clamped to
    // 1...5), keys sorted; none when it cannot be written faithfully.
    static std::optional<QByteArray> ntfyBody(const NtfyDestination& destination, const QString& message,
                                              std::optional<WebhookEvent> event, qint64 priority);
    // Where an ntfy message is published: the server address with its path ending in "/",
    // so a server under a sub-path ("https://host/ntfy") is posted to that path itself.
    static QUrl ntfyPublishURL(const QUrl& server);
    // The Discord webhook body: "content" with at most discordContentLimit characters and
    // "allowed_mentions" allowing none, so a device or file name cannot ping anyone. None for
    // a message that is empty or only white space (Discord refuses it).
    static std::optional<QJsonObject> discordPayload(const QString& message);
    // The Telegram text: at most telegramTextLimit characters; none when empty or only white
    // space (Telegram refuses it).
    static std::optional<QString> telegramText(const QString& message);
    // `text` cut to at most `limit` UTF-16 units without splitting a surrogate pair.
    static QString truncated(const QString& text, qsizetype limit);

    static constexpr qsizetype discordContentLimit = 2000;
    static constexpr qsizetype telegramTextLimit = 4096;

    // The Telegram sendMessage address, "<api>/bot<token>/sendMessage" (the service takes the
    // token only in the path), or none when the token does not form one.
    static std::optional<QUrl> telegramURL(const QUrl& api, const QString& token);
    // The sendMessage body: "chat_id" (as stored, so "-100…" and "@channel" both work) and
    // "text"; none when it cannot be written faithfully.
    static std::optional<QByteArray> telegramBody(const QString& chatID, const QString& text);
    // The webhook address with "wait=true" in place of any "wait" it had; its other query
    // items ("thread_id") are kept as they are.
    static QUrl discordWaitURL(const QUrl& webhook);
    // Whether a Discord answer body is a message object: a JSON object with a non-empty
    // text "id".
    static bool isDiscordMessage(const QByteArray& body);

private:
    QNetworkAccessManager* m_network;
    Configuration m_configuration;
};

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

    // True only for an HTTP answer from 200 to 299 after the redirects allowed above.
    QCoro::Task<bool> perform(Request request);
    QCoro::Task<bool> sendTelegram(QString token, QString chatID, QString text);
    // POSTs the object to an https address; any other scheme fails without a request.
    QCoro::Task<bool> postJSON(QJsonObject object, QUrl url);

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

    // The Telegram sendMessage address, or none when the token does not form one.
    static std::optional<QUrl> telegramURL(const QUrl& api, const QString& token, const QString& chatID,
                                           const QString& text);

private:
    QNetworkAccessManager* m_network;
    Configuration m_configuration;
};

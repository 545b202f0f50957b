/*
 * Sends one message to up to four channels in turn (ntfy, Telegram, Discord and a generic webhook)
 * and returns a result line for each one attempted. Each channel builds an address and a JSON
 * body, then passes through exchange, which posts it, follows redirects within one time limit and
 * turns exceptions into an empty reply. Success is a 2xx status, except for Discord, where it is
 * status 200 with the created message in the body. The sender may be destroyed during a wait, so
 * send checks a guarded pointer before it goes on.
 */
#include "Settings/WebhookSender.h"

#include "Net/RedirectDelegate.h"
#include "Net/TrustedRequest.h"
#include "Support/Json/JsonWriter.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QPointer>

#include <algorithm>
#include <exception>

namespace {

// The heading and the tag of an ntfy message; ntfy shows a tag that matches an emoji short code as
// that emoji.
struct NtfyLabel
{
    QString title;
    QString tag;
};

NtfyLabel ntfyLabel(std::optional<WebhookEvent> event)
{
    if (!event)
        return {QStringLiteral("Veltrane"), QStringLiteral("bell")};
    const QString title = WebhookEvents::title(*event);
    switch (*event) {
    case WebhookEvent::downloadComplete: return {title, QStringLiteral("white_check_mark")};
    case WebhookEvent::downloadFailed: return {title, QStringLiteral("warning")};
    case WebhookEvent::allComplete: return {title, QStringLiteral("tada")};
    case WebhookEvent::firmwareUnsigned: return {title, QStringLiteral("hourglass_flowing_sand")};
    // Shares the return below, which also serves a value outside the enumeration.
    case WebhookEvent::planUpdated: break;
    }
    return {title, QStringLiteral("sparkles")};
}

// A text with a lone surrogate has no UTF-8 form: writing it would quietly change it.
bool writable(const QJsonObject& object)
{
    // Checks the keys, the texts and the texts directly inside arrays. Nested objects are not
    // searched: the one built here, allowed_mentions, holds fixed content only.
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        if (!it.key().isValidUtf16())
            return false;
        if (it->isString() && !it->toString().isValidUtf16())
            return false;
        if (it->isArray()) {
            for (const QJsonValue& item : it->toArray()) {
                if (item.isString() && !item.toString().isValidUtf16())
                    return false;
            }
        }
    }
    return true;
}

// Gives none when the object cannot be written faithfully; the callers then report the channel as
// failed without sending a request.
std::optional<QByteArray> jsonBody(const QJsonObject& object)
{
    if (!writable(object))
        return std::nullopt;
    try {
        return Json::writeCompact(object);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool sameOrigin(const QUrl& a, const QUrl& b)
{
    // A missing port counts as 443, so an https address with and without an explicit :443 has the
    // same origin.
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0
        && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && a.port(443) == b.port(443);
}

bool isSuccess(int status)
{
    return status >= 200 && status <= 299;
}

// The answer as a reply; none without an HTTP status.
std::optional<WebhookSender::Reply> replyOf(const TrustedRequest::Answer& answer)
{
    if (!answer.status)
        return std::nullopt;
    return WebhookSender::Reply{*answer.status, answer.body};
}

QString line(const char* prefix, bool delivered)
{
    return QString::fromLatin1(prefix)
        + (delivered ? QStringLiteral("OK") : QString(QChar(WebhookSender::failureMark)));
}

bool parsesAsURL(const QString& text)
{
    // Strict mode makes a malformed address fail instead of being repaired, as the tolerant
    // default would do. The scheme is not looked at here; the posting functions require https.
    return !text.isEmpty() && QUrl(text, QUrl::StrictMode).isValid();
}

} // namespace

WebhookSender::WebhookSender(QObject* parent) : WebhookSender(Configuration(), parent) {}

// The network manager is a child of the sender and is destroyed with it, which is why exchange
// holds it through a QPointer.
WebhookSender::WebhookSender(Configuration configuration, QObject* parent)
    : QObject(parent), m_network(new QNetworkAccessManager(this)), m_configuration(std::move(configuration))
{
}

WebhookSender::~WebhookSender() = default;

std::optional<QByteArray> WebhookSender::ntfyBody(const NtfyDestination& destination, const QString& message,
                                                  std::optional<WebhookEvent> event, qint64 priority)
{
    const NtfyLabel label = ntfyLabel(event);
    // The priority is forced into the range from 1 to 5, so 0 is sent as 1 and 9 as 5.
    return jsonBody(QJsonObject{
        {QStringLiteral("topic"), destination.topic},
        {QStringLiteral("message"), message},
        {QStringLiteral("title"), label.title},
        {QStringLiteral("tags"), QJsonArray{label.tag}},
        {QStringLiteral("priority"), std::clamp<qint64>(priority, 1, 5)},
    });
}

QUrl WebhookSender::ntfyPublishURL(const QUrl& server)
{
    // ntfy takes JSON messages at the server's own address, with the topic in the body. An empty
    // path becomes "/" and "/push" becomes "/push/". The path is read and set back in encoded form
    // so that its percent sequences survive.
    QUrl url = server;
    const QString path = url.path(QUrl::FullyEncoded);
    if (!path.endsWith(QLatin1Char('/')))
        url.setPath(path + QLatin1Char('/'), QUrl::StrictMode);
    return url;
}

QString WebhookSender::truncated(const QString& text, qsizetype limit)
{
    if (limit <= 0)
        return {};
    if (text.size() <= limit)
        return text;
    // The limit counts UTF-16 units. A cut inside a surrogate pair moves back by one: with a limit
    // of 2, "a" followed by an emoji gives "a" alone. Half a pair would make jsonBody refuse the
    // whole message.
    qsizetype end = limit;
    if (text[end - 1].isHighSurrogate() && text[end].isLowSurrogate())
        --end;
    return text.first(end);
}

std::optional<QJsonObject> WebhookSender::discordPayload(const QString& message)
{
    // Discord rejects a message without content, so a blank one gives no payload. Trimming serves
    // this test only; the text is sent with its own spacing.
    if (message.trimmed().isEmpty())
        return std::nullopt;
    // The empty parse list stops Discord from turning text such as @everyone into a real mention.
    return QJsonObject{
        {QStringLiteral("content"), truncated(message, discordContentLimit)},
        {QStringLiteral("allowed_mentions"), QJsonObject{{QStringLiteral("parse"), QJsonArray()}}},
    };
}

std::optional<QString> WebhookSender::telegramText(const QString& message)
{
    if (message.trimmed().isEmpty())
        return std::nullopt;
    return truncated(message, telegramTextLimit);
}

std::optional<QUrl> WebhookSender::telegramURL(const QUrl& api, const QString& token)
{
    // Trailing slashes are removed so that the joined path has exactly one before "bot".
    QString base = api.toString(QUrl::FullyEncoded);
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    // Strict parsing refuses a token with a character that an address cannot hold, such as a
    // space, and the channel is then reported as failed.
    const QUrl url(base + QStringLiteral("/bot") + token + QStringLiteral("/sendMessage"), QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

std::optional<QByteArray> WebhookSender::telegramBody(const QString& chatID, const QString& text)
{
    return jsonBody(QJsonObject{{QStringLiteral("chat_id"), chatID}, {QStringLiteral("text"), text}});
}

QUrl WebhookSender::discordWaitURL(const QUrl& webhook)
{
    // Replaces any wait item and keeps the others in order: "thread_id=5&wait=false" becomes
    // "thread_id=5&wait=true". Without wait=true Discord answers with no body, and postDiscord
    // could not confirm the message.
    QStringList items;
    if (webhook.hasQuery()) {
        for (const QString& item : webhook.query(QUrl::FullyEncoded).split(QLatin1Char('&'))) {
            if (!item.isEmpty() && item.section(QLatin1Char('='), 0, 0) != u"wait")
                items.append(item);
        }
    }
    items.append(QStringLiteral("wait=true"));
    QUrl url = webhook;
    url.setQuery(items.join(QLatin1Char('&')), QUrl::StrictMode);
    return url;
}

bool WebhookSender::isDiscordMessage(const QByteArray& body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    // Discord writes ids as texts, so a missing, numeric or empty id does not count as a message.
    const QJsonValue id = document.object().value(QStringLiteral("id"));
    return id.isString() && !id.toString().isEmpty();
}

// The arguments are taken by value because the coroutine still reads them after it has been
// suspended, when a caller's own objects may be gone. A channel that is off or lacks usable
// settings adds no line; a failure mark means that the channel was configured but the message was
// not confirmed.
QCoro::Task<QStringList> WebhookSender::send(WebhookSettings settings, QString message,
                                             std::optional<WebhookEvent> event)
{
    const QPointer<WebhookSender> self(this);
    QStringList lines;

    if (settings.notifyNtfy) {
        if (const std::optional<NtfyDestination> destination =
                NtfyDestination::from(settings.ntfyServer, settings.ntfyTopic)) {
            // Stays false when no body can be built, so the channel still gets a line with the
            // failure mark.
            bool delivered = false;
            if (const std::optional<QByteArray> body = ntfyBody(*destination, message, event, settings.ntfyPriority)) {
                Request request{ntfyPublishURL(destination->server),
                                body,
                                {{"Content-Type", "application/json"}},
                                m_configuration.ntfyTimeout};
                // A token of nothing but spaces counts as none, and the request goes out without
                // an Authorization header.
                const QString token = settings.ntfyAccessToken.trimmed();
                if (!token.isEmpty()) {
                    request.headers.append({"Authorization", "Bearer " + token.toUtf8()});
                    // Makes exchange refuse a redirect to another origin, which would otherwise
                    // receive the token.
                    request.carriesCredential = true;
                }
                auto task = perform(std::move(request));
                delivered = co_await std::move(task);
                if (!self)
                    co_return lines;
            }
            lines.append(line("ntfy: ", delivered));
        }
    }

    // A blank message gives none here and for Discord, so both are skipped without a line, while
    // ntfy and the generic webhook are still sent it.
    const std::optional<QString> telegram = telegramText(message);
    if (settings.notifyTelegram && !settings.telegramBotToken.isEmpty() && !settings.telegramChatID.isEmpty()
        && telegram) {
        auto task = sendTelegram(settings.telegramBotToken, settings.telegramChatID, *telegram);
        const bool delivered = co_await std::move(task);
        if (!self)
            co_return lines;
        lines.append(line("Telegram: ", delivered));
    }

    const std::optional<QJsonObject> discord = discordPayload(message);
    if (settings.notifyDiscord && parsesAsURL(settings.discordWebhookURL) && discord) {
        auto task = postDiscord(*discord, QUrl(settings.discordWebhookURL));
        const bool delivered = co_await std::move(task);
        if (!self)
            co_return lines;
        lines.append(line("Discord: ", delivered));
    }

    // An address that parses but is not https passes this test and is turned down in postJSON, so
    // it shows up as a failure line.
    if (settings.notifyGeneric && parsesAsURL(settings.genericWebhookURL)) {
        auto task = postJSON(QJsonObject{{QStringLiteral("text"), message}}, QUrl(settings.genericWebhookURL));
        const bool delivered = co_await std::move(task);
        if (!self)
            co_return lines;
        lines.append(line("Webhook: ", delivered));
    }

    co_return lines;
}

QCoro::Task<bool> WebhookSender::sendTelegram(QString token, QString chatID, QString text)
{
    const std::optional<QUrl> url = telegramURL(m_configuration.telegramAPI, token);
    const std::optional<QByteArray> body = telegramBody(chatID, text);
    if (!url || !body)
        co_return false;
    auto task = perform(Request{*url, body, {{"Content-Type", "application/json"}}, m_configuration.requestTimeout});
    co_return co_await std::move(task);
}

QCoro::Task<bool> WebhookSender::postJSON(QJsonObject object, QUrl url)
{
    // QUrl keeps the scheme in lower case, so an address typed with "HTTPS" passes too.
    if (url.scheme() != QLatin1String("https"))
        co_return false;
    const std::optional<QByteArray> body = jsonBody(object);
    if (!body)
        co_return false;
    auto task = perform(Request{url, body, {{"Content-Type", "application/json"}}, m_configuration.requestTimeout});
    co_return co_await std::move(task);
}

QCoro::Task<bool> WebhookSender::postDiscord(QJsonObject payload, QUrl webhook)
{
    if (webhook.scheme() != QLatin1String("https"))
        co_return false;
    const std::optional<QByteArray> body = jsonBody(payload);
    if (!body)
        co_return false;
    // Calls exchange directly because perform would reduce the reply to its status, and the body
    // is needed here.
    auto task = exchange(
        Request{discordWaitURL(webhook), body, {{"Content-Type", "application/json"}}, m_configuration.requestTimeout});
    const std::optional<Reply> reply = co_await std::move(task);
    // Without a stored message Discord has not taken it, whatever the status says.
    co_return reply && reply->status == 200 && isDiscordMessage(reply->body);
}

QCoro::Task<bool> WebhookSender::perform(Request request)
{
    auto task = exchange(std::move(request));
    const std::optional<Reply> reply = co_await std::move(task);
    co_return reply&& isSuccess(reply->status);
}

// Returns the final HTTP reply whatever its status, so a 404 is a reply and the caller judges it.
// None means that there was no HTTP answer, that a redirect could not be followed or that
// something threw.
QCoro::Task<std::optional<WebhookSender::Reply>> WebhookSender::exchange(Request request)
{
    const QPointer<QNetworkAccessManager> network(m_network);
    // Later targets are compared with this first address, not with the previous hop, so a chain of
    // redirects cannot drift to another origin with a credential.
    const QUrl origin = request.url;
    const bool carriesCredential = request.carriesCredential;
    // A redirect may go on only to https, and with a credential only within its origin.
    const auto mayFollow = [origin, carriesCredential](const QUrl& target) {
        return target.isValid() && target.scheme() == QLatin1String("https")
            && (!carriesCredential || sameOrigin(origin, target));
    };

    // The options and the limits are copied into the coroutine before the first wait, so nothing
    // below reads a member of a sender that may be gone by then.
    TrustedRequest::Options options;
    options.headers = request.headers;
    options.tls = m_configuration.tls;
    options.maximumRedirects = m_configuration.maximumRedirects;
    const int maximumRedirects = m_configuration.maximumRedirects;
    const QDeadlineTimer deadline(request.timeout);

    try {
        if (!request.body) {
            options.totalLimit = request.timeout;
            auto task = TrustedRequest::get(network, request.url, RedirectDelegate(mayFollow), options);
            const TrustedRequest::Answer answer = co_await std::move(task);
            co_return replyOf(answer);
        }

        // POST redirects are answers on the request path; only 307 and 308 keep the method
        // and body, so only they are followed, by hand.
        QUrl url = request.url;
        for (int hop = 0;; ++hop) {
            // Each hop gets only what is left of the whole time limit: with 10 seconds in all, a
            // first hop of 4 leaves 6 for the next.
            options.totalLimit = std::chrono::milliseconds(std::max<qint64>(0, deadline.remainingTime()));
            auto task = TrustedRequest::post(network, url, *request.body, options);
            const TrustedRequest::Answer answer = co_await std::move(task);
            // With a maximum of 3, hops 0 to 2 may each be followed by another request, and a
            // redirect answered at hop 3 is returned as it is. Its status is not 2xx, so it counts
            // as a failure.
            if (!answer.status || (*answer.status != 307 && *answer.status != 308) || hop >= maximumRedirects)
                co_return replyOf(answer);
            const std::optional<QByteArray> location = answer.rawHeader("Location");
            if (!location || location->isEmpty())
                co_return std::nullopt;
            // Location may be relative, so it is resolved against the address that answered before
            // the redirect rule is applied.
            const QUrl target = answer.url.resolved(QUrl::fromEncoded(*location, QUrl::StrictMode));
            if (!mayFollow(target))
                co_return std::nullopt;
            // The next round posts the same body and headers to this address, so it must have
            // passed mayFollow first.
            url = target;
        }
    } catch (...) {
        // Transport failure, time limit, or the sender went away: not delivered.
        co_return std::nullopt;
    }
}

/*
 * Builds, serialises and compares download states, each a kind plus at most one payload. The
 * factories set the payload belonging to their kind and leave the others at their defaults;
 * writing, reading and equality then switch on the kind to pick the same payload. A new kind with
 * a payload needs a branch in all three switches, because their default branches treat it as
 * having none.
 */
#include "Model/DownloadState.h"

#include "Support/Json/JsonReader.h"

DownloadState DownloadState::downloading(double progress)
{
    DownloadState state(Kind::downloading);
    state.m_progress = progress;
    return state;
}

DownloadState DownloadState::completed(QUrl url)
{
    DownloadState state(Kind::completed);
    state.m_url = std::move(url);
    return state;
}

DownloadState DownloadState::failed(QString error)
{
    DownloadState state(Kind::failed);
    state.m_error = std::move(error);
    return state;
}

std::optional<QString> DownloadState::failureMessage() const
{
    if (m_kind != Kind::failed)
        return std::nullopt;
    // "  disk full\n" gives "disk full", while a text of blanks alone counts as no message; the
    // stored error stays untrimmed.
    const QString trimmed = m_error.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

QJsonObject DownloadState::toJson() const
{
    QJsonObject object;
    object.insert(QLatin1String("kind"), RawValues::text(m_kind));
    switch (m_kind) {
    case Kind::downloading: object.insert(QLatin1String("progress"), m_progress); break;
    // The fully encoded form is plain ASCII, which the strict parse in fromJson accepts.
    case Kind::completed: object.insert(QLatin1String("url"), m_url.toString(QUrl::FullyEncoded)); break;
    case Kind::failed: object.insert(QLatin1String("error"), m_error); break;
    default: break;
    }
    return object;
}

DownloadState DownloadState::fromJson(const Json::JsonReader& reader)
{
    const Kind kind = reader.rawValue<Kind>("kind");
    switch (kind) {
    case Kind::downloading: return downloading(reader.number("progress"));
    case Kind::completed: {
        const Json::JsonReader urlReader = reader.at("url");
        const QString text = urlReader.string();
        // Strict mode rejects malformed text instead of repairing it as the tolerant default
        // would.
        const QUrl url(text, QUrl::StrictMode);
        if (text.isEmpty() || !url.isValid())
            urlReader.fail(QStringLiteral("Invalid URL string."));
        return completed(url);
    }
    case Kind::failed: return failed(reader.string("error"));
    default: return DownloadState(kind);
    }
}

bool operator==(const DownloadState& a, const DownloadState& b)
{
    // Past this point both sides have the same kind, so one switch serves both.
    if (a.m_kind != b.m_kind)
        return false;
    switch (a.m_kind) {
    case DownloadState::Kind::downloading: return a.m_progress == b.m_progress;
    case DownloadState::Kind::completed: return a.m_url == b.m_url;
    case DownloadState::Kind::failed: return a.m_error == b.m_error;
    default: return true;
    }
}

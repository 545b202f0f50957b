#include "Model/DownloadState.h"

#include "Support/Json/JsonReader.h"

#include <iterator>

namespace {

constexpr const char* rawValues[] = {"idle", "queued", "paused", "downloading", "verifying", "completed", "failed"};

} // namespace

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
    const QString trimmed = m_error.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

QString DownloadState::rawValue(Kind kind) { return QString::fromLatin1(rawValues[int(kind)]); }

std::optional<DownloadState::Kind> DownloadState::kindFromRawValue(QStringView text)
{
    for (int i = 0; i < int(std::size(rawValues)); ++i) {
        if (text == QLatin1String(rawValues[i]))
            return Kind(i);
    }
    return std::nullopt;
}

QJsonObject DownloadState::toJson() const
{
    QJsonObject object;
    object.insert(QLatin1String("kind"), rawValue(m_kind));
    switch (m_kind) {
    case Kind::downloading:
        object.insert(QLatin1String("progress"), m_progress);
        break;
    case Kind::completed:
        object.insert(QLatin1String("url"), m_url.toString(QUrl::FullyEncoded));
        break;
    case Kind::failed:
        object.insert(QLatin1String("error"), m_error);
        break;
    default:
        break;
    }
    return object;
}

DownloadState DownloadState::fromJson(const Json::JsonReader& reader)
{
    const Json::JsonReader kindReader = reader.at("kind");
    const QString raw = kindReader.string();
    const std::optional<Kind> kind = kindFromRawValue(raw);
    if (!kind)
        kindReader.fail(QStringLiteral("Cannot initialize Kind from invalid String value %1").arg(raw));
    switch (*kind) {
    case Kind::downloading:
        return downloading(reader.number("progress"));
    case Kind::completed: {
        const Json::JsonReader urlReader = reader.at("url");
        const QString text = urlReader.string();
        const QUrl url(text, QUrl::StrictMode);
        if (text.isEmpty() || !url.isValid())
            urlReader.fail(QStringLiteral("Invalid URL string."));
        return completed(url);
    }
    case Kind::failed:
        return failed(reader.string("error"));
    default:
        return DownloadState(*kind);
    }
}

bool operator==(const DownloadState& a, const DownloadState& b)
{
    if (a.m_kind != b.m_kind)
        return false;
    switch (a.m_kind) {
    case DownloadState::Kind::downloading:
        return a.m_progress == b.m_progress;
    case DownloadState::Kind::completed:
        return a.m_url == b.m_url;
    case DownloadState::Kind::failed:
        return a.m_error == b.m_error;
    default:
        return true;
    }
}

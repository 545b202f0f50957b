#pragma once

#include "Support/Json/RawValue.h"

#include <QJsonObject>
#include <QString>
#include <QStringView>
#include <QUrl>

#include <optional>

namespace Json {
class JsonReader;
}

// The state of one device's download, as every view and the status item show it.
class DownloadState
{
public:
    // The cases, in order; their raw values ("idle", "queued", …) name them in JSON.
    enum class Kind { idle, queued, paused, downloading, verifying, completed, failed };

    DownloadState() = default; // idle

    static DownloadState idle() { return DownloadState(Kind::idle); }
    static DownloadState queued() { return DownloadState(Kind::queued); }
    static DownloadState paused() { return DownloadState(Kind::paused); }
    static DownloadState downloading(double progress);
    static DownloadState verifying() { return DownloadState(Kind::verifying); }
    static DownloadState completed(QUrl url);
    static DownloadState failed(QString error);

    Kind kind() const { return m_kind; }
    bool is(Kind kind) const { return m_kind == kind; }
    // The payloads; meaningful only for their own case (0, an empty URL or text otherwise).
    double progress() const { return m_progress; }
    const QUrl& url() const { return m_url; }
    const QString& error() const { return m_error; }

    // For `failed`, the error text trimmed of white space and line breaks, or none when
    // nothing remains; none for every other case.
    std::optional<QString> failureMessage() const;

    // JSON form: {"kind": raw value} plus "progress" (downloading), "url" (completed, the
    // location's absolute text) or "error" (failed). Reading fails as corrupted data for an
    // unknown kind or a completed "url" that is no valid location; members the kind does
    // not use are ignored.
    QJsonObject toJson() const;
    static DownloadState fromJson(const Json::JsonReader& reader);

    // Same case and equal payload: progress by floating-point equality (NaN never
    // equal), url by location equality, error by exact text.
    friend bool operator==(const DownloadState& a, const DownloadState& b);

private:
    explicit DownloadState(Kind kind) : m_kind(kind) {}

    Kind m_kind = Kind::idle;
    double m_progress = 0;
    QUrl m_url;
    QString m_error;
};

template<>
struct RawValueTable<DownloadState::Kind>
{
    static constexpr const char* name = "DownloadState.Kind";
    static constexpr RawValueRow<DownloadState::Kind> rows[] = {
        {DownloadState::Kind::idle, "idle"},           {DownloadState::Kind::queued, "queued"},
        {DownloadState::Kind::paused, "paused"},       {DownloadState::Kind::downloading, "downloading"},
        {DownloadState::Kind::verifying, "verifying"}, {DownloadState::Kind::completed, "completed"},
        {DownloadState::Kind::failed, "failed"},
    };
};

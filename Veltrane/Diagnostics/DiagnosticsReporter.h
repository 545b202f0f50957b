#pragma once

#include "Diagnostics/DiagnosticsReportPosting.h"
#include "Diagnostics/LogRedaction.h"
#include "Model/ActivityLogEntry.h"
#include "Support/Async/CancellationToken.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSslConfiguration>
#include <QStringList>
#include <QTimeZone>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

class BundleInfo;
class DiagnosticsSettings;
class QNetworkAccessManager;
struct SystemInfo;

// The diagnostics log that the feedback mail attaches (a short description of the
// installation and the recent activity, redacted), and the one request by which problem
// and crash reports reach the maker's diagnostics endpoint.
class DiagnosticsReporter : public QObject, public DiagnosticsReportPosting
{
    Q_OBJECT
public:
    using ActivityProvider = std::function<QList<ActivityLogEntry>()>;

    // What the log's header says about this installation.
    struct HeaderFacts
    {
        QString version;          // the running version ("0" when unknown)
        QString build;            // the bundle's build; empty prints "?"
        QString systemName;       // the host system's name
        QString systemVersion;    // major.minor.patch
        QString processorLabel;   // "Intel (x86_64)" on x86-64
        QString localeIdentifier; // e.g. "en_US"
        bool consent = false;     // diagnostics consent

        static HeaderFacts current(const DiagnosticsSettings& settings);
        static HeaderFacts from(const BundleInfo& bundle, const SystemInfo& system, bool consent);
    };

    static constexpr std::chrono::milliseconds defaultTimeout{30000};

    // Posts to `endpoint` (https only; anything else sends nothing; none: not configured)
    // with the given TLS configuration (the system's when none) and gives up after `timeout`.
    explicit DiagnosticsReporter(std::optional<QUrl> endpoint = defaultEndpoint(),
                                 std::optional<QSslConfiguration> tls = std::nullopt,
                                 std::chrono::milliseconds timeout = defaultTimeout, QObject* parent = nullptr);
    ~DiagnosticsReporter() override;

    // The endpoint on the diagnostics host this build was made with; none when the build
    // set none.
    static std::optional<QUrl> defaultEndpoint();
    // "https://<host>/api/diagnostics"; none for an empty host.
    static std::optional<QUrl> endpointFor(const QString& host);

    bool isConfigured() const { return m_endpoint.has_value(); }

    // POSTs the report body as JSON and returns the status of any HTTP answer (also 4xx,
    // 5xx and redirects, which are not followed); its body is dropped. Throws
    // DiagnosticsNotConfiguredError without sending anything when there is no endpoint,
    // URLLoadingError (unsupportedURL when the endpoint is not https, else the transport
    // failure or timedOut) and Async::CancellationError.
    QCoro::Task<int> send(QString report, QString kind, QString code, QString variant,
                          Async::CancellationToken token = {});

    // send() with its failures as none. Never throws.
    QCoro::Task<std::optional<int>> postReport(QString report, QString kind, QString code, QString variant) override;

    // The JSON body: "report", "appVersion", "systemVersion", "architecture", "kind",
    // "consent" (true), and "code" and "variant" only when not empty.
    static QByteArray reportBody(const QString& report, const QString& kind, const QString& code,
                                 const QString& variant, const QString& appVersion, const QString& systemVersion,
                                 const QString& architecture);

    // The processor as the header names it: "Intel (x86_64)", "ARM (arm64)", else the
    // architecture itself.
    static QString processorLabel(const QString& architecture);

    // The source of the activity entries the log file lists, newest first; unset means no
    // activity. Called on the thread that writes the log.
    void setActivityProvider(ActivityProvider provider);
    ActivityProvider activityProvider() const;

    // The five header lines.
    static QStringList reportHeader(const QDateTime& date, const HeaderFacts& facts);
    static QStringList reportHeader(const QDateTime& date, const DiagnosticsSettings& settings);

    // The whole log text, redacted: the header, an empty line, then one line per entry
    // (its time in `zone`) with the message's lines indented by four spaces.
    static QString activityDump(const QList<ActivityLogEntry>& entries, const QStringList& header,
                                const QTimeZone& zone, const LogRedaction::Context& redaction);
    static QString activityDump(const QList<ActivityLogEntry>& entries, const QStringList& header);

    // Writes the log of the provider's activity to
    // "<temporary folder>/diagnostics-<UUID>/Veltrane-log-<yyyy-MM-dd-HHmm>.txt" (folder mode
    // 0700, file mode 0600, written atomically) and returns the file's path; none when the
    // folder or the file cannot be written.
    std::optional<QString> writeLogFile(const QDateTime& date, const DiagnosticsSettings& settings) const;
    std::optional<QString> writeLogFile(const QDateTime& date, const QStringList& header,
                                        const QString& temporaryFolder) const;

    // Seconds since 1970 written as ISO 8601 in `zone` ("2026-03-04T05:06:07+01:00", "Z" at
    // offset 0), whole seconds.
    static QString isoTimestamp(const QDateTime& date, const QTimeZone& zone);

    static QString redact(const QString& text) { return LogRedaction::redact(text); }

private:
    std::optional<QUrl> m_endpoint;
    std::optional<QSslConfiguration> m_tls;
    std::chrono::milliseconds m_timeout;
    QNetworkAccessManager* m_manager;
    ActivityProvider m_activityProvider;
};

#include "Diagnostics/DiagnosticsReporter.h"

#include "BuildConfig.h"
#include "Diagnostics/AppVersion.h"
#include "Diagnostics/DiagnosticsSettings.h"
#include "Model/ActivityLogKind.h"
#include "Platform/AtomicFileWriter.h"
#include "Platform/BundleInfo.h"
#include "Platform/SystemInfo.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUuid>

#include <QCoroNetworkReply>

#include <mutex>

#include <sys/stat.h>

namespace {

std::mutex& providerMutex()
{
    static std::mutex mutex;
    return mutex;
}

DiagnosticsReporter::ActivityProvider& providerSlot()
{
    static DiagnosticsReporter::ActivityProvider provider;
    return provider;
}

const QString emDashSeparator = QStringLiteral(" \u2014 ");

} // namespace

DiagnosticsReporter::DiagnosticsReporter(QUrl endpoint, std::optional<QSslConfiguration> tls,
                                         std::chrono::milliseconds timeout, QObject* parent)
    : QObject(parent)
    , m_endpoint(std::move(endpoint))
    , m_tls(std::move(tls))
    , m_timeout(timeout)
    , m_manager(new QNetworkAccessManager(this))
{
}

DiagnosticsReporter::~DiagnosticsReporter() = default;

QUrl DiagnosticsReporter::defaultEndpoint()
{
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(QStringLiteral(VELTRANE_DIAGNOSTICS_HOST));
    url.setPath(QStringLiteral("/api/diagnostics"));
    return url;
}

QByteArray DiagnosticsReporter::reportBody(const QString& report, const QString& kind, const QString& code,
                                           const QString& variant, const QString& appVersion,
                                           const QString& systemVersion, const QString& architecture)
{
    QJsonObject body{
        {QStringLiteral("report"), report},
        {QStringLiteral("appVersion"), appVersion},
        {QStringLiteral("systemVersion"), systemVersion},
        {QStringLiteral("architecture"), architecture},
        {QStringLiteral("kind"), kind},
        {QStringLiteral("consent"), true},
    };
    if (!code.isEmpty())
        body.insert(QStringLiteral("code"), code);
    if (!variant.isEmpty())
        body.insert(QStringLiteral("variant"), variant);
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

QCoro::Task<std::optional<int>> DiagnosticsReporter::postReport(QString report, QString kind, QString code,
                                                               QString variant)
{
    try {
        if (!m_endpoint.isValid() || m_endpoint.scheme() != QLatin1String("https") || m_endpoint.host().isEmpty())
            co_return std::nullopt;
        const QByteArray body = reportBody(report, kind, code, variant, AppVersion::currentVersion(),
                                           SystemInfo::current().versionTriple(), SystemInfo::buildArchitecture());

        QNetworkRequest request(m_endpoint);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        // A redirect is an answer like any other; nothing is followed.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        if (m_tls)
            request.setSslConfiguration(*m_tls);

        QPointer<QNetworkReply> reply = m_manager->post(request, body);
        bool timedOut = false;
        QTimer deadline;
        deadline.setSingleShot(true);
        deadline.setTimerType(Qt::PreciseTimer);
        QObject::connect(&deadline, &QTimer::timeout, reply.data(), [&timedOut, reply] {
            timedOut = true;
            if (reply)
                reply->abort();
        });
        deadline.start(m_timeout);
        co_await qCoro(reply.data()).waitForFinished();
        deadline.stop();
        if (!reply)
            co_return std::nullopt;
        reply->deleteLater();
        if (timedOut)
            co_return std::nullopt;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid())
            co_return std::nullopt;
        co_return status.toInt();
    } catch (...) {
        co_return std::nullopt;
    }
}

QString DiagnosticsReporter::processorLabel(const QString& architecture)
{
    if (architecture == QLatin1String("x86_64"))
        return QStringLiteral("Intel (x86_64)");
    if (architecture == QLatin1String("arm64"))
        return QStringLiteral("ARM (arm64)");
    return architecture;
}

DiagnosticsReporter::HeaderFacts DiagnosticsReporter::HeaderFacts::from(const BundleInfo& bundle,
                                                                         const SystemInfo& system, bool consent)
{
    HeaderFacts facts;
    facts.version = AppVersion::version(bundle);
    facts.build = bundle.build();
    facts.systemName = system.systemName;
    facts.systemVersion = system.versionTriple();
    facts.processorLabel = DiagnosticsReporter::processorLabel(system.architecture);
    facts.localeIdentifier = QLocale().name();
    facts.consent = consent;
    return facts;
}

DiagnosticsReporter::HeaderFacts DiagnosticsReporter::HeaderFacts::current(const DiagnosticsSettings& settings)
{
    return from(BundleInfo::main(), SystemInfo::current(), settings.diagnosticsConsent());
}

void DiagnosticsReporter::setActivityProvider(ActivityProvider provider)
{
    std::lock_guard lock(providerMutex());
    providerSlot() = std::move(provider);
}

DiagnosticsReporter::ActivityProvider DiagnosticsReporter::activityProvider()
{
    std::lock_guard lock(providerMutex());
    return providerSlot();
}

QStringList DiagnosticsReporter::reportHeader(const QDateTime& date, const HeaderFacts& facts)
{
    const QString build = facts.build.isEmpty() ? QStringLiteral("?") : facts.build;
    return {
        QStringLiteral("Veltrane ") + facts.version + QStringLiteral(" (") + build + QLatin1Char(')')
            + emDashSeparator + QStringLiteral("log"),
        QStringLiteral("Written: ") + isoTimestamp(date, QTimeZone::utc()),
        facts.systemName + QLatin1Char(' ') + facts.systemVersion + emDashSeparator + facts.processorLabel,
        QStringLiteral("Language: ") + facts.localeIdentifier,
        QStringLiteral("Crash reports: ") + (facts.consent ? QStringLiteral("on") : QStringLiteral("off")),
    };
}

QStringList DiagnosticsReporter::reportHeader(const QDateTime& date, const DiagnosticsSettings& settings)
{
    return reportHeader(date, HeaderFacts::current(settings));
}

QString DiagnosticsReporter::isoTimestamp(const QDateTime& date, const QTimeZone& zone)
{
    const QDateTime local = date.toTimeZone(zone);
    QString text = local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    const int offset = local.offsetFromUtc();
    if (offset == 0)
        return text + QLatin1Char('Z');
    const int magnitude = std::abs(offset) / 60;
    text += offset < 0 ? QLatin1Char('-') : QLatin1Char('+');
    text += QStringLiteral("%1:%2").arg(magnitude / 60, 2, 10, QLatin1Char('0')).arg(magnitude % 60, 2, 10, QLatin1Char('0'));
    return text;
}

QString DiagnosticsReporter::activityDump(const QList<ActivityLogEntry>& entries, const QStringList& header,
                                          const QTimeZone& zone, const LogRedaction::Context& redaction)
{
    QStringList lines = header;
    if (!header.isEmpty())
        lines.append(QString());
    if (entries.isEmpty())
        lines.append(QStringLiteral("(no activity recorded)"));
    for (const ActivityLogEntry& entry : entries) {
        QString line = isoTimestamp(entry.timestamp.toDateTime(), zone) + QStringLiteral("  [")
            + RawValues::text(entry.kind) + QLatin1Char(']');
        if (entry.deviceIdentifier)
            line += QLatin1Char(' ') + *entry.deviceIdentifier;
        line += QStringLiteral("  ") + entry.title;
        lines.append(line);
        const QString message = entry.message.trimmed();
        if (!message.isEmpty() && message != entry.title) {
            for (const QString& piece : message.split(QLatin1Char('\n')))
                lines.append(QStringLiteral("    ") + piece);
        }
    }
    return LogRedaction::redact(lines.join(QLatin1Char('\n')), redaction);
}

QString DiagnosticsReporter::activityDump(const QList<ActivityLogEntry>& entries, const QStringList& header)
{
    return activityDump(entries, header, QTimeZone::systemTimeZone(), LogRedaction::Context::current());
}

std::optional<QString> DiagnosticsReporter::writeLogFile(const QDateTime& date, const DiagnosticsSettings& settings)
{
    return writeLogFile(date, reportHeader(date, settings), QDir::tempPath());
}

std::optional<QString> DiagnosticsReporter::writeLogFile(const QDateTime& date, const QStringList& header,
                                                         const QString& temporaryFolder)
{
    const QString fileName = QStringLiteral("Veltrane-log-")
        + date.toLocalTime().toString(QStringLiteral("yyyy-MM-dd-HHmm")) + QStringLiteral(".txt");
    if (!QDir().mkpath(temporaryFolder))
        return std::nullopt;
    // The temporary folder is shared with other users: the new folder is ours alone.
    const QString folder = QDir(temporaryFolder).filePath(
        QStringLiteral("diagnostics-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    const QByteArray nativeFolder = QFile::encodeName(folder);
    if (::mkdir(nativeFolder.constData(), 0700) != 0)
        return std::nullopt;
    if (::chmod(nativeFolder.constData(), 0700) != 0)
        return std::nullopt;

    const ActivityProvider provider = activityProvider();
    const QList<ActivityLogEntry> entries = provider ? provider() : QList<ActivityLogEntry>();
    const QString text = activityDump(entries, header);
    const QString path = QDir(folder).filePath(fileName);
    if (!AtomicFileWriter(0600).write(path, text.toUtf8()))
        return std::nullopt;
    return path;
}

/*
 * Posts reports as JSON over https and writes the recent activity as a redacted text file. On the
 * sending side, postReport() wraps send(), which checks the endpoint, builds the body and waits
 * for TrustedRequest; send() throws on failure, postReport() answers none. On the log side,
 * writeLogFile() takes the entries from the activity provider, activityDump() lays them out below
 * the header and redacts the result, and the text goes into a newly made private folder. The
 * provider has to be set before a log is written for its entries to appear.
 */
#include "Diagnostics/DiagnosticsReporter.h"

#include "Diagnostics/AppVersion.h"
#include "Diagnostics/DiagnosticsNotConfiguredError.h"
#include "Diagnostics/DiagnosticsSettings.h"
#include "Model/ActivityLogKind.h"
#include "Net/MakerHosts.h"
#include "Net/TrustedRequest.h"
#include "Net/URLLoadingError.h"
#include "Platform/AtomicFileWriter.h"
#include "Platform/BundleInfo.h"
#include "Platform/SystemInfo.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QUuid>

#include <sys/stat.h>

namespace {

const QString emDashSeparator = QStringLiteral(" \u2014 ");

} // namespace

DiagnosticsReporter::DiagnosticsReporter(std::optional<QUrl> endpoint, std::optional<QSslConfiguration> tls,
                                         std::chrono::milliseconds timeout, QObject* parent)
    : QObject(parent),
      m_endpoint(std::move(endpoint)),
      m_tls(std::move(tls)),
      m_timeout(timeout),
      m_manager(new QNetworkAccessManager(this))
{
}

DiagnosticsReporter::~DiagnosticsReporter() = default;

std::optional<QUrl> DiagnosticsReporter::defaultEndpoint()
{
    return endpointFor(MakerHosts::diagnosticsHost());
}

std::optional<QUrl> DiagnosticsReporter::endpointFor(const QString& host)
{
    return MakerHosts::address(host, QStringLiteral("/api/diagnostics"));
}

QByteArray DiagnosticsReporter::reportBody(const QString& report, const QString& kind, const QString& code,
                                           const QString& variant, const QString& appVersion,
                                           const QString& systemVersion, const QString& architecture)
{
    // The consent value is a constant and not read from the settings, so whoever sends a report
    // must have checked the user's consent before.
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

QCoro::Task<int> DiagnosticsReporter::send(QString report, QString kind, QString code, QString variant,
                                           Async::CancellationToken token)
{
    // Both endpoint checks come before the body is built and the request is made, so a refused
    // endpoint causes no traffic. Since this is a coroutine, their exceptions reach the caller
    // when it awaits the task, not at the call itself.
    if (!m_endpoint)
        throw DiagnosticsNotConfiguredError();
    if (!m_endpoint->isValid() || m_endpoint->scheme() != QLatin1String("https") || m_endpoint->host().isEmpty())
        throw URLLoadingError(URLLoadingError::Code::unsupportedURL, *m_endpoint);
    QByteArray body = reportBody(report, kind, code, variant, AppVersion::currentVersion(),
                                 SystemInfo::current().versionTriple(), SystemInfo::buildArchitecture());

    TrustedRequest::Options options;
    options.headers = {{QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")}};
    options.tls = m_tls;
    options.totalLimit = m_timeout;
    // Only the status matters; whatever the endpoint sends back is not kept.
    options.sink = [](const TrustedRequest::Answer&) -> QIODevice* { return nullptr; };
    auto exchange = TrustedRequest::post(m_manager, *m_endpoint, std::move(body), std::move(options), std::move(token));
    const TrustedRequest::Answer answer = co_await std::move(exchange);
    // An exchange can end without an HTTP status; that counts as a failure, while any status, 500
    // included, is returned as a result.
    if (!answer.status)
        throw URLLoadingError(URLLoadingError::Code::badServerResponse, answer.url);
    co_return *answer.status;
}

QCoro::Task<std::optional<int>> DiagnosticsReporter::postReport(QString report, QString kind, QString code,
                                                                QString variant)
{
    try {
        // The co_await has to stay inside the try block: it is where the exceptions of send() are
        // rethrown. No token is passed on, so callers of postReport() have no way to cancel
        // through it.
        co_return co_await send(std::move(report), std::move(kind), std::move(code), std::move(variant));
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
    // QLocale() is the application's default locale, so a call to QLocale::setDefault() changes
    // what is printed here.
    facts.localeIdentifier = QLocale().name();
    facts.consent = consent;
    return facts;
}

DiagnosticsReporter::HeaderFacts DiagnosticsReporter::HeaderFacts::current(const DiagnosticsSettings& settings)
{
    // Consent is read anew on each call, so the header shows the setting as it is when the log is
    // written.
    return from(BundleInfo::main(), SystemInfo::current(), settings.diagnosticsConsent());
}

void DiagnosticsReporter::setActivityProvider(ActivityProvider provider)
{
    m_activityProvider = std::move(provider);
}

DiagnosticsReporter::ActivityProvider DiagnosticsReporter::activityProvider() const
{
    return m_activityProvider;
}

QStringList DiagnosticsReporter::reportHeader(const QDateTime& date, const HeaderFacts& facts)
{
    const QString build = facts.build.isEmpty() ? QStringLiteral("?") : facts.build;
    // With version "1.4" and no build, the first line reads "Veltrane 1.4 (?) — log". The time is
    // given in UTC, whatever zone the entries below use.
    return {
        QStringLiteral("Veltrane ") + facts.version + QStringLiteral(" (") + build + QLatin1Char(')') + emDashSeparator
            + QStringLiteral("log"),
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
    // The offset is the one in force at this date, so daylight saving time is taken into account.
    const int offset = local.offsetFromUtc();
    if (offset == 0)
        return text + QLatin1Char('Z');
    // The sign is dropped here and written separately, because the remainder of a negative number
    // would be negative too. An offset of -12600 seconds gives 210 minutes, hence 3 and 30,
    // printed as "-03:30".
    const int magnitude = std::abs(offset) / 60;
    text += offset < 0 ? QLatin1Char('-') : QLatin1Char('+');
    text += QStringLiteral("%1:%2")
                .arg(magnitude / 60, 2, 10, QLatin1Char('0'))
                .arg(magnitude % 60, 2, 10, QLatin1Char('0'));
    return text;
}

QString DiagnosticsReporter::activityDump(const QList<ActivityLogEntry>& entries, const QStringList& header,
                                          const QTimeZone& zone, const LogRedaction::Context& redaction)
{
    QStringList lines = header;
    // Without a header there is no empty line either, and the text starts directly with the
    // entries.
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
        // A message that only repeats the title is left out: "Done" with a trailing line break,
        // under the title "Done", adds no line. Only the message is trimmed for this comparison,
        // not the title.
        if (!message.isEmpty() && message != entry.title) {
            for (const QString& piece : message.split(QLatin1Char('\n')))
                lines.append(QStringLiteral("    ") + piece);
        }
    }
    // Redaction runs last, over the joined text, so that the header, device identifiers, titles
    // and messages all pass through it. Anything appended after this step would be written
    // unredacted.
    return LogRedaction::redact(lines.join(QLatin1Char('\n')), redaction);
}

QString DiagnosticsReporter::activityDump(const QList<ActivityLogEntry>& entries, const QStringList& header)
{
    return activityDump(entries, header, QTimeZone::systemTimeZone(), LogRedaction::Context::current());
}

std::optional<QString> DiagnosticsReporter::writeLogFile(const QDateTime& date,
                                                         const DiagnosticsSettings& settings) const
{
    return writeLogFile(date, reportHeader(date, settings), QDir::tempPath());
}

std::optional<QString> DiagnosticsReporter::writeLogFile(const QDateTime& date, const QStringList& header,
                                                         const QString& temporaryFolder) const
{
    // The name is exact only to the minute, in local time. Two logs written within the same minute
    // do not collide, because each gets its own UUID folder.
    const QString fileName = QStringLiteral("Veltrane-log-")
        + date.toLocalTime().toString(QStringLiteral("yyyy-MM-dd-HHmm")) + QStringLiteral(".txt");
    if (!QDir().mkpath(temporaryFolder))
        return std::nullopt;
    // The temporary folder is shared with other users: the new folder is ours alone.
    const QString folder =
        QDir(temporaryFolder)
            .filePath(QStringLiteral("diagnostics-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    const QByteArray nativeFolder = QFile::encodeName(folder);
    // mkdir() fails when the path already exists, so success means that this call made the folder
    // and nobody else prepared it.
    if (::mkdir(nativeFolder.constData(), 0700) != 0)
        return std::nullopt;
    // The umask can take bits away from the mode given to mkdir(): a umask of 0100 would leave
    // 0600, a folder its owner cannot enter. chmod() is not subject to it and sets exactly 0700.
    if (::chmod(nativeFolder.constData(), 0700) != 0)
        return std::nullopt;

    // An empty std::function must not be called, as that throws std::bad_function_call. Without a
    // provider the file is still written, with the header and the "(no activity recorded)" line.
    const QList<ActivityLogEntry> entries = m_activityProvider ? m_activityProvider() : QList<ActivityLogEntry>();
    const QString text = activityDump(entries, header);
    const QString path = QDir(folder).filePath(fileName);
    if (!AtomicFileWriter(0600).write(path, text.toUtf8()))
        return std::nullopt;
    return path;
}

/*
 * Turns a reported problem into at most one posted text. An ordinary report passes the consent
 * check, the limit for this run, the detail filter and the remembered keys, and is recorded as
 * reported before anything is posted. Stall reports take a shorter path that shares only the
 * consent setting and the poster. The sink feeds the ordinary path from services that hold no
 * direct pointer to the reporter.
 */
#include "Diagnostics/ProblemReporter.h"

#include "Diagnostics/AppVersion.h"
#include "Diagnostics/DiagnosticsReportPosting.h"
#include "Diagnostics/DiagnosticsSettings.h"
#include "Support/Problems/QueuedProblemReporting.h"

#include <QPointer>
#include <QRegularExpression>

namespace {

const QStringList& detailWords()
{
    static const QStringList words{
        QStringLiteral("sha256"),     QStringLiteral("sha1"),    QStringLiteral("download"), QStringLiteral("premount"),
        QStringLiteral("bothCopies"), QStringLiteral("devices"), QStringLiteral("device"),   QStringLiteral("releases"),
        QStringLiteral("versions"),   QStringLiteral("consent"), QStringLiteral("send"),
    };
    return words;
}

} // namespace

// An empty `version` is replaced here, so m_version can be called later without a test.
ProblemReporter::ProblemReporter(DiagnosticsSettings& settings, DiagnosticsReportPosting& poster,
                                 VersionProvider version, QObject* parent)
    : QObject(parent),
      m_settings(settings),
      m_poster(poster),
      m_version(version ? std::move(version) : VersionProvider(&AppVersion::currentVersion))
{
}

ProblemReporter::~ProblemReporter() = default;

QString ProblemReporter::filterDetail(const QString& detail)
{
    if (detailWords().contains(detail))
        return detail;
    // "http404" and "osstatus-50" pass; "http4040" and a bare "osstatus-" do not.
    static const QRegularExpression pattern(QStringLiteral("^(http[0-9]{3}|osstatus-?[0-9]{1,10})$"));
    // "$" would also accept a final line feed; the whole text must be the word.
    const QRegularExpressionMatch match = pattern.match(detail);
    // For "http404" followed by a line feed the match covers 7 of 8 characters, so the detail is
    // refused.
    if (match.hasMatch() && match.capturedLength(0) == detail.size())
        return detail;
    return {};
}

QString ProblemReporter::deduplicationKey(ProblemCode code, const QString& token, const QString& version)
{
    // The version is part of the key, so a problem already reported can be reported once more
    // after an update. An empty token leaves two bars side by side.
    return RawValues::text(code) + QLatin1Char('|') + token + QLatin1Char('|') + version;
}

QString ProblemReporter::reportText(ProblemCode code, const QString& where, const QString& token)
{
    QString text = QStringLiteral("Problem: ") + RawValues::text(code) + QStringLiteral("\nWhere: ") + where;
    // A refused detail arrives here as an empty token, so its original wording never reaches the
    // text.
    if (!token.isEmpty())
        text += QStringLiteral("\nVariant: ") + token;
    return text;
}

QCoro::Task<void> ProblemReporter::reportProblem(ProblemCode code, QString detail, QString where)
{
    try {
        if (!m_settings.diagnosticsConsent())
            co_return;
        if (m_reportsSent >= maxReportsPerRun)
            co_return;
        const QString token = filterDetail(detail);
        const QString key = deduplicationKey(code, token, m_version());
        QStringList keys = m_settings.reportedProblemKeys();
        if (keys.contains(key))
            co_return;
        // Count and key are both stored before the co_await, so a second call made while the first
        // waits for its delivery already sees them. A key found above returns earlier and uses up
        // none of the limit.
        ++m_reportsSent;
        keys.append(key);
        // New keys go to the end, so the oldest are cut from the front: 200 stored plus one makes
        // 201, and one is removed.
        if (keys.size() > maxRememberedKeys)
            keys.remove(0, keys.size() - maxRememberedKeys);
        m_settings.setReportedProblemKeys(keys);
        const QString text = reportText(code, where, token);
        // Consent is read again just before posting. If it is off by now, nothing is sent, but the
        // count and the key stay recorded.
        if (!m_settings.diagnosticsConsent())
            co_return;
        // The outcome does not matter: a failed delivery is neither retried nor taken back.
        co_await m_poster.postReport(text, QStringLiteral("problem"), RawValues::text(code), token);
    } catch (...) {
        // A report never fails towards its caller.
    }
}

QCoro::Task<bool> ProblemReporter::reportCatalogLoadStall(QString details, bool userApproved)
{
    try {
        // The user's approval stands in for consent for this one report; the setting itself is not
        // changed.
        if (!userApproved && !m_settings.diagnosticsConsent())
            co_return false;
        const QString text = QStringLiteral("Problem: catalogLoadStalled\nWhere: loading screen\n") + details;
        const std::optional<int> status = co_await m_poster.postReport(
            text, QStringLiteral("problem"), RawValues::text(ProblemCode::catalogLoadStalled), QString());
        // No status at all counts as not delivered, just like a status outside the range.
        co_return status && *status >= 200 && *status <= 299;
    } catch (...) {
        co_return false;
    }
}

std::shared_ptr<ProblemReporting> ProblemReporter::makeSink()
{
    // The guarded pointer turns null when the reporter is destroyed, so the sink does not keep it
    // alive.
    QPointer<ProblemReporter> self(this);
    return std::make_shared<QueuedProblemReporting>(
        [self](ProblemCode code, const QString& detail, const QString& where) {
            // The returned task is dropped: nobody waits for the outcome, and reportProblem
            // catches its own exceptions.
            if (self)
                self->reportProblem(code, detail, where);
        });
}

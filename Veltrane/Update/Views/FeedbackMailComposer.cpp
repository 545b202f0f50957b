/*
 * Gathers version, system and language facts into a mail and picks one of two ways to send it.
 * compose writes the log and hands a draft with it to the mail service; a missing log, a missing
 * address or a draft that was not handed over leads to openMailLink. The link does not carry the
 * log, so its body uses the "saved" wording and the file is revealed.
 */
#include "Update/Views/FeedbackMailComposer.h"

#include "Diagnostics/DiagnosticsReporter.h"
#include "Platform/MailComposing.h"
#include "Platform/URLOpening.h"
#include "Settings/LinkConstants.h"
#include "Support/L10n/L10n.h"
#include "Update/FileRevealing.h"

#include <QPointer>
#include <QStringList>

// The dependencies hold references, so the links, mail, opener and revealer objects must outlive
// the composer.
FeedbackMailComposer::FeedbackMailComposer(Dependencies dependencies, QObject* parent)
    : QObject(parent), m_dependencies(std::move(dependencies))
{
}

QString FeedbackMailComposer::mailSubject(const QString& version)
{
    return L10n::tr(QStringLiteral("feedback.subject %@"), version);
}

QString FeedbackMailComposer::systemLine(const SystemInfo& system)
{
    return system.systemName + QLatin1Char(' ') + system.versionTriple() + QStringLiteral(" \u2014 ")
        + DiagnosticsReporter::processorLabel(system.architecture);
}

QString FeedbackMailComposer::mailBody(bool logAttached, const Facts& facts)
{
    // The two empty strings leave blank lines under the prompt for the user's own words, above the
    // dash that sets off the facts.
    const QStringList lines{
        L10n::tr(QStringLiteral("feedback.body.prompt")),
        QString(),
        QString(),
        QStringLiteral("\u2014"),
        QStringLiteral("Veltrane %1 (%2)").arg(facts.version, facts.build.value_or(QStringLiteral("?"))),
        systemLine(facts.system),
        L10n::tr(QStringLiteral("feedback.body.language")) + QStringLiteral(": ") + facts.localeName,
        L10n::tr(logAttached ? QStringLiteral("feedback.body.log_attached")
                             : QStringLiteral("feedback.body.log_saved")),
    };
    return lines.join(QLatin1Char('\n'));
}

void FeedbackMailComposer::compose()
{
    // The export runs every time, before anything else.
    const std::optional<QString> log = m_dependencies.writeLog ? m_dependencies.writeLog() : std::nullopt;
    const std::optional<QString>& address = m_dependencies.links.supportEmailAddress();
    // The log is passed along even when it is the address that is missing, so a written log is
    // still revealed.
    if (!log || !address) {
        openMailLink(log);
        return;
    }
    MailDraft draft;
    draft.address = *address;
    draft.subject = mailSubject(m_dependencies.facts.version);
    draft.body = mailBody(true, m_dependencies.facts);
    draft.attachment = *log;
    // The callback may run after the composer is gone; the QPointer is then null and nothing is
    // opened.
    QPointer<FeedbackMailComposer> self(this);
    m_dependencies.mail.compose(draft, [self, log](bool handedOver) {
        if (self && !handedOver)
            self->openMailLink(log);
    });
}

void FeedbackMailComposer::openMailLink(const std::optional<QString>& log)
{
    const std::optional<QUrl> url = m_dependencies.links.feedbackMailURL(mailSubject(m_dependencies.facts.version),
                                                                         mailBody(false, m_dependencies.facts));
    // Whether the desktop took the link is not reported.
    if (url)
        m_dependencies.opener.open(*url);
    if (log)
        m_dependencies.revealer.reveal(*log);
}

/*
 * Builds the poster first, because the reporter keeps a reference to it, and lets the reporter use
 * its default version source.
 */
#include "Diagnostics/ProblemReportingStartup.h"

#include "Diagnostics/ProblemReporter.h"

ProblemReporter* startProblemReporting(DiagnosticsSettings& settings, QObject* owner, std::optional<QUrl> endpoint,
                                       std::optional<QSslConfiguration> tls)
{
    auto* poster = new DiagnosticsReporter(std::move(endpoint), std::move(tls), DiagnosticsReporter::defaultTimeout, owner);
    // Created after the poster, so it is destroyed before it.
    auto* reporter = new ProblemReporter(settings, *poster, {}, owner);
    // Comes last, so that only a fully built reporter is installed.
    reporter->installAsHandler();
    return reporter;
}

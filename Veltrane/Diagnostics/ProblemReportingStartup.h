#pragma once

#include "Diagnostics/DiagnosticsReporter.h"

class DiagnosticsSettings;
class ProblemReporter;

// Wires the diagnostics core at start: a DiagnosticsReporter for `endpoint` (none: not
// configured) and a ProblemReporter over `settings`, both owned by `owner` (on the main
// thread), with the reporter installed as the receiver of ::reportProblem. `settings` must
// outlive `owner`'s children. Returns the installed reporter.
ProblemReporter* startProblemReporting(DiagnosticsSettings& settings, QObject* owner,
                                       std::optional<QUrl> endpoint = DiagnosticsReporter::defaultEndpoint(),
                                       std::optional<QSslConfiguration> tls = std::nullopt);

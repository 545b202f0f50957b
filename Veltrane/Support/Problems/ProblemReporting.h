#pragma once

#include "Support/Problems/DefectClassifiable.h"
#include "Support/Problems/ProblemCode.h"

#include <QString>

#include <functional>

// Files a privacy-safe problem report. Fire-and-forget and safe from any thread: the report
// is handed to the installed handler on the main thread's next event-loop turn. Without an
// installed handler (or without an application object) the report is dropped. Never throws.
// `where` names the reporting site; pass VELTRANE_HERE.
void reportProblem(ProblemCode code, QString detail, QString where);

// Reports a classified error value: nothing happens when the value has no code; otherwise
// its code and detail go to reportProblem with the place "Veltrane/<file name>:<line>"
// (`file` is the caller's __FILE__).
void reportDefect(const DefectClassifiable& error, const char* file, int line);

namespace ProblemReporting {

using Handler = std::function<void(ProblemCode code, const QString& detail, const QString& where)>;

// Installs the handler that receives every report (on the main thread). The diagnostics
// core installs the real one at start; tests install a recording one.
void setHandler(Handler handler);
void resetHandler();

// "Veltrane/<file name>:<line>" for a source file path such as __FILE__: the module name
// and the file's own name, never the folders of the machine that built it.
QString placeText(const char* file, int line);

} // namespace ProblemReporting

// The caller's source location as a place text, e.g. "Veltrane/FilePersistedStateStore.cpp:120".
#define VELTRANE_HERE (::ProblemReporting::placeText(__FILE__, __LINE__))

// Reports a classified error value at the caller's source location.
#define VELTRANE_REPORT_DEFECT(error) (::reportDefect((error), __FILE__, __LINE__))

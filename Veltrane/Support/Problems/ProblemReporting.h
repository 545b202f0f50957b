#pragma once

#include "Support/Problems/DefectClassifiable.h"
#include "Support/Problems/ProblemCode.h"

#include <QString>

// Where code that notices a defect files a privacy-safe problem report. Objects that report
// take one in their constructor (the application hands them the one QueuedProblemReporting
// that feeds its problem reporter; tests hand in a recording one). Whether a report leaves
// the machine is the receiver's business, never the caller's.
class ProblemReporting
{
public:
    virtual ~ProblemReporting() = default;

    // Files a report. Fire-and-forget and safe from any thread: returns at once and never
    // throws. `where` names the reporting site; pass VELTRANE_HERE.
    virtual void reportProblem(ProblemCode code, QString detail, QString where) = 0;

    // Reports a classified error value: nothing happens when the value has no code; otherwise
    // its code and detail go to reportProblem with the place "Veltrane/<file name>:<line>"
    // (`file` is the caller's __FILE__).
    void reportDefect(const DefectClassifiable& error, const char* file, int line);

    // "Veltrane/<file name>:<line>" for a source file path such as __FILE__: the module name
    // and the file's own name, never the folders of the machine that built it.
    static QString placeText(const char* file, int line);

protected:
    ProblemReporting() = default;
};

// The caller's source location as a place text, e.g. "Veltrane/FilePersistedStateStore.cpp:120".
#define VELTRANE_HERE (::ProblemReporting::placeText(__FILE__, __LINE__))

// Reports a classified error value to `sink` (a ProblemReporting) at the caller's source location.
#define VELTRANE_REPORT_DEFECT(sink, error) ((sink).reportDefect((error), __FILE__, __LINE__))

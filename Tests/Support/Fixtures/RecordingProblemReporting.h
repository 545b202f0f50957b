#pragma once

#include "Support/Problems/ProblemReporting.h"

#include <QList>
#include <QMutex>

// A problem sink for tests: keeps every report, in order, the moment it is filed (no
// event-loop turn, unlike the live sink). Safe from any thread.
class RecordingProblemReporting final : public ProblemReporting
{
public:
    struct Report
    {
        ProblemCode code;
        QString detail;
        QString where;
    };

    void reportProblem(ProblemCode code, QString detail, QString where) override;

    QList<Report> reports() const;
    void clear();

private:
    mutable QMutex m_mutex;
    QList<Report> m_reports;
};

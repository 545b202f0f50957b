/*
 * Keeps reported problems in a list behind a mutex, so several threads may report at once.
 */
#include "Support/Fixtures/RecordingProblemReporting.h"

#include <QMutexLocker>

void RecordingProblemReporting::reportProblem(ProblemCode code, QString detail, QString where)
{
    QMutexLocker lock(&m_mutex);
    m_reports.append(Report{code, std::move(detail), std::move(where)});
}

QList<RecordingProblemReporting::Report> RecordingProblemReporting::reports() const
{
    QMutexLocker lock(&m_mutex);
    // The copy is made under the lock, and later reports do not change it.
    return m_reports;
}

void RecordingProblemReporting::clear()
{
    QMutexLocker lock(&m_mutex);
    m_reports.clear();
}

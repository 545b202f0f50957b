#include "Support/Problems/QueuedProblemReporting.h"

#include <QCoreApplication>
#include <QMetaObject>

QueuedProblemReporting::QueuedProblemReporting(Receiver receiver)
    : m_receiver(std::make_shared<const Receiver>(std::move(receiver)))
{
}

void QueuedProblemReporting::reportProblem(ProblemCode code, QString detail, QString where)
{
    // The application object, not the receiver, is the context: it outlives every service
    // that reports, so posting to it from another thread cannot race its deletion.
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    QMetaObject::invokeMethod(
        app,
        [receiver = m_receiver, code, detail = std::move(detail), where = std::move(where)] {
            if (!*receiver)
                return;
            try {
                (*receiver)(code, detail, where);
            } catch (...) {
                // Reporting never fails towards anybody.
            }
        },
        Qt::QueuedConnection);
}

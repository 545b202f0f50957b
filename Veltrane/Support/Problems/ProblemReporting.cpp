#include "Support/Problems/ProblemReporting.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <mutex>

namespace {

std::mutex& handlerMutex()
{
    static std::mutex mutex;
    return mutex;
}

ProblemReporting::Handler& installedHandler()
{
    static ProblemReporting::Handler handler;
    return handler;
}

ProblemReporting::Handler currentHandler()
{
    std::lock_guard lock(handlerMutex());
    return installedHandler();
}

} // namespace

void reportProblem(ProblemCode code, QString detail, QString where)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    // The handler is looked up when the report is delivered, on the main thread.
    QMetaObject::invokeMethod(
        app,
        [code, detail = std::move(detail), where = std::move(where)] {
            const ProblemReporting::Handler handler = currentHandler();
            if (!handler)
                return;
            try {
                handler(code, detail, where);
            } catch (...) {
                // Reporting never fails towards anybody.
            }
        },
        Qt::QueuedConnection);
}

void reportDefect(const DefectClassifiable& error, const char* file, int line)
{
    const std::optional<ProblemCode> code = error.problemCode();
    if (!code)
        return;
    reportProblem(*code, error.problemDetail(), ProblemReporting::placeText(file, line));
}

namespace ProblemReporting {

void setHandler(Handler handler)
{
    std::lock_guard lock(handlerMutex());
    installedHandler() = std::move(handler);
}

void resetHandler()
{
    setHandler(nullptr);
}

QString placeText(const char* file, int line)
{
    QString path = file ? QString::fromUtf8(file) : QString();
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // The module name and the file's own name: no folder of the machine that built it.
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    return QStringLiteral("Veltrane/") + name + QLatin1Char(':') + QString::number(line);
}

} // namespace ProblemReporting

#include "Support/Problems/ProblemReporting.h"

void ProblemReporting::reportDefect(const DefectClassifiable& error, const char* file, int line)
{
    const std::optional<ProblemCode> code = error.problemCode();
    if (!code)
        return;
    reportProblem(*code, error.problemDetail(), placeText(file, line));
}

QString ProblemReporting::placeText(const char* file, int line)
{
    QString path = file ? QString::fromUtf8(file) : QString();
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // The module name and the file's own name: no folder of the machine that built it.
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    return QStringLiteral("Veltrane/") + name + QLatin1Char(':') + QString::number(line);
}

#include "Support/Fixtures/FakeTool.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

FakeTool::FakeTool(const QString& name) : FakeTool(QString(), name) {}

FakeTool::FakeTool(const QString& directory, const QString& name)
{
    if (!m_data.isValid())
        return;
    const QString folder = directory.isEmpty() ? m_data.path() : directory;
    if (!QDir().mkpath(folder))
        return;
    m_path = QDir(folder).absoluteFilePath(name);
    m_valid = writeFile(logPath(), {}, false) && setScript("exit 0\n");
}

FakeTool::~FakeTool()
{
    if (!m_path.isEmpty() && !m_path.startsWith(m_data.path() + QLatin1Char('/')))
        QFile::remove(m_path);
}

bool FakeTool::isValid() const
{
    return m_valid;
}

QString FakeTool::path() const
{
    return m_path;
}

QString FakeTool::logPath() const
{
    return m_data.filePath(QStringLiteral("invocations.log"));
}

bool FakeTool::setScript(const QByteArray& script, const QByteArray& prologue)
{
    if (m_path.isEmpty())
        return false;
    // One printf per run, so runs that overlap do not interleave: the argument count,
    // then each argument, all NUL-terminated. The prologue runs before the run is recorded,
    // so a caller that waits for the record sees it in force (a signal trap, say).
    const QByteArray text = "#!/bin/sh\n" + prologue + "printf '%s\\0' \"$#\" \"$@\" >> " + shellQuote(logPath()) + "\n"
        + script + (script.endsWith('\n') ? "" : "\n");
    return writeFile(m_path, text, true);
}

bool FakeTool::respond(const QByteArray& standardOutput, const QByteArray& standardError, int exitCode, int delayMs)
{
    const QString out = m_data.filePath(QStringLiteral("stdout"));
    const QString err = m_data.filePath(QStringLiteral("stderr"));
    if (!writeFile(out, standardOutput, false) || !writeFile(err, standardError, false))
        return false;
    QByteArray script;
    QByteArray prologue;
    if (delayMs > 0) {
        prologue = "trap 'kill $! 2>/dev/null; exit 143' TERM\n";
        script += "sleep " + QByteArray::number(delayMs / 1000.0, 'f', 3) + " & wait $!\n";
    }
    script += "cat " + shellQuote(out) + "\n";
    script += "cat " + shellQuote(err) + " >&2\n";
    script += "exit " + QByteArray::number(exitCode) + "\n";
    return setScript(script, prologue);
}

QList<QStringList> FakeTool::invocations() const
{
    QFile file(logPath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> fields = file.readAll().split('\0');
    fields.removeLast(); // after the final terminator
    QList<QStringList> result;
    for (qsizetype i = 0; i < fields.size();) {
        bool ok = false;
        const qsizetype count = fields[i].toLongLong(&ok);
        if (!ok || count < 0 || i + 1 + count > fields.size())
            break; // a run still writing its record
        QStringList arguments;
        for (qsizetype j = 0; j < count; ++j)
            arguments.append(QString::fromUtf8(fields[i + 1 + j]));
        result.append(arguments);
        i += 1 + count;
    }
    return result;
}

qsizetype FakeTool::invocationCount() const
{
    return invocations().size();
}

void FakeTool::clearInvocations()
{
    writeFile(logPath(), {}, false);
}

QByteArray FakeTool::shellQuote(const QString& text)
{
    QByteArray quoted = text.toUtf8();
    quoted.replace('\'', "'\\''");
    return '\'' + quoted + '\'';
}

bool FakeTool::writeFile(const QString& path, const QByteArray& bytes, bool executable) const
{
    // Written under another name and renamed, so a running copy never sees a half-written
    // file and exec never meets a file still open for writing.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    if (executable) {
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
                            | QFile::ReadOther | QFile::ExeOther);
    }
    return file.commit();
}

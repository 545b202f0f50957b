#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// An executable /bin/sh script standing in for an outside tool. Every run first appends
// its arguments to a log (read back with `invocations()`, exact even with spaces,
// quotes, newlines or empty arguments), then runs the body the test gave. A new tool
// exits 0 without output. The log and the helper files live in a temporary folder of
// the fixture; the script goes there too unless a folder is given (it is removed from
// that folder again on destruction).
class FakeTool
{
public:
    explicit FakeTool(const QString& name);
    FakeTool(const QString& directory, const QString& name);
    ~FakeTool();
    FakeTool(const FakeTool&) = delete;
    FakeTool& operator=(const FakeTool&) = delete;

    // False when the folder or the script could not be made.
    bool isValid() const;
    // Absolute path of the script: the path to hand to the code under test.
    QString path() const;
    QString logPath() const;

    // Replaces the body with `script` (shell code run after the call is logged) and
    // `prologue` (run before it is logged). "$@" holds the arguments. False when the script
    // cannot be written.
    bool setScript(const QByteArray& script, const QByteArray& prologue = {});
    // The common case: wait `delayMs` (a TERM stops the wait and exits 143), print
    // `standardOutput` and `standardError` byte for byte, exit with `exitCode`.
    bool respond(const QByteArray& standardOutput, const QByteArray& standardError = {}, int exitCode = 0,
                 int delayMs = 0);

    // One argument list per run, oldest first (the program name excluded).
    QList<QStringList> invocations() const;
    qsizetype invocationCount() const;
    void clearInvocations();

    // `text` quoted for the shell, for building scripts: 'it'\''s'.
    static QByteArray shellQuote(const QString& text);

private:
    bool writeFile(const QString& path, const QByteArray& bytes, bool executable) const;

    QTemporaryDir m_data;
    QString m_path;
    bool m_valid = false;
};

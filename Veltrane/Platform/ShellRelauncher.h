#pragma once

#include "Platform/Relaunching.h"

#include <QString>

#include <functional>

// Relaunches by re-executing a program: a detached shell waits (every 0.2 s, at most 1,500
// times) until process `pid` has exited and then executes `program`; the pid and the path
// reach the script as positional parameters, never as part of its text. When the shell
// started, `terminate` is called.
class ShellRelauncher final : public Relaunching
{
public:
    // The running program and process, quitting the application object when the shell started.
    ShellRelauncher();
    ShellRelauncher(QString program, qint64 pid, std::function<void()> terminate,
                    QString shell = QStringLiteral("/bin/sh"));

    bool relaunch() override;

    // The script the shell runs with `sh -c`: $1 is the pid, $2 the program.
    static QString script();

private:
    QString m_program;
    qint64 m_pid;
    std::function<void()> m_terminate;
    QString m_shell;
};

/*
 * Hands the restart to a detached shell that polls the old process and then becomes the new one.
 * The shell is started before quitting is requested, because a failed start has to leave the
 * application running.
 */
#include "Platform/ShellRelauncher.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QProcess>

ShellRelauncher::ShellRelauncher()
    : ShellRelauncher(QCoreApplication::applicationFilePath(), QCoreApplication::applicationPid(), [] {
          if (QCoreApplication* application = QCoreApplication::instance())
              QMetaObject::invokeMethod(application, &QCoreApplication::quit, Qt::QueuedConnection);
      })
{
}

ShellRelauncher::ShellRelauncher(QString program, qint64 pid, std::function<void()> terminate, QString shell)
    : m_program(std::move(program)), m_pid(pid), m_terminate(std::move(terminate)), m_shell(std::move(shell))
{
}

QString ShellRelauncher::script()
{
    // Signal 0 only tests that the process exists. After 1,500 rounds, about 300 seconds, the
    // shell gives up without starting anything.
    return QStringLiteral("i=0\n"
                          "while kill -0 \"$1\" >/dev/null 2>&1; do\n"
                          "  i=$((i+1))\n"
                          "  [ \"$i\" -ge 1500 ] && exit 1\n"
                          "  /bin/sleep 0.2\n"
                          "done\n"
                          "exec \"$2\"\n");
}

bool ShellRelauncher::relaunch()
{
    // sh takes the argument after the script as $0, so the label fills that slot and the pid lands
    // in $1.
    const QStringList arguments = {
        QStringLiteral("-c"), script(), QStringLiteral("veltrane-relaunch"), QString::number(m_pid), m_program,
    };
    if (!QProcess::startDetached(m_shell, arguments))
        return false;
    if (m_terminate)
        m_terminate();
    return true;
}

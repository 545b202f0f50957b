// veltrane-launchctl: the launchctl commands of the launch agent on Linux, kept by a
// systemd user timer. It sits beside the application's executable, which calls it in
// place of launchctl.
#include "Automation/SystemdLaunchctl.h"

#include <QCoreApplication>
#include <QStandardPaths>

#include <cstdio>
#include <unistd.h>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QString systemctl = QStandardPaths::findExecutable(QStringLiteral("systemctl"));
    if (systemctl.isEmpty())
        systemctl = QStringLiteral("/usr/bin/systemctl");
    const SystemdLaunchctl launchctl(systemctl, SystemdLaunchctl::liveUnitDirectory(),
                                     SystemdLaunchctl::liveStateDirectory(), ::getuid());
    const SchedulingProcessResult result = launchctl.run(QCoreApplication::arguments().mid(1));
    const QByteArray standardOutput = result.standardOutput.toUtf8();
    const QByteArray standardError = result.standardError.toUtf8();
    std::fwrite(standardOutput.constData(), 1, size_t(standardOutput.size()), stdout);
    std::fwrite(standardError.constData(), 1, size_t(standardError.size()), stderr);
    return result.status;
}

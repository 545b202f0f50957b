// veltrane-pmset: the `pmset -g sched` query of the wake schedule on Linux, answered from the
// system timer the wake schedule keeps. It sits beside the application's executable, which
// calls it in place of pmset.
#include "Automation/PolkitWakePrivilegedRunner.h"
#include "Automation/SystemWakeTimer.h"
#include "Automation/SystemdPmset.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const SystemdPmset pmset(PolkitWakePrivilegedRunner::System::liveSystemctl(),
                             QString::fromLatin1(SystemWakeTimer::liveUnitDirectory));
    const SchedulingProcessResult result = pmset.run(QCoreApplication::arguments().mid(1));
    const QByteArray standardOutput = result.standardOutput.toUtf8();
    const QByteArray standardError = result.standardError.toUtf8();
    std::fwrite(standardOutput.constData(), 1, size_t(standardOutput.size()), stdout);
    std::fwrite(standardError.constData(), 1, size_t(standardError.size()), stderr);
    return result.status;
}

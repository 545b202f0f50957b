// The launchctl stand-in's record of disabled labels, a file in its state folder that
// `print-disabled` lists: any file gives the listing or a refusal, never fails otherwise.
// A refused record gives a failure status and a reason. A listed record names every
// label it holds, and the scheduling code reads each one back as the flag the record
// gives it.

#include "FuzzInput.h"

#include "Automation/LaunchctlOutput.h"
#include "Automation/SystemdLaunchctl.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir folder;
    static const SystemdLaunchctl launchctl(QStringLiteral("/bin/false"), folder.filePath(QStringLiteral("units")),
                                            folder.path(), getuid());
    const QByteArray bytes = FuzzInput::bytes(data, size);
    {
        QFile file(folder.filePath(QLatin1String(SystemdLaunchctl::disabledRecordName)));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            FuzzInput::fail("cannot write the scratch file");
    }
    const SchedulingProcessResult result =
        launchctl.run({QStringLiteral("print-disabled"), QStringLiteral("gui/%1").arg(getuid())});
    if (result.status != 0) {
        FuzzInput::require(!result.standardError.trimmed().isEmpty() || !result.standardOutput.trimmed().isEmpty(),
                           "a refusal without a reason", bytes);
        return 0;
    }
    const QJsonObject record = QJsonDocument::fromJson(bytes).object();
    for (auto it = record.constBegin(); it != record.constEnd(); ++it) {
        const LaunchctlOutput::DisabledFlag expected =
            it.value().toBool() ? LaunchctlOutput::DisabledFlag::disabled : LaunchctlOutput::DisabledFlag::enabled;
        FuzzInput::require(LaunchctlOutput::disabledFlag(result.standardOutput, it.key()) == expected,
                           "a label reads back as another flag", result.standardOutput.toUtf8());
    }
    return 0;
}

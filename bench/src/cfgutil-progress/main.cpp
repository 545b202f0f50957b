// Feeds a file of cfgutil progress output through a restore progress reporter in 4 KiB
// reads, as the restore's pipe delivers it, and times it against awk counting the "Type="
// lines of the same file (the cheapest pass over the same lines).
//
//   cfgutil-progress-bench generate <file> <MiB>
//   cfgutil-progress-bench run <file>
#include "Devices/RestoreProgressReporter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// One long restore: preparing and erasing, then the installing step's progress records
// (each naming its step, as the tool writes them) with the odd message line, then
// completion and verifying. Nearly every record emits a value.
int generate(const QString& path, qint64 mebibytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return 2;
    const qint64 target = mebibytes * 1024 * 1024;
    QByteArray block = "Step=Step 1 of 4: Preparing;\nType=Step;\nStep=Step 2 of 4: Erasing;\nType=Step;\n";
    for (int i = 0; i < 200; ++i)
        block +=
            "Progress=" + QByteArray::number(i / 200.0, 'f', 4) + ";\nStep=Step 2 of 4: Erasing;\nType=Progress;\n";
    block += "Step=Step 3 of 4: Restoring firmware;\nType=Step;\n";
    const QByteArray footer = "Type=StepComplete;\nStep=Step 4 of 4: Verifying;\nType=Step;\n";
    qint64 written = 0;
    for (qint64 i = 0; written + block.size() + footer.size() < target; ++i) {
        file.write(block);
        written += block.size();
        const double fraction = double(i % 100000) / 100000.0;
        block = "Progress=" + QByteArray::number(fraction, 'f', 5)
            + ";\nStep=Step 3 of 4: Restoring firmware;\nType=Progress;\n";
        if (i % 5000 == 0)
            block += "Restoring " + QByteArray::number(qint64(fraction * 100)) + "%\n";
    }
    file.write(footer);
    return 0;
}

double median(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == u"generate")
        return generate(args[2], args[3].toLongLong());
    if (args.size() != 3 || args[1] != u"run") {
        std::fprintf(stderr, "usage: cfgutil-progress-bench generate <file> <MiB> | run <file>\n");
        return 2;
    }
    QFile file(args[2]);
    if (!file.open(QIODevice::ReadOnly))
        return 2;
    const QByteArray data = file.readAll();
    constexpr qsizetype chunkSize = 4096;

    std::vector<double> ours;
    qint64 emitted = 0;
    for (int run = 0; run < 5; ++run) {
        qint64 count = 0;
        QElapsedTimer timer;
        timer.start();
        RestoreProgressReporter reporter([&count](const InstallProgress&) { ++count; });
        RestoreProgressReporter::Stream& stream = reporter.addStream();
        for (qsizetype offset = 0; offset < data.size(); offset += chunkSize)
            stream.receive(QByteArrayView(data).sliced(offset, std::min(chunkSize, data.size() - offset)));
        reporter.finish();
        ours.push_back(double(timer.nsecsElapsed()) / 1e6);
        emitted = count;
    }

    std::vector<double> awk;
    QByteArray awkCount;
    for (int run = 0; run < 5; ++run) {
        QProcess process;
        QElapsedTimer timer;
        timer.start();
        process.start(QStringLiteral("awk"), {QStringLiteral("/Type=/ { n++ } END { print n }"), args[2]});
        if (!process.waitForFinished(-1) || process.exitCode() != 0) {
            std::fprintf(stderr, "awk failed\n");
            return 1;
        }
        awk.push_back(double(timer.nsecsElapsed()) / 1e6);
        awkCount = process.readAllStandardOutput().trimmed();
    }

    const double oursMs = median(ours);
    const double awkMs = median(awk);
    std::printf("%lld bytes, %lld values emitted, awk counted %s Type= lines\n", static_cast<long long>(data.size()),
                static_cast<long long>(emitted), awkCount.constData());
    std::printf("cfgutil-progress: ours %.0f ms, awk %.0f ms, ratio %.2f\n", oursMs, awkMs, oursMs / awkMs);
    return 0;
}

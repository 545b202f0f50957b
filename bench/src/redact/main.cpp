// Times LogRedaction::redact on one input file and prints the median of several runs.
#include "Diagnostics/LogRedaction.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <vector>

// Returns 2 for a missing argument or an unreadable file, otherwise 0, even when the median is
// over the printed limit.
int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: redact-bench <input file>\n");
        return 2;
    }
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 2;
    }
    // Reading, decoding and building the context happen once, before the timed runs.
    const QString text = QString::fromUtf8(file.readAll());
    const LogRedaction::Context context = LogRedaction::Context::current();

    std::vector<double> times;
    qsizetype outputSize = 0;
    for (int run = 0; run < 7; ++run) {
        QElapsedTimer timer;
        timer.start();
        const QString redacted = LogRedaction::redact(text, context);
        // The time is taken before the redacted text is destroyed at the end of the run, so
        // freeing it is not counted.
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
        outputSize = redacted.size();
    }
    // Seven sorted values put the median at index 3; the runs are therefore printed from fastest
    // to slowest.
    std::sort(times.begin(), times.end());
    std::printf("input %lld characters, output %lld characters, runs (ms):", static_cast<long long>(text.size()),
                static_cast<long long>(outputSize));
    for (double t : times)
        std::printf(" %.2f", t);
    std::printf("\n");
    std::printf("redact: ours %.1f ms, limit 100 ms\n", times[times.size() / 2]);
    return 0;
}

#pragma once

#include "Automation/SchedulingProcessRunning.h"

#include <QtGlobal>

#include <chrono>

// The live runner: plain POSIX, so it works on any thread, with or without an event loop.
//
// The tool is spawned as the leader of a process group of its own, with /dev/null as its
// standard input and only its three standard descriptors open. Its output goes into two
// bounded captures, each read on its own thread, so a chatty tool never blocks and never
// grows this process's memory past the cap. The wait for its end is a poll on a process
// descriptor, bounded by the time limit. Once the tool has exited, whatever it left running
// in its group is sent SIGTERM and SIGKILL; when the limit runs out, the tool (with its
// group) gets SIGTERM, then SIGKILL after a grace period. The tool is always reaped: no
// zombie is left, even when it cannot be killed in time.
class FoundationSchedulingProcessRunner final : public SchedulingProcessRunning
{
public:
    static constexpr qsizetype defaultMaximumCapturedOutputBytes = 65536;
    // How long a tool has to end after SIGTERM, and again after SIGKILL, once out of time.
    static constexpr std::chrono::milliseconds terminationGrace{1000};
    // How long each stream may take to end after the tool has exited (something outside
    // its group may still hold it).
    static constexpr std::chrono::milliseconds endOfOutputWait{250};

    explicit FoundationSchedulingProcessRunner(qsizetype maximumBytes = defaultMaximumCapturedOutputBytes)
        : maximumCapturedOutputBytes(maximumBytes)
    {
    }

    SchedulingProcessResult run(const QString& executablePath, const QStringList& arguments,
                                double timeoutSeconds) const override;

    // Kept of standard output and, separately, of standard error; every runner of the
    // application uses 65536.
    qsizetype maximumCapturedOutputBytes;
};

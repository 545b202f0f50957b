#pragma once

#include <QString>

// Writes a crash report when the application dies of a fatal signal (SIGSEGV, SIGBUS,
// SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS), into the folder CrashReportSubmitter reads, so
// that the next start can send its summary when the user consents.
//
// The report is one file "<name>-<yyyy>-<mm>-<dd>-<hhmmss>-<pid>.ips" (UTC): a JSON header
// line (name, version, build, time) and one JSON document with the signal as the exception
// ("EXC_BAD_ACCESS (SIGSEGV)"), the fault address, and the crashing thread's backtrace as
// frames of images (an image index and the offset from that image's load address, which
// the release's debug files symbolicate; no symbol names: looking them up is not safe
// inside a signal handler). The images with their paths follow; they stay on this machine,
// as the submitter sends only the exception and the frames.
//
// The handler allocates nothing and takes no lock: everything it needs (the folder's
// descriptor, the texts, an alternate stack for a stack overflow, fixed buffers) is made
// by install(), and it calls only system calls that are safe in a signal handler (open,
// openat, read, write, renameat, close, clock_gettime, getpid, sigaction, raise) and
// glibc's backtrace(), whose one allocation (loading the unwinder) install() makes ahead.
// It writes under a hidden name and renames the report into place when complete, then
// lets the signal end the process as it would have (a core dump included). One report per
// process: a second thread crashing meanwhile just ends it.
class CrashReportWriter
{
public:
    struct Options
    {
        // Where reports go; made (0700) when missing.
        QString folder;
        // The file names' start and the report's "name"; the submitter looks for it.
        QString name = QStringLiteral("Veltrane");
        QString version;
        QString build;

        // The running application's: ~/Library/Logs/DiagnosticReports, its version and build.
        static Options live();
    };

    // Installs the handler for this process, on the calling thread's alternate stack.
    // Call once, early in main, after the application object exists. Returns false (and
    // installs nothing) when the folder cannot be made or opened. Calling it again replaces
    // the options.
    static bool install(const Options& options);
};

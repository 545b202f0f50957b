// A process that installs the crash report writer and then dies the way it is told, for
// tst_crashreportwriter.
//
//   crashing_child <report folder> segv|abort|fpe|none
#include "Diagnostics/CrashReportWriter.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// A real invalid access: a store to a page mapped read-only.
[[gnu::noinline]] void writeToReadOnlyPage()
{
    void* page = ::mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED)
        std::exit(4);
    *static_cast<volatile char*>(page) = 1;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: crashing_child <report folder> segv|abort|fpe|none\n");
        return 2;
    }
    CrashReportWriter::Options options;
    options.folder = QString::fromLocal8Bit(argv[1]);
    options.version = QStringLiteral("1.6.0");
    options.build = QStringLiteral("160");
    if (!CrashReportWriter::install(options))
        return 3;
    const char* how = argv[2];
    if (std::strcmp(how, "segv") == 0)
        writeToReadOnlyPage();
    else if (std::strcmp(how, "abort") == 0)
        std::abort();
    else if (std::strcmp(how, "fpe") == 0)
        ::raise(SIGFPE);
    return 0;
}

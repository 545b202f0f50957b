/*
 * Writes a crash report from inside a signal handler, using memory and a folder descriptor set up
 * in advance. install() checks the texts, fills `prepared` and registers onFatalSignal() last. On
 * a fatal signal writeReport() gathers the stack, looks its addresses up in the process's memory
 * map and streams JSON through Writer into a hidden file, which gets its real name once complete.
 * The handler then raises the signal again so that it ends the process. The result, a header line
 * followed by one document, has the shape CrashReportSubmitter reads, and live() picks the folder
 * that class scans by default.
 */
#include "Diagnostics/CrashReportWriter.h"

#include "Diagnostics/AppVersion.h"
#include "Diagnostics/CrashReportSubmitter.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

namespace {

// install() walks this list to block the signals while it changes `prepared`, to fill the
// handler's mask and to register the handler. A signal added here needs its name in signalName()
// too.
constexpr std::array fatalSignals{SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS};
// These bound the arrays writeReport() puts on the handler's stack, which may be the 64 KiB
// alternate one. The JSON summary uses at most the first 40 of the frames.
constexpr int maxFrames = 64;
constexpr int maxImages = 48;
constexpr size_t textCapacity = 1024;

// Everything the handler reads, made by install(). Plain arrays: nothing is allocated or
// freed once a signal has arrived.
struct Prepared
{
    // -1 until install() succeeds, which makes writeReport() return at once. It stays open for the
    // handler and is closed when a later install() replaces it.
    int folderFd = -1;
    std::array<char, 128> name{};          // the file names' start, checked to be a plain name
    std::array<char, textCapacity> info{}; // JSON members for header and body: "app_name":...
};
Prepared prepared;
// Set by the first fatal signal and not cleared again, so a process starts at most one report.
std::atomic<bool> handling{false};

// The alternate stack, so a stack overflow still gets its report.
alignas(16) std::array<char, 64 * 1024> alternateStack{};
// /proc/self/maps, read in the handler.
std::array<char, 512 * 1024> maps{};

// Appends text and numbers to a fixed buffer and writes it out when full.
class Writer
{
public:
    // The descriptor stays the caller's: the destructor writes what is left but closes nothing, so
    // a Writer must be gone before its descriptor is closed.
    explicit Writer(int fd) : m_fd(fd) {}
    ~Writer() { flush(); }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    void text(const char* value) { bytes(value, std::strlen(value)); }
    void bytes(const char* value, size_t size)
    {
        for (size_t i = 0; i < size; ++i) {
            // Flushing before storing keeps the index inside the buffer, and text longer than 4096
            // bytes goes out in pieces.
            if (m_used == m_buffer.size())
                flush();
            m_buffer[m_used++] = value[i];
        }
    }
    // A JSON string's contents: quotes, backslashes and control characters escaped.
    void escaped(const char* value, size_t size)
    {
        for (size_t i = 0; i < size; ++i) {
            const auto c = static_cast<unsigned char>(value[i]);
            if (c == '"' || c == '\\') {
                const char pair[2] = {'\\', char(c)};
                bytes(pair, 2);
            } else if (c < 0x20) {
                text("\\u00");
                const char hex[2] = {"0123456789abcdef"[c >> 4], "0123456789abcdef"[c & 15]};
                bytes(hex, 2);
            } else {
                // Bytes from 0x80 up pass unchanged, so UTF-8 in a path is kept as it was.
                bytes(reinterpret_cast<const char*>(&c), 1);
            }
        }
    }
    void number(std::uint64_t value, int minimumDigits = 1)
    {
        // Digits are produced lowest first and written backwards: 7 with two digits is stored as
        // '7', '0' and comes out as "07". The loop runs at least once, so 0 gives a digit. The
        // largest 64-bit value has 20 digits, and minimumDigits must not exceed 24.
        char digits[24];
        int count = 0;
        do {
            digits[count++] = char('0' + value % 10);
            value /= 10;
        } while (value != 0 || count < minimumDigits);
        while (count > 0)
            bytes(&digits[--count], 1);
    }
    void hex(std::uint64_t value)
    {
        // Four bits make a digit, so 16 places hold a 64-bit value; zero comes out as "0x0".
        char digits[16];
        int count = 0;
        do {
            digits[count++] = "0123456789abcdef"[value & 15];
            value >>= 4;
        } while (value != 0);
        text("0x");
        while (count > 0)
            bytes(&digits[--count], 1);
    }
    bool failed() const { return m_failed; }

    void flush()
    {
        // write() may take fewer bytes than offered or be interrupted by a signal, so the loop
        // goes on from `done` until the buffer is out.
        size_t done = 0;
        while (done < m_used) {
            const ssize_t written = ::write(m_fd, m_buffer.data() + done, m_used - done);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0) {
                // Stays set once a write has failed; writeReport() then leaves the file under its
                // partial name.
                m_failed = true;
                break;
            }
            done += size_t(written);
        }
        // Emptied after a failure as well, because bytes() counts on having room once flush()
        // returns.
        m_used = 0;
    }

private:
    int m_fd;
    std::array<char, 4096> m_buffer{};
    size_t m_used = 0;
    bool m_failed = false;
};

const char* signalName(int signal)
{
    switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    case SIGABRT: return "SIGABRT";
    case SIGTRAP: return "SIGTRAP";
    case SIGSYS: return "SIGSYS";
    // Serves numbers outside fatalSignals; the seven listed there have their own case.
    default: return "SIGNAL";
    }
}

// The exception type the summary reports, in the form crash reports name it.
const char* exceptionType(int signal)
{
    switch (signal) {
    case SIGSEGV:
    case SIGBUS: return "EXC_BAD_ACCESS";
    case SIGILL: return "EXC_BAD_INSTRUCTION";
    case SIGFPE: return "EXC_ARITHMETIC";
    case SIGTRAP: return "EXC_BREAKPOINT";
    // SIGABRT and SIGSYS end here.
    default: return "EXC_CRASH";
    }
}

// The calendar date of a day count since 1970-01-01 (H. Hinnant's civil_from_days).
void civilFromDays(std::int64_t days, std::int64_t& year, unsigned& month, unsigned& day)
{
    // Counts from 1 March of year 0, so a leap day is the last day of its counted year. Day 0, 1
    // January 1970, becomes 719468.
    days += 719468;
    // An era is 400 years, or 146097 days. Taking off 146096 first makes the division round down
    // for negative counts. 719468 gives era 4 with 135080 days left over.
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto dayOfEra = unsigned(days - era * 146097);
    // The corrections take out the leap days before the division by 365: 135080 - 92 + 3 - 0 =
    // 134991 gives year 369, and the line below leaves day 306 of that year.
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Months count from March as 0, and each run of five spans 153 days. Day 306 gives index 10,
    // which is January, and its day is 306 - 306 + 1 = 1.
    const unsigned monthIndex = (5 * dayOfYear + 2) / 153;
    day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    // January and February still belong to the counted year that began the March before, hence the
    // 1 added: 369 + 1600 + 1 = 1970.
    year = std::int64_t(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0);
}

// Writes "yyyy-mm-dd<between>hhmmss" (with colons when `colons`).
void writeTime(Writer& out, std::int64_t seconds, const char* between, bool colons)
{
    std::int64_t year = 0;
    unsigned month = 0;
    unsigned day = 0;
    // Rounds down for times before 1970: second -1 gives day -1 with 86399 seconds in it, which is
    // 23:59:59.
    const std::int64_t days = (seconds >= 0 ? seconds : seconds - 86399) / 86400;
    civilFromDays(days, year, month, day);
    const std::int64_t inDay = seconds - days * 86400;
    out.number(std::uint64_t(year), 4);
    out.text("-");
    out.number(month, 2);
    out.text("-");
    out.number(day, 2);
    out.text(between);
    // 36305 seconds into the day give 10, 5 and 5, padded to 10:05:05.
    out.number(std::uint64_t(inDay / 3600), 2);
    if (colons)
        out.text(":");
    out.number(std::uint64_t(inDay / 60 % 60), 2);
    if (colons)
        out.text(":");
    out.number(std::uint64_t(inDay % 60), 2);
}

// A name written into a fixed buffer by a Writer on no descriptor.
struct NameBuffer
{
    std::array<char, 256> text{};
    size_t size = 0;
    void append(const char* value)
    {
        // One place is kept for the closing zero. Text that does not fit is cut, and the buffer
        // remains a valid C string.
        for (; *value != '\0' && size + 1 < text.size(); ++value)
            text[size++] = *value;
        text[size] = '\0';
    }
    void number(std::uint64_t value, int minimumDigits = 1)
    {
        char digits[24];
        int count = 0;
        do {
            digits[count++] = char('0' + value % 10);
            value /= 10;
        } while (value != 0 || count < minimumDigits);
        while (count > 0 && size + 1 < text.size())
            text[size++] = digits[--count];
        text[size] = '\0';
    }
};

// One mapping line of /proc/self/maps: its range, file offset and path.
struct Mapping
{
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
    std::uintptr_t offset = 0;
    // Points into `maps` and has no closing zero, so it is used together with pathSize and holds
    // only while `maps` is unchanged.
    const char* path = nullptr;
    size_t pathSize = 0;
};

// Moves `cursor` to the first character that is not a digit or one of a to f and leaves judging
// that character to the caller. No digits give 0.
std::uintptr_t parseHex(const char*& cursor, const char* end)
{
    std::uintptr_t value = 0;
    for (; cursor < end; ++cursor) {
        const char c = *cursor;
        if (c >= '0' && c <= '9')
            value = value * 16 + std::uintptr_t(c - '0');
        else if (c >= 'a' && c <= 'f')
            value = value * 16 + std::uintptr_t(c - 'a' + 10);
        else
            break;
    }
    return value;
}

// Parses one line ("start-end perms offset dev inode   path"); false when malformed.
bool parseMapping(const char* line, const char* end, Mapping& mapping)
{
    // Traced on "1000-3000 r-xp 00002000 08:01 77 /usr/bin/app": start is 0x1000 and end 0x3000;
    // the first loop passes the permissions and reads the offset 0x2000, the second passes the
    // device and the inode, and the path is what remains.
    const char* cursor = line;
    mapping.start = parseHex(cursor, end);
    if (cursor >= end || *cursor != '-')
        return false;
    ++cursor;
    mapping.end = parseHex(cursor, end);
    int field = 0;
    // Skip to the offset (third field), then to the path (sixth).
    while (cursor < end && field < 2) {
        while (cursor < end && *cursor == ' ')
            ++cursor;
        if (field == 1)
            mapping.offset = parseHex(cursor, end);
        else
            while (cursor < end && *cursor != ' ')
                ++cursor;
        ++field;
    }
    for (int skip = 0; skip < 2 && cursor < end; ++skip) {
        while (cursor < end && *cursor == ' ')
            ++cursor;
        while (cursor < end && *cursor != ' ')
            ++cursor;
    }
    while (cursor < end && *cursor == ' ')
        ++cursor;
    // The rest of the line counts as the path, so it may hold spaces; an anonymous mapping gets
    // size 0.
    mapping.path = cursor;
    mapping.pathSize = size_t(end - cursor);
    return true;
}

size_t readMaps()
{
    // When this fails, the size 0 makes findImage() find nothing, and the frames are written with
    // their addresses alone.
    const int fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    size_t used = 0;
    // The kernel may hand the file over in pieces, so reading goes on until it ends, fails or
    // fills the buffer. Whatever has arrived by then is used.
    while (used < maps.size()) {
        const ssize_t got = ::read(fd, maps.data() + used, maps.size() - used);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        used += size_t(got);
    }
    ::close(fd);
    return used;
}

// The mapping that holds `address`, with `base` the start of its file's first mapping.
bool findImage(size_t mapsSize, std::uintptr_t address, Mapping& found, std::uintptr_t& base)
{
    const char* data = maps.data();
    const char* end = data + mapsSize;
    bool have = false;
    for (const char* line = data; line < end;) {
        const char* lineEnd = static_cast<const char*>(std::memchr(line, '\n', size_t(end - line)));
        if (lineEnd == nullptr)
            lineEnd = end;
        Mapping mapping;
        // The end of a range is exclusive: an address equal to mapping.end is not in this mapping.
        if (parseMapping(line, lineEnd, mapping) && address >= mapping.start && address < mapping.end) {
            found = mapping;
            have = true;
            break;
        }
        line = lineEnd + 1;
    }
    // Only files count. Anonymous memory and names such as [vdso] or [stack] give a frame without
    // an image.
    if (!have || found.pathSize == 0 || found.path[0] != '/')
        return false;
    // A file is usually mapped in several parts. For a part at 0x7000 with offset 0x2000 the first
    // guess is 0x5000; the pass below prefers the start of the part with the same path and offset
    // 0, if the map lists one.
    base = found.start - found.offset;
    for (const char* line = data; line < end;) {
        const char* lineEnd = static_cast<const char*>(std::memchr(line, '\n', size_t(end - line)));
        if (lineEnd == nullptr)
            lineEnd = end;
        Mapping mapping;
        if (parseMapping(line, lineEnd, mapping) && mapping.offset == 0 && mapping.pathSize == found.pathSize
            && std::memcmp(mapping.path, found.path, found.pathSize) == 0) {
            base = mapping.start;
            break;
        }
        line = lineEnd + 1;
    }
    return true;
}

std::uintptr_t faultingInstruction(const void* context)
{
    // 0 means not known, and writeReport() then keeps the starting frame it chose by itself.
    if (context == nullptr)
        return 0;
    const auto* user = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
    return std::uintptr_t(user->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    return std::uintptr_t(user->uc_mcontext.pc);
#else
    (void)user;
    return 0;
#endif
}

void writeReport(int signal, const siginfo_t* info, const void* context)
{
    if (prepared.folderFd < 0)
        return;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const auto pid = std::uint64_t(::getpid());

    // Gives names like "Veltrane-2026-03-01-100000-4711.ips". install() limits the first part to
    // 127 bytes, so the whole name fits without being cut.
    NameBuffer final;
    final.append(prepared.name.data());
    final.append("-");
    {
        // The file name's time: yyyy-mm-dd-hhmmss.
        std::int64_t year = 0;
        unsigned month = 0;
        unsigned day = 0;
        const std::int64_t days = now.tv_sec / 86400;
        civilFromDays(days, year, month, day);
        const std::int64_t inDay = now.tv_sec - days * 86400;
        final.number(std::uint64_t(year), 4);
        final.append("-");
        final.number(month, 2);
        final.append("-");
        final.number(day, 2);
        final.append("-");
        final.number(std::uint64_t(inDay / 3600), 2);
        final.number(std::uint64_t(inDay / 60 % 60), 2);
        final.number(std::uint64_t(inDay % 60), 2);
    }
    final.append("-");
    final.number(pid);
    final.append(".ips");
    NameBuffer partial;
    // The leading dot keeps the unfinished file out of the submitter's listing, and "partial" is
    // not an extension it takes.
    partial.append(".");
    partial.append(final.text.data());
    partial.append(".partial");

    // Opened relative to the folder's descriptor, so the handler needs no folder path. Mode 0600
    // keeps other users from reading the report.
    const int fd = ::openat(prepared.folderFd, partial.text.data(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return;

    std::array<void*, maxFrames> frames{};
    const int count = ::backtrace(frames.data(), maxFrames);
    // Start at the faulting instruction when the unwinder went through the signal frame.
    int first = count > 1 ? 1 : 0;
    // Without a match `first` stays 1 when there are several frames, which drops the entry of the
    // reporting code itself. If the faulting address stands at index 3, entries 0 to 2 are left
    // out and the list begins where the fault happened.
    if (const std::uintptr_t pc = faultingInstruction(context); pc != 0) {
        for (int index = 0; index < count; ++index) {
            if (std::uintptr_t(frames[size_t(index)]) == pc) {
                first = index;
                break;
            }
        }
    }
    // Read once for all frames; the lookups below and the saved image paths work on this one copy.
    const size_t mapsSize = readMaps();

    bool ok = false;
    {
        Writer out(fd);
        // Header line.
        out.text("{\"bug_type\":\"309\",");
        // infoMembers() has already escaped these texts, so they are pasted in as they stand, here
        // and again in the body.
        out.text(prepared.info.data());
        out.text(",\"timestamp\":\"");
        writeTime(out, now.tv_sec, " ", true);
        // This newline ends the header; crashDocument() cuts the text there to reach the body.
        out.text(" +0000\"}\n");

        // Body.
        out.text("{\"pid\":");
        out.number(pid);
        out.text(",");
        out.text(prepared.info.data());
        out.text(",\"captureTime\":\"");
        writeTime(out, now.tv_sec, " ", true);
        out.text(" +0000\",\"exception\":{\"type\":\"");
        out.text(exceptionType(signal));
        out.text(" (");
        out.text(signalName(signal));
        out.text(")\",\"signal\":\"");
        out.text(signalName(signal));
        out.text("\",\"signalNumber\":");
        out.number(std::uint64_t(signal));
        if (info != nullptr) {
            out.text(",\"code\":");
            // number() takes unsigned values, so the sign is written apart: -6 becomes "-" and 6.
            // Widening to 64 bits before negating keeps the lowest int from overflowing.
            if (info->si_code < 0)
                out.text("-");
            out.number(std::uint64_t(info->si_code < 0 ? -std::int64_t(info->si_code) : info->si_code));
            // si_addr has a meaning for these faults. For a signal sent by raise() or kill() the
            // same storage holds other data.
            if (signal == SIGSEGV || signal == SIGBUS || signal == SIGILL || signal == SIGFPE) {
                out.text(",\"address\":\"");
                out.hex(std::uintptr_t(info->si_addr));
                out.text("\"");
            }
        }
        // The crashed thread is the only one listed, so its index is 0; jsonSummary() finds its
        // frames through this member.
        out.text("},\"faultingThread\":0,\"threads\":[{\"triggered\":true,\"id\":");
        out.number(std::uint64_t(::syscall(SYS_gettid)));
        out.text(",\"frames\":[");

        // Images in the order the frames first name them.
        std::array<std::uintptr_t, maxImages> bases{};
        std::array<Mapping, maxImages> images{};
        int imageCount = 0;
        for (int index = first; index < count; ++index) {
            const auto address = std::uintptr_t(frames[size_t(index)]);
            if (index > first)
                out.text(",");
            out.text("{\"address\":\"");
            out.hex(address);
            out.text("\"");
            Mapping mapping;
            std::uintptr_t base = 0;
            if (findImage(mapsSize, address, mapping, base)) {
                // The index is the place in `bases`: a base seen before keeps its place and a new
                // one goes to the end. Once 48 images are taken, a frame from a further one gets
                // its address but no image members.
                int image = 0;
                while (image < imageCount && bases[size_t(image)] != base)
                    ++image;
                if (image == imageCount && imageCount < maxImages) {
                    bases[size_t(imageCount)] = base;
                    images[size_t(imageCount)] = mapping;
                    ++imageCount;
                }
                if (image < imageCount) {
                    out.text(",\"imageIndex\":");
                    out.number(std::uint64_t(image));
                    out.text(",\"imageOffset\":");
                    // The offset does not depend on where the image was loaded: 0x7f0000002345 in
                    // an image at 0x7f0000000000 gives 9029.
                    out.number(address - base);
                }
            }
            out.text("}");
        }
        out.text("]}],\"usedImages\":[");
        for (int image = 0; image < imageCount; ++image) {
            const Mapping& mapping = images[size_t(image)];
            if (image > 0)
                out.text(",");
            out.text("{\"base\":");
            out.number(bases[size_t(image)]);
            out.text(",\"path\":\"");
            out.escaped(mapping.path, mapping.pathSize);
            // Ends up behind the last slash, so "/usr/lib/libc.so.6" gives the name "libc.so.6".
            // findImage() accepts only paths that begin with a slash.
            const char* slash = mapping.path;
            for (size_t i = 0; i < mapping.pathSize; ++i) {
                if (mapping.path[i] == '/')
                    slash = mapping.path + i + 1;
            }
            out.text("\",\"name\":\"");
            out.escaped(slash, mapping.pathSize - size_t(slash - mapping.path));
            out.text("\"}");
        }
        out.text("]}\n");
        // Flushed here because the destructor's flush would come after failed() is read, and an
        // error in the last bytes would go unseen.
        out.flush();
        ok = !out.failed();
    }
    const bool closed = ::close(fd) == 0;
    // Only a report that was written and closed without error gets the name the submitter looks
    // for. Both names are in one folder, so the rename shows other processes the complete file or
    // none.
    if (ok && closed)
        ::renameat(prepared.folderFd, partial.text.data(), prepared.folderFd, final.text.data());
}

void onFatalSignal(int signal, siginfo_t* info, void* context)
{
    const int savedErrno = errno;
    // exchange() returns the old value, so a single caller gets to write even when two threads
    // crash at once.
    if (!handling.exchange(true))
        writeReport(signal, info, context);
    // Let the signal end the process as it would have: raised again with the default
    // action, it stays pending while this handler runs and ends the process on return.
    struct sigaction fallback{};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(signal, &fallback, nullptr);
    ::raise(signal);
    errno = savedErrno;
}

// The options' texts as JSON members, "app_name":"…","app_version":"…",…
QByteArray infoMembers(const CrashReportWriter::Options& options)
{
    const QJsonObject object{{QStringLiteral("app_name"), options.name},
                             {QStringLiteral("name"), options.name},
                             {QStringLiteral("app_version"), options.version},
                             {QStringLiteral("build_version"), options.build},
                             {QStringLiteral("os_version"), QStringLiteral("Linux")}};
    // The compact form stays on one line, which the header needs. mid() takes off the outer
    // braces, so the members can be placed inside a larger object.
    QByteArray json = QJsonDocument(object).toJson(QJsonDocument::Compact);
    return json.mid(1, json.size() - 2);
}

} // namespace

CrashReportWriter::Options CrashReportWriter::Options::live()
{
    Options options;
    // The same folder the submitter falls back to when its options name none, so reports written
    // here are found there.
    options.folder = CrashReportSubmitter::defaultFolder();
    options.version = AppVersion::currentVersion();
    options.build = AppVersion::currentBuild();
    return options;
}

bool CrashReportWriter::install(const Options& options)
{
    const QByteArray name = options.name.toUtf8();
    const QByteArray info = infoMembers(options);
    // A slash would lead out of the folder, and a leading dot would hide the finished report from
    // the scan. The sizes must stay below the arrays' sizes, 128 and 1024, to leave room for the
    // closing zero.
    if (name.isEmpty() || name.contains('/') || name.startsWith('.') || size_t(name.size()) >= prepared.name.size()
        || size_t(info.size()) >= prepared.info.size())
        return false;
    if (!QDir().mkpath(options.folder))
        return false;
    const QByteArray folder = QFile::encodeName(options.folder);
    // Kept open for as long as it is in `prepared`, since the handler creates and renames its
    // files through it.
    const int folderFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        return false;
    ::fchmod(folderFd, S_IRWXU);

    // The first backtrace() loads the unwinder, which allocates: done here, not in a handler.
    std::array<void*, 4> warmUp{};
    ::backtrace(warmUp.data(), int(warmUp.size()));

    // Blocked while the texts change, so a crash now cannot read half of them.
    sigset_t blocked;
    sigset_t previous;
    sigemptyset(&blocked);
    for (const int signal : fatalSignals)
        sigaddset(&blocked, signal);
    ::pthread_sigmask(SIG_BLOCK, &blocked, &previous);
    // The old descriptor is closed only after the new one has taken its place, so a handler on
    // this thread does not meet a closed one.
    const int oldFd = prepared.folderFd;
    prepared.folderFd = folderFd;
    // Cleared in full first: when a second install() brings a shorter text, nothing of the longer
    // one remains behind it.
    std::memset(prepared.name.data(), 0, prepared.name.size());
    std::memcpy(prepared.name.data(), name.constData(), size_t(name.size()));
    std::memset(prepared.info.data(), 0, prepared.info.size());
    std::memcpy(prepared.info.data(), info.constData(), size_t(info.size()));
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (oldFd >= 0)
        ::close(oldFd);

    stack_t stack{};
    // sigaltstack() works for the calling thread alone, so this stack serves the thread that runs
    // install().
    stack.ss_sp = alternateStack.data();
    stack.ss_size = alternateStack.size();
    stack.ss_flags = 0;
    ::sigaltstack(&stack, nullptr);

    struct sigaction action{};
    action.sa_sigaction = onFatalSignal;
    // SA_SIGINFO selects the handler form with three arguments, which brings the fault address and
    // the registers; SA_ONSTACK makes the handler use the stack set above.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    // With these blocked while the handler runs, the signal it raises again waits until it
    // returns, and another fatal signal sent to the same thread waits as well.
    for (const int signal : fatalSignals)
        sigaddset(&action.sa_mask, signal);
    // Registered last, when the descriptor, the texts and the stack are ready for the handler to
    // use.
    for (const int signal : fatalSignals)
        ::sigaction(signal, &action, nullptr);
    return true;
}

#include "Automation/FoundationSchedulingProcessRunner.h"

#include "Automation/SchedulingServiceError.h"
#include "Platform/BoundedProcessCapture.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using SteadyClock = std::chrono::steady_clock;
using Deadline = std::optional<SteadyClock::time_point>;

QString systemMessage(int error)
{
    return QString::fromStdString(std::system_category().message(error));
}

// No limit for 0, a negative value, a NaN or one too large to be meant (over 30 years).
Deadline deadlineAfter(double seconds)
{
    if (!(seconds > 0) || !(seconds < 1e9))
        return std::nullopt;
    return SteadyClock::now()
        + std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(seconds));
}

Deadline deadlineAfter(std::chrono::milliseconds delay)
{
    return SteadyClock::now() + delay;
}

// The system call itself: glibc 2.36 declares its wrapper without C linkage.
int openProcessDescriptor(pid_t pid)
{
    return int(::syscall(SYS_pidfd_open, pid, 0U));
}

// posix_spawn's two option records, released whatever happens.
class SpawnOptions
{
public:
    SpawnOptions()
    {
        posix_spawn_file_actions_init(&m_actions);
        posix_spawnattr_init(&m_attributes);
    }
    ~SpawnOptions()
    {
        posix_spawn_file_actions_destroy(&m_actions);
        posix_spawnattr_destroy(&m_attributes);
    }
    SpawnOptions(const SpawnOptions&) = delete;
    SpawnOptions& operator=(const SpawnOptions&) = delete;

    // The tool reads end of file at once, writes into the two captures and inherits no
    // other descriptor of ours: a stray copy of another pipe would hold its reader open.
    // It leads a new process group (so its leftovers can be signalled with it) and starts
    // with no blocked signal and every signal at its default, whatever this thread and
    // process have set (an ignored SIGTERM would survive the exec otherwise).
    int prepare(int standardOutput, int standardError)
    {
        sigset_t none;
        sigset_t all;
        sigemptyset(&none);
        sigfillset(&all);
        const int results[] = {
            posix_spawn_file_actions_addopen(&m_actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0),
            posix_spawn_file_actions_adddup2(&m_actions, standardOutput, STDOUT_FILENO),
            posix_spawn_file_actions_adddup2(&m_actions, standardError, STDERR_FILENO),
            posix_spawn_file_actions_addclosefrom_np(&m_actions, STDERR_FILENO + 1),
            posix_spawnattr_setflags(&m_attributes,
                                     POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF),
            posix_spawnattr_setpgroup(&m_attributes, 0),
            posix_spawnattr_setsigmask(&m_attributes, &none),
            posix_spawnattr_setsigdefault(&m_attributes, &all),
        };
        for (const int result : results) {
            if (result != 0)
                return result;
        }
        return 0;
    }

    const posix_spawn_file_actions_t* actions() const { return &m_actions; }
    const posix_spawnattr_t* attributes() const { return &m_attributes; }

private:
    posix_spawn_file_actions_t m_actions;
    posix_spawnattr_t m_attributes;
};

// A started tool: how to wait for its end, how to signal it and its leftovers, and the
// one reaping of it.
class SpawnedTool
{
public:
    explicit SpawnedTool(pid_t pid) : m_pid(pid)
    {
        // The tool is our unreaped child, so its number cannot go to another process
        // before we reap it: the descriptor and every signal below reach the tool or its
        // group, nothing else.
        m_pidfd = openProcessDescriptor(pid);
        m_groupMode = leadsItsOwnGroup();
    }
    ~SpawnedTool()
    {
        if (m_pidfd >= 0)
            ::close(m_pidfd);
    }
    SpawnedTool(const SpawnedTool&) = delete;
    SpawnedTool& operator=(const SpawnedTool&) = delete;

    // True once the tool has exited (it stays unreaped), false when `deadline` came first.
    bool waitForExit(Deadline deadline) const { return m_pidfd >= 0 ? pollForExit(deadline) : checkForExit(deadline); }

    // The tool, or in group mode its whole group (the tool and whatever it started there).
    void signal(int number) const { ::kill(m_groupMode ? -m_pid : m_pid, number); }
    // Only in group mode: what the tool left running in its group.
    void signalGroup(int number) const
    {
        if (m_groupMode)
            ::kill(-m_pid, number);
    }

    // The status of a tool that has exited: its exit code or the number of the signal
    // that ended it.
    std::int32_t reap() const
    {
        int status = 0;
        pid_t result = 0;
        do {
            result = ::waitpid(m_pid, &status, 0);
        } while (result < 0 && errno == EINTR);
        if (result < 0)
            throw SchedulingServiceError::commandFailed(systemMessage(errno));
        if (WIFSIGNALED(status))
            return WTERMSIG(status);
        return WEXITSTATUS(status);
    }

    // Reaps a tool that was sent SIGKILL: at once when it has gone, otherwise on a thread
    // of its own, so the caller is not held by a tool stuck in the kernel and no zombie is
    // left behind.
    void reapWhenGone() const
    {
        int status = 0;
        if (::waitpid(m_pid, &status, WNOHANG) != 0)
            return;
        std::thread([pid = m_pid] {
            int ignored = 0;
            while (::waitpid(pid, &ignored, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    }

private:
    bool leadsItsOwnGroup() const
    {
        const pid_t group = ::getpgid(m_pid);
        if (group == m_pid)
            return true;
        if (group < 0 && errno == ESRCH) {
            // Already gone: the group is still worth signalling when something is left in it.
            errno = 0;
            return ::kill(-m_pid, 0) == 0 || errno == EPERM;
        }
        return false; // in some other group: never signal a group we do not lead
    }

    bool pollForExit(Deadline deadline) const
    {
        for (;;) {
            int waitMs = -1;
            if (deadline) {
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - SteadyClock::now());
                waitMs = int(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, INT_MAX));
            }
            pollfd descriptor{m_pidfd, POLLIN, 0};
            const int ready = ::poll(&descriptor, 1, waitMs);
            if (ready > 0)
                return true;
            if (ready < 0 && errno != EINTR)
                return checkForExit(deadline);
            if (ready == 0 && deadline && SteadyClock::now() >= *deadline)
                return false;
        }
    }

    // Without a process descriptor (a kernel before 5.3): look every 10 ms.
    bool checkForExit(Deadline deadline) const
    {
        for (;;) {
            siginfo_t info{};
            if (::waitid(P_PID, id_t(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == m_pid)
                return true;
            if (deadline && SteadyClock::now() >= *deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    pid_t m_pid;
    int m_pidfd = -1;
    bool m_groupMode = false;
};

} // namespace

SchedulingProcessResult FoundationSchedulingProcessRunner::run(const QString& executablePath,
                                                               const QStringList& arguments,
                                                               double timeoutSeconds) const
{
    std::optional<BoundedProcessCapture> output;
    std::optional<BoundedProcessCapture> errors;
    try {
        output.emplace(maximumCapturedOutputBytes);
        errors.emplace(maximumCapturedOutputBytes);
    } catch (const std::system_error& error) {
        throw SchedulingServiceError::commandFailed(QString::fromStdString(error.code().message()));
    }

    const QByteArray path = QFile::encodeName(executablePath);
    std::vector<QByteArray> words{path};
    for (const QString& argument : arguments)
        words.push_back(argument.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    SpawnOptions options;
    pid_t pid = -1;
    int failure = options.prepare(output->writingDescriptor(), errors->writingDescriptor());
    if (failure == 0)
        failure = ::posix_spawn(&pid, path.constData(), options.actions(), options.attributes(), argv.data(), environ);
    // The tool has its copies now (or never will): end of file comes once it and its
    // descendants have closed theirs.
    output->closeWritingEnd();
    errors->closeWritingEnd();
    if (failure != 0) {
        // glibc has reaped a child whose exec failed before answering.
        output->stop();
        errors->stop();
        throw SchedulingServiceError::commandFailed(executablePath + QStringLiteral(": ") + systemMessage(failure));
    }

    const SpawnedTool tool(pid);
    if (tool.waitForExit(deadlineAfter(timeoutSeconds))) {
        tool.signalGroup(SIGTERM);
        tool.signalGroup(SIGKILL);
        SchedulingProcessResult result;
        result.status = tool.reap();
        result.standardOutput = output->finishBlocking(endOfOutputWait);
        result.standardError = errors->finishBlocking(endOfOutputWait);
        return result;
    }

    tool.signal(SIGTERM);
    if (!tool.waitForExit(deadlineAfter(terminationGrace))) {
        tool.signal(SIGKILL);
        tool.waitForExit(deadlineAfter(terminationGrace));
    }
    tool.signalGroup(SIGKILL);
    output->stop();
    errors->stop();
    tool.reapWhenGone();
    throw SchedulingServiceError::processTimedOut();
}

/*
 * Infers disk access by reading places the system guards and judging the errno each refusal
 * leaves. currentStatus() runs the probe table through the injected reader and clears the cache;
 * hasFullDiskAccess() answers from that cache or calls currentStatus() and stores the result as a
 * plain yes or no. The mutex is taken only around the cached answer, so a slow folder listing does
 * not block a thread that wants the cache.
 */
#include "Downloads/FullDiskAccessChecker.h"

#include "Platform/BundleInfo.h"
#include "Platform/Paths.h"
#include "Platform/Relaunching.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QMutexLocker>
#include <QUrl>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

FullDiskAccessChecker::FullDiskAccessChecker(std::shared_ptr<const Async::Clock> clock, Relaunching& relauncher,
                                             PlaceReader reader)
    : m_clock(std::move(clock)), m_relauncher(relauncher), m_reader(std::move(reader))
{
    Q_ASSERT(m_clock && m_reader);
}

bool FullDiskAccessChecker::isPermissionError(int errorNumber)
{
    return errorNumber == EACCES || errorNumber == EPERM;
}

FullDiskAccessChecker::ProbeOutcome FullDiskAccessChecker::readPlace(const Probe& probe)
{
    const QByteArray path = QFile::encodeName(probe.path);
    const auto failure = [](int errorNumber) {
        return isPermissionError(errorNumber) ? ProbeOutcome::permissionDenied : ProbeOutcome::otherFailure;
    };
    if (probe.kind == ProbeKind::file) {
        // O_NONBLOCK keeps the open from waiting when the path is a pipe without a writer;
        // O_CLOEXEC keeps the descriptor out of programs started meanwhile.
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            return failure(errno);
        ::close(fd); // a failure to close does not matter: the place was readable
        return ProbeOutcome::readable;
    }
    DIR* directory = ::opendir(path.constData());
    if (!directory)
        return failure(errno);
    // readdir() returns null both at the end of the folder and on an error, and only errno tells
    // them apart, so it must be zero before the loop.
    errno = 0;
    while (::readdir(directory)) {
    }
    // Saved before closedir(), which may change errno.
    const int error = errno;
    ::closedir(directory);
    return error == 0 ? ProbeOutcome::readable : failure(error);
}

QList<FullDiskAccessChecker::Probe> FullDiskAccessChecker::probes()
{
    const QString home = Paths::home();
    return {
        {QDir(home).filePath(QStringLiteral("Library")), ProbeKind::directory},
        {home, ProbeKind::directory},
    };
}

FullDiskAccessStatus FullDiskAccessChecker::currentStatus()
{
    FullDiskAccessStatus status = FullDiskAccessStatus::undetermined;
    for (const Probe& probe : probes()) {
        const ProbeOutcome outcome = m_reader(probe);
        if (outcome == ProbeOutcome::readable) {
            status = FullDiskAccessStatus::granted;
            break;
        }
        // A refusal does not end the loop, as a later place may still be readable. Denied followed
        // by otherFailure stays denied.
        if (outcome == ProbeOutcome::permissionDenied)
            status = FullDiskAccessStatus::denied;
    }
    QMutexLocker lock(&m_mutex);
    m_cached.reset();
    return status;
}

bool FullDiskAccessChecker::hasFullDiskAccess()
{
    {
        const auto moment = m_clock->now();
        QMutexLocker lock(&m_mutex);
        if (m_cached && moment - m_cached->takenAt < cacheLifetime)
            return m_cached->granted;
    }
    // Undetermined is cached as false, just like denied.
    const bool granted = currentStatus() == FullDiskAccessStatus::granted;
    // The clock is read again so that the lifetime starts after the probes: an answer stored at
    // 10.0 s serves until just before 15.0 s.
    const auto moment = m_clock->now();
    QMutexLocker lock(&m_mutex);
    m_cached = CachedAnswer{granted, moment};
    return granted;
}

bool FullDiskAccessChecker::openSystemSettings()
{
    return false;
}

std::unique_ptr<QMimeData> FullDiskAccessChecker::appBundleItemProvider()
{
    auto data = std::make_unique<QMimeData>();
    QString path = BundleInfo::main().bundlePath();
    if (path.isEmpty())
        path = QCoreApplication::applicationFilePath();
    // With no path at all the result is an object without URLs, not null.
    if (!path.isEmpty())
        data->setUrls({QUrl::fromLocalFile(path)});
    return data;
}

bool FullDiskAccessChecker::relaunch()
{
    return m_relauncher.relaunch();
}

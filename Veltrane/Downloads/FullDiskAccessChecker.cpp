#include "Downloads/FullDiskAccessChecker.h"

#include "Platform/BundleInfo.h"
#include "Platform/Paths.h"
#include "Support/Async/ContinuousClock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMetaObject>
#include <QMimeData>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QUrl>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <unistd.h>

namespace {

struct CachedAnswer
{
    bool granted = false;
    Async::Clock::Duration takenAt{};
};

struct CheckerState
{
    QMutex mutex;
    std::optional<CachedAnswer> cached;
    FullDiskAccessChecker::PlaceReader reader;
    std::shared_ptr<const Async::Clock> clock;
};

CheckerState& state()
{
    static CheckerState shared;
    return shared;
}

FullDiskAccessChecker::PlaceReader currentReader()
{
    QMutexLocker lock(&state().mutex);
    return state().reader ? state().reader : FullDiskAccessChecker::PlaceReader(&FullDiskAccessChecker::readPlace);
}

Async::Clock::Duration now()
{
    std::shared_ptr<const Async::Clock> clock;
    {
        QMutexLocker lock(&state().mutex);
        clock = state().clock;
    }
    return clock ? clock->now() : Async::ContinuousClock::shared()->now();
}

} // namespace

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
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            return failure(errno);
        ::close(fd); // a failure to close does not matter: the place was readable
        return ProbeOutcome::readable;
    }
    DIR* directory = ::opendir(path.constData());
    if (!directory)
        return failure(errno);
    errno = 0;
    while (::readdir(directory)) {
    }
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
    const PlaceReader reader = currentReader();
    FullDiskAccessStatus status = FullDiskAccessStatus::undetermined;
    for (const Probe& probe : probes()) {
        const ProbeOutcome outcome = reader(probe);
        if (outcome == ProbeOutcome::readable) {
            status = FullDiskAccessStatus::granted;
            break;
        }
        if (outcome == ProbeOutcome::permissionDenied)
            status = FullDiskAccessStatus::denied;
    }
    QMutexLocker lock(&state().mutex);
    state().cached.reset();
    return status;
}

bool FullDiskAccessChecker::hasFullDiskAccess()
{
    {
        const auto moment = now();
        QMutexLocker lock(&state().mutex);
        if (state().cached && moment - state().cached->takenAt < cacheLifetime)
            return state().cached->granted;
    }
    const bool granted = currentStatus() == FullDiskAccessStatus::granted;
    const auto moment = now();
    QMutexLocker lock(&state().mutex);
    state().cached = CachedAnswer{granted, moment};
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
    if (!path.isEmpty())
        data->setUrls({QUrl::fromLocalFile(path)});
    return data;
}

QString FullDiskAccessChecker::relaunchScript()
{
    return QStringLiteral(
        "i=0\n"
        "while kill -0 \"$1\" >/dev/null 2>&1; do\n"
        "  i=$((i+1))\n"
        "  [ \"$i\" -ge 1500 ] && exit 1\n"
        "  /bin/sleep 0.2\n"
        "done\n"
        "exec \"$2\"\n");
}

bool FullDiskAccessChecker::relaunch(const QString& program, qint64 pid, const std::function<void()>& terminate,
                                     const QString& shell)
{
    const QStringList arguments = {
        QStringLiteral("-c"), relaunchScript(), QStringLiteral("veltrane-relaunch"), QString::number(pid), program,
    };
    if (!QProcess::startDetached(shell, arguments))
        return false;
    if (terminate)
        terminate();
    return true;
}

bool FullDiskAccessChecker::relaunch()
{
    return relaunch(QCoreApplication::applicationFilePath(), QCoreApplication::applicationPid(), [] {
        if (QCoreApplication* application = QCoreApplication::instance())
            QMetaObject::invokeMethod(application, &QCoreApplication::quit, Qt::QueuedConnection);
    });
}

void FullDiskAccessChecker::setPlaceReader(PlaceReader reader)
{
    QMutexLocker lock(&state().mutex);
    state().reader = std::move(reader);
}

void FullDiskAccessChecker::setClock(std::shared_ptr<const Async::Clock> clock)
{
    QMutexLocker lock(&state().mutex);
    state().clock = std::move(clock);
}

void FullDiskAccessChecker::resetForTesting()
{
    QMutexLocker lock(&state().mutex);
    state().reader = {};
    state().clock = {};
    state().cached.reset();
}

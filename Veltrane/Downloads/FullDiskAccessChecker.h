#pragma once

#include "Downloads/FullDiskAccessStatus.h"

#include "Support/Async/Clock.h"

#include <QList>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

class QMimeData;

// Infers whether the application may use the protected library folders by trying to read
// places that a refused access would refuse too: the "Library" folder in the home folder,
// then the home folder itself (both listed as folders). The first readable place gives
// granted, a permission error denied, anything else leaves the answer undetermined.
//
// All members are static and safe on any thread; one lock guards the cached answer, and
// the probes run without it.
class FullDiskAccessChecker
{
public:
    enum class ProbeKind { file, directory };
    struct Probe
    {
        QString path;
        ProbeKind kind;
        friend bool operator==(const Probe&, const Probe&) = default;
    };
    enum class ProbeOutcome { readable, permissionDenied, otherFailure };

    // Reads one place; the live reader opens a file or lists a folder.
    using PlaceReader = std::function<ProbeOutcome(const Probe&)>;

    // How long hasFullDiskAccess() trusts its cached answer.
    static constexpr std::chrono::milliseconds cacheLifetime{5000};

    // Probes now, in order, stopping at the first readable place; empties the cache.
    static FullDiskAccessStatus currentStatus();
    // True only for granted; answers from the cache while it is younger than 5 s, else
    // probes and caches the answer.
    static bool hasFullDiskAccess();

    // The probe table for the home folder in use (Paths::home()).
    static QList<Probe> probes();

    // This system has no settings page for the access: does nothing and returns false.
    static bool openSystemSettings();
    // The application for dragging: its ".app" folder when it runs from one, else the
    // program file. The caller owns the result.
    static std::unique_ptr<QMimeData> appBundleItemProvider();

    // Starts a detached shell that waits (every 0.2 s, at most 1,500 times) until process
    // `pid` has exited and then executes `program`; the pid and the path reach the script
    // as positional parameters, never as part of its text. When the shell started,
    // `terminate` is called and true returned; otherwise nothing else happens.
    static bool relaunch(const QString& program, qint64 pid, const std::function<void()>& terminate,
                         const QString& shell = QStringLiteral("/bin/sh"));
    // Relaunches the running program and quits the application.
    static bool relaunch();
    // The script relaunch() runs with `sh -c`: $1 is the pid, $2 the program.
    static QString relaunchScript();

    // The live place reader, and whether an error number is a permission error (EACCES, EPERM).
    static ProbeOutcome readPlace(const Probe& probe);
    static bool isPermissionError(int errorNumber);

    // Test seams: replace the place reader or the clock (empty restores the live reader and
    // Async::ContinuousClock); resetForTesting() restores both and empties the cache.
    static void setPlaceReader(PlaceReader reader);
    static void setClock(std::shared_ptr<const Async::Clock> clock);
    static void resetForTesting();
};

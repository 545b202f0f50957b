#pragma once

#include "Downloads/FullDiskAccessStatus.h"

#include "Support/Async/Clock.h"

#include <QList>
#include <QMutex>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QMimeData;
class Relaunching;

// Infers whether the application may use the protected library folders by trying to read
// places that a refused access would refuse too: the "Library" folder in the home folder,
// then the home folder itself (both listed as folders). The first readable place gives
// granted, a permission error denied, anything else leaves the answer undetermined.
//
// currentStatus() and hasFullDiskAccess() are safe on any thread; one lock guards the
// cached answer, and the probes run without it.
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

    // Reads one place; the live reader (readPlace) opens a file or lists a folder.
    using PlaceReader = std::function<ProbeOutcome(const Probe&)>;

    // How long hasFullDiskAccess() trusts its cached answer.
    static constexpr std::chrono::milliseconds cacheLifetime{5000};

    // `clock` dates the cached answer, `relauncher` restarts the application and `reader`
    // reads the places; `relauncher` must outlive the checker.
    FullDiskAccessChecker(std::shared_ptr<const Async::Clock> clock, Relaunching& relauncher,
                          PlaceReader reader = &FullDiskAccessChecker::readPlace);

    // Probes now, in order, stopping at the first readable place; empties the cache.
    FullDiskAccessStatus currentStatus();
    // True only for granted; answers from the cache while it is younger than 5 s, else
    // probes and caches the answer.
    bool hasFullDiskAccess();

    // The probe table for the home folder in use (Paths::home()).
    static QList<Probe> probes();

    // This system has no settings page for the access: does nothing and returns false.
    static bool openSystemSettings();
    // The application for dragging: its ".app" folder when it runs from one, else the
    // program file. The caller owns the result.
    static std::unique_ptr<QMimeData> appBundleItemProvider();

    // Starts the application again once this process has exited and quits it (the
    // relauncher's answer); on false the application keeps running.
    bool relaunch();

    // The live place reader, and whether an error number is a permission error (EACCES, EPERM).
    static ProbeOutcome readPlace(const Probe& probe);
    static bool isPermissionError(int errorNumber);

private:
    struct CachedAnswer
    {
        bool granted = false;
        Async::Clock::Duration takenAt{};
    };

    const std::shared_ptr<const Async::Clock> m_clock;
    Relaunching& m_relauncher;
    const PlaceReader m_reader;
    QMutex m_mutex;
    std::optional<CachedAnswer> m_cached; // guarded by m_mutex
};

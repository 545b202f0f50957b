#pragma once

#include "Settings/KeychainBackend.h"

#include <chrono>

// The desktop's secret service (through QtKeychain), with its plain-text fallback switched
// off: without a reachable service every call fails with notAvailable and no secret is
// ever written to a file.
//
// QtKeychain works with jobs that finish on an event loop, and its job queue belongs to the
// thread that ran its first job. So every job of the process runs on one worker thread of
// our own that lives until the application object goes away, and the calling thread waits
// for the job's answer without spinning an event loop of its own (nothing else runs
// re-entrantly while a call blocks). Needs a QCoreApplication; without one, or after it is
// gone, the calls fail with notAvailable.
class QtKeychainBackend final : public KeychainBackend
{
public:
    QtKeychainBackend() = default;

    // A call the service has not answered within this long fails with notAvailable.
    static constexpr std::chrono::milliseconds callLimit{std::chrono::seconds(3)};

    CopyResult copy(const QString& service, const QString& account) override;
    // The service's write replaces or creates, so an update reads first to keep the
    // interface's answer for a missing item.
    qint32 update(const QString& service, const QString& account, const QByteArray& data) override;
    qint32 add(const QString& service, const QString& account, const QByteArray& data) override;
    qint32 remove(const QString& service, const QString& account) override;
    std::optional<L10n::LocalizedString> message(qint32 status) const override;
};

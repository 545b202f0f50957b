#pragma once

#include "Catalogue/IPSWAPIService.h"

#include <QString>

#include <exception>
#include <memory>

class AppleDBClient;
class ProblemReporting;

// The catalogue source the application actually uses: every operation goes to the
// primary service (the application's IPSWAPIClient); when the primary fails
// with a network-class error (see shouldFallBack), the device list, one device and one
// device's firmware are answered from AppleDB instead, and each such answer files a
// catalogueSourceUnavailable problem report ("devices" or "device") with `problems`.
//
// - devices(): AppleDB's device list when it is not empty.
// - device(identifier) and deviceFirmware(identifier): both ask the primary's device();
//   AppleDB's answer is its newest signed restore image for the identifier, as a device
//   named by the identifier itself with exactly that one build. deviceFirmware() answers
//   with source `device` from the primary and `fallback` from AppleDB.
// - latestMobileOSVersion(), signedDeviceIdentifiers() and firmwares() pass the primary's
//   result or error on unchanged.
//
// What the caller sees after a failed primary, in order: CancellationError when `token`
// was cancelled by then (AppleDB is not asked); the primary's error when it is not
// network-class or AppleDB has nothing; AppleDB's own error when AppleDB fails.
//
// No state beyond the two services: no cache, no memory of earlier failures; every call
// asks the primary again. Both services and the problem sink are kept alive by every
// running call. Call it
// from the thread the two services live in (the main thread in the application).
class ResilientAPIClient final : public IPSWAPIService
{
public:
    // None of the three may be null.
    ResilientAPIClient(std::shared_ptr<IPSWAPIService> primary, std::shared_ptr<AppleDBClient> fallback,
                       std::shared_ptr<ProblemReporting> problems);

    const std::shared_ptr<IPSWAPIService>& primary() const { return m_primary; }
    const std::shared_ptr<AppleDBClient>& fallback() const { return m_fallback; }

    QCoro::Task<QList<IPSWDevice>> devices(Async::CancellationToken token = {}) override;
    QCoro::Task<IPSWDevice> device(QString identifier, Async::CancellationToken token = {}) override;
    QCoro::Task<QString> latestMobileOSVersion(Async::CancellationToken token = {}) override;
    QCoro::Task<QSet<QString>> signedDeviceIdentifiers(QString version, Async::CancellationToken token = {}) override;
    QCoro::Task<QList<IPSWFirmware>> firmwares(QString version, Async::CancellationToken token = {}) override;
    QCoro::Task<DeviceFirmwareAnswer> deviceFirmware(QString identifier, Async::CancellationToken token = {}) override;

    // True only for the failures after which AppleDB is asked: IPSWError networkTimeout
    // and connectionLost; IPSWError httpError with a status of 500 or more other than the
    // refusal statuses 429 and 503; URLLoadingError not connected (-1009), connection lost
    // (-1005), timed out (-1001), cannot find host (-1003), cannot connect (-1004), DNS
    // lookup failed (-1006), secure connection failed (-1200), resource unavailable
    // (-1008) and bad server response (-1011). False for everything else (other IPSWError
    // cases, other URL-loading codes, decoding errors, AppleDBError, cancellation) and for
    // no error at all.
    static bool shouldFallBack(const std::exception_ptr& error);

private:
    // Files the catalogueSourceUnavailable report with `detail`, without waiting for it.
    static void reportFallback(ProblemReporting& problems, const QString& detail);

    // The primary's device(identifier) with source `device`, or, after a network-class
    // failure, AppleDB's newest signed build as a device with source `fallback`. The
    // services are held by the running call, not through `this`.
    static QCoro::Task<DeviceFirmwareAnswer> answerDevice(std::shared_ptr<IPSWAPIService> primary,
                                                          std::shared_ptr<AppleDBClient> fallback,
                                                          std::shared_ptr<ProblemReporting> problems,
                                                          QString identifier, Async::CancellationToken token);

    std::shared_ptr<IPSWAPIService> m_primary;
    std::shared_ptr<AppleDBClient> m_fallback;
    std::shared_ptr<ProblemReporting> m_problems;
};

#pragma once

#include "Catalogue/DeviceFirmwareAnswer.h"
#include "Model/IPSWDevice.h"
#include "Model/IPSWFirmware.h"
#include "Support/Async/CancellationToken.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QSet>
#include <QString>

// The one interface through which the application asks a firmware catalogue for devices,
// builds and release information. Consumers hold it as this interface type and work with
// any implementation: IPSWAPIClient (the catalogue web service) or the resilient client
// that falls back to AppleDB.
//
// Every operation is a coroutine that completes in its caller's thread. `token` cancels
// the caller's wait (CancellationError); whether the request itself stops is up to the
// implementation (a merged per-device request goes on for its other callers).
//
// Errors to expect: IPSWError (rateLimited while the service refuses or is paused,
// httpError for other non-2xx statuses, invalidURL / untrustedURL for addresses that
// cannot be built or are not trusted, invalidResponse, noSignedFirmware from
// latestMobileOSVersion()), Json::DecodingError unchanged for a document that does not
// match the records, URLLoadingError for transport failures, Async::CancellationError.
class IPSWAPIService
{
public:
    virtual ~IPSWAPIService();

    // 1. Every device in the service's order, without build lists.
    virtual QCoro::Task<QList<IPSWDevice>> devices(Async::CancellationToken token = {}) = 0;
    // 2. One device with its build list.
    virtual QCoro::Task<IPSWDevice> device(QString identifier, Async::CancellationToken token = {}) = 0;
    // 3. The highest version among the listed iOS and iPadOS releases that are neither
    //    betas, release candidates nor OTA-only entries (e.g. "17.4.1").
    virtual QCoro::Task<QString> latestMobileOSVersion(Async::CancellationToken token = {}) = 0;
    // 4. The product identifiers that have a build of `version` Apple still signs.
    virtual QCoro::Task<QSet<QString>> signedDeviceIdentifiers(QString version,
                                                               Async::CancellationToken token = {}) = 0;
    // 5. Every build of `version` for every device, in the service's order.
    virtual QCoro::Task<QList<IPSWFirmware>> firmwares(QString version, Async::CancellationToken token = {}) = 0;
    // 6. One device's builds with the kind of source that answered.
    virtual QCoro::Task<DeviceFirmwareAnswer> deviceFirmware(QString identifier,
                                                             Async::CancellationToken token = {}) = 0;
};

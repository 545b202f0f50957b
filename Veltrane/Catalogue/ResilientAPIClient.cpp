/*
 * Answers catalogue requests from a primary service and, for devices and their firmware, from a
 * second source when the primary fails in a way shouldFallBack() accepts. devices() and
 * answerDevice() share one sequence: ask the primary, keep its error, check for cancellation,
 * classify the error, ask the fallback, report, answer. device() and deviceFirmware() are two
 * views of answerDevice(). The remaining operations forward to the primary alone.
 */
#include "Catalogue/ResilientAPIClient.h"

#include "Catalogue/AppleDBClient.h"
#include "Model/IPSWError.h"
#include "Net/URLLoadingError.h"
#include "Support/Async/CancellationError.h"
#include "Support/Problems/ProblemReporting.h"

#include <optional>
#include <utility>

ResilientAPIClient::ResilientAPIClient(std::shared_ptr<IPSWAPIService> primary, std::shared_ptr<AppleDBClient> fallback,
                                       std::shared_ptr<ProblemReporting> problems)
    : m_primary(std::move(primary)), m_fallback(std::move(fallback)), m_problems(std::move(problems))
{
    Q_ASSERT(m_primary && m_fallback && m_problems);
}

bool ResilientAPIClient::shouldFallBack(const std::exception_ptr& error)
{
    // An exception_ptr can only be examined by rethrowing it, so the catch clauses below do the
    // sorting by type.
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const IPSWError& failure) {
        switch (failure.kind()) {
        case IPSWError::Kind::networkTimeout:
        case IPSWError::Kind::connectionLost: return true;
        case IPSWError::Kind::httpError: {
            // 500, 502 and 504 lead to the fallback; 404 and 503 do not.
            const qint64 status = failure.httpError()->statusCode;
            return status >= 500 && status != 503 && status != 429;
        }
        default: return false;
        }
    } catch (const URLLoadingError& failure) {
        switch (failure.code()) {
        case URLLoadingError::Code::notConnectedToInternet:
        case URLLoadingError::Code::networkConnectionLost:
        case URLLoadingError::Code::timedOut:
        case URLLoadingError::Code::cannotFindHost:
        case URLLoadingError::Code::cannotConnectToHost:
        case URLLoadingError::Code::dnsLookupFailed:
        case URLLoadingError::Code::secureConnectionFailed:
        case URLLoadingError::Code::resourceUnavailable:
        case URLLoadingError::Code::badServerResponse: return true;
        default: return false;
        }
    } catch (...) {
        // CancellationError ends here like other unlisted types, so a cancelled call is not taken
        // for a network failure.
        return false;
    }
}

void ResilientAPIClient::reportFallback(ProblemReporting& problems, const QString& detail)
{
    // reportProblem returns at once and never fails; nobody waits for the report.
    problems.reportProblem(ProblemCode::catalogueSourceUnavailable, detail, VELTRANE_HERE);
}

QCoro::Task<QList<IPSWDevice>> ResilientAPIClient::devices(Async::CancellationToken token)
{
    // Local copies live in the coroutine frame, so the services stay alive even if this object is
    // destroyed while the call is suspended. After the first await no member is touched.
    const auto primary = m_primary;
    const auto fallback = m_fallback;
    const auto problems = m_problems;
    std::exception_ptr primaryError;
    try {
        auto request = primary->devices(token);
        co_return co_await std::move(request);
    } catch (...) {
        // C++ does not allow co_await inside a catch handler, so the error is kept and the
        // fallback is asked after the block.
        primaryError = std::current_exception();
    }
    // Checked before the error is classified, so that a cancelled caller gets the cancellation
    // whatever the primary threw.
    token.throwIfCancelled();
    if (!shouldFallBack(primaryError))
        std::rethrow_exception(primaryError);
    auto fallbackRequest = fallback->devices(token);
    QList<IPSWDevice> listed = co_await std::move(fallbackRequest);
    // An empty list counts as no answer; the caller then learns why the primary failed instead of
    // seeing an empty catalogue.
    if (listed.isEmpty())
        std::rethrow_exception(primaryError);
    // Reported only once the fallback's answer is going to be used.
    reportFallback(*problems, QStringLiteral("devices"));
    co_return listed;
}

QCoro::Task<DeviceFirmwareAnswer> ResilientAPIClient::answerDevice(std::shared_ptr<IPSWAPIService> primary,
                                                                   std::shared_ptr<AppleDBClient> fallback,
                                                                   std::shared_ptr<ProblemReporting> problems,
                                                                   QString identifier, Async::CancellationToken token)
{
    // Every awaited call is made first and awaited as a named task, and results are built
    // as named values: GCC 12 destroys temporaries of a co_await expression (arguments,
    // braced initialisers) twice.
    DeviceFirmwareAnswer answer;
    std::exception_ptr primaryError;
    try {
        auto request = primary->device(identifier, token);
        answer.device = co_await std::move(request);
    } catch (...) {
        // Kept for use outside the handler, as in devices(). A null primaryError afterwards means
        // that the primary answered.
        primaryError = std::current_exception();
    }
    if (!primaryError) {
        answer.source = FirmwareCatalog::Source::device;
        co_return answer;
    }
    token.throwIfCancelled();
    if (!shouldFallBack(primaryError))
        std::rethrow_exception(primaryError);
    auto fallbackRequest = fallback->latestSignedFirmware(identifier, token);
    const std::optional<IPSWFirmware> firmware = co_await std::move(fallbackRequest);
    // No signed build is treated like the empty list in devices(): the primary's error is the
    // result and nothing is reported.
    if (!firmware)
        std::rethrow_exception(primaryError);
    reportFallback(*problems, QStringLiteral("device"));
    // The fallback supplies only a firmware, so the identifier also serves as the name.
    answer.device.name = identifier;
    answer.device.identifier = identifier;
    answer.device.firmwares = QList<IPSWFirmware>{*firmware};
    answer.source = FirmwareCatalog::Source::fallback;
    co_return answer;
}

QCoro::Task<IPSWDevice> ResilientAPIClient::device(QString identifier, Async::CancellationToken token)
{
    // The members are copied into the call's own parameters here, so nothing after the await
    // depends on this object.
    auto asking = answerDevice(m_primary, m_fallback, m_problems, std::move(identifier), std::move(token));
    const DeviceFirmwareAnswer answer = co_await std::move(asking);
    IPSWDevice device = answer.device;
    co_return device;
}

QCoro::Task<DeviceFirmwareAnswer> ResilientAPIClient::deviceFirmware(QString identifier, Async::CancellationToken token)
{
    // Not a coroutine itself: it hands on the task, whose frame owns copies of the services and
    // arguments.
    return answerDevice(m_primary, m_fallback, m_problems, std::move(identifier), std::move(token));
}

QCoro::Task<QString> ResilientAPIClient::latestMobileOSVersion(Async::CancellationToken token)
{
    // The local copy keeps the primary alive while the call waits. With no try block, its error
    // reaches the caller as thrown.
    const auto primary = m_primary;
    auto request = primary->latestMobileOSVersion(std::move(token));
    co_return co_await std::move(request);
}

QCoro::Task<QSet<QString>> ResilientAPIClient::signedDeviceIdentifiers(QString version, Async::CancellationToken token)
{
    // Held and forwarded as in latestMobileOSVersion(); the version is moved, since nothing here
    // needs it afterwards.
    const auto primary = m_primary;
    auto request = primary->signedDeviceIdentifiers(std::move(version), std::move(token));
    co_return co_await std::move(request);
}

QCoro::Task<QList<IPSWFirmware>> ResilientAPIClient::firmwares(QString version, Async::CancellationToken token)
{
    // Unlike deviceFirmware(), this list by version has no fallback, so a network failure ends the
    // call.
    const auto primary = m_primary;
    auto request = primary->firmwares(std::move(version), std::move(token));
    co_return co_await std::move(request);
}

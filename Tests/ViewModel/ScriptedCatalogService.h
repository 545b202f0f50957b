/*
 * Answers catalogue questions from public fields that a test fills in beforehand. Each request
 * first appends a line of text to one shared list, then answers or throws. The device list and the
 * per-device history also sleep on the injected clock, so with a delay set they stay pending until
 * the test advances it. Both copy the script they need before that sleep, which ties an answer to
 * the moment of the call.
 */
#pragma once

// A catalogue service for the loading tests: answers follow a script, may wait on a manual
// clock first, and every call is recorded ("devices", "version", "firmwares 17.1",
// "history iPhone15,2").

#include "Catalogue/IPSWAPIService.h"
#include "Model/IPSWError.h"
#include "Support/Async/CancellationError.h"
#include "Support/Async/ManualClock.h"

#include <QHash>
#include <QStringList>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>

class ScriptedCatalogService final : public IPSWAPIService
{
public:
    // The clock must not be null for devices() and deviceFirmware(), which use it even when the
    // delay is zero; the other requests never touch it.
    explicit ScriptedCatalogService(std::shared_ptr<Async::ManualClock> clock) : m_clock(std::move(clock)) {}

    // Entries stand in call order and are written before a wait or a throw, so pending and failed
    // calls count too.
    QStringList calls;
    // devices(): waits `devicesDelay`, then throws `devicesError` or answers `deviceList`.
    QList<IPSWDevice> deviceList;
    std::exception_ptr devicesError;
    std::chrono::milliseconds devicesDelay{0};
    // latestMobileOSVersion(): the version, or IPSWError::noSignedFirmware without one.
    std::optional<QString> version = QStringLiteral("17.1");
    QList<IPSWFirmware> versionBuilds;
    // deviceFirmware(): after `historyDelay`, by identifier: "device" (default), "fallback",
    // "fail" (HTTP 500) or "rateLimited+<seconds>" (from `rateLimitBase`).
    QHash<QString, QString> outcomes;
    std::chrono::milliseconds historyDelay{0};
    Date rateLimitBase;

    QCoro::Task<QList<IPSWDevice>> devices(Async::CancellationToken token) override
    {
        calls.append(QStringLiteral("devices"));
        // What is needed after the wait is copied here, so changing the fields while a call is
        // pending affects only later calls.
        const auto clock = m_clock;
        const std::chrono::milliseconds delay = devicesDelay;
        const std::exception_ptr error = devicesError;
        const QList<IPSWDevice> list = deviceList;
        auto sleep = clock->sleepFor(delay, token);
        co_await std::move(sleep);
        // Checked after the sleep, so a scripted failure takes `devicesDelay` as well.
        if (error)
            std::rethrow_exception(error);
        co_return list;
    }
    // device(): the record of `records`, else IPSWError::invalidResponse.
    QHash<QString, IPSWDevice> records;
    // signedDeviceIdentifiers(): these, whatever the version.
    QSet<QString> signedIdentifiers;

    QCoro::Task<IPSWDevice> device(QString identifier, Async::CancellationToken) override
    {
        calls.append(QStringLiteral("device ") + identifier);
        const auto record = records.constFind(identifier);
        if (record == records.cend())
            throw IPSWError::invalidResponse();
        co_return *record;
    }
    QCoro::Task<QString> latestMobileOSVersion(Async::CancellationToken) override
    {
        calls.append(QStringLiteral("version"));
        if (!version)
            throw IPSWError::noSignedFirmware();
        co_return QString(*version); // a copy: QCoro moves from a non-const lvalue it is given
    }
    QCoro::Task<QSet<QString>> signedDeviceIdentifiers(QString requested, Async::CancellationToken) override
    {
        calls.append(QStringLiteral("signed ") + requested);
        co_return signedIdentifiers;
    }
    QCoro::Task<QList<IPSWFirmware>> firmwares(QString requested, Async::CancellationToken) override
    {
        calls.append(QStringLiteral("firmwares ") + requested);
        co_return versionBuilds;
    }
    QCoro::Task<DeviceFirmwareAnswer> deviceFirmware(QString identifier, Async::CancellationToken token) override
    {
        calls.append(QStringLiteral("history ") + identifier);
        // An identifier without an entry counts as "device", and a word that none of the checks
        // below knows ends the same way.
        const QString outcome = outcomes.value(identifier, QStringLiteral("device"));
        const auto clock = m_clock;
        const Date base = rateLimitBase;
        auto sleep = clock->sleepFor(historyDelay, token);
        co_await std::move(sleep);
        if (outcome == QLatin1String("fail"))
            throw IPSWError::httpError(500);
        // The prefix is 12 characters long, so mid(12) leaves the seconds: "rateLimited+30" gives
        // "30" and a date 30 s after the base. Text that is no number converts to 0 and yields the
        // base itself.
        if (outcome.startsWith(QLatin1String("rateLimited+")))
            throw IPSWError::rateLimited(base.addingSeconds(outcome.mid(12).toDouble()));
        DeviceFirmwareAnswer answer;
        answer.device.identifier = identifier;
        answer.device.name = identifier;
        answer.device.firmwares =
            QList<IPSWFirmware>{build(identifier, QStringLiteral("17.1"), QStringLiteral("21B80"))};
        // Both successful outcomes carry the same device and build; only the source differs.
        answer.source =
            outcome == QLatin1String("fallback") ? FirmwareCatalog::Source::fallback : FirmwareCatalog::Source::device;
        co_return answer;
    }

    // Compares whole entries: "history iPhone15,2" finds that device's calls, while "history"
    // alone finds none.
    int count(const QString& call) const { return int(calls.count(call)); }

    static IPSWFirmware build(const QString& identifier, const QString& version, const QString& buildid)
    {
        IPSWFirmware firmware;
        firmware.identifier = identifier;
        firmware.version = version;
        firmware.buildid = buildid;
        firmware.isSigned = true;
        // For iPhone15,2, 17.1 and 21B80 the file name becomes iPhone15,2_17.1_21B80_Restore.ipsw.
        firmware.url =
            QStringLiteral("https://updates.cdn-apple.com/%1_%2_%3_Restore.ipsw").arg(identifier, version, buildid);
        return firmware;
    }

private:
    std::shared_ptr<Async::ManualClock> m_clock;
};

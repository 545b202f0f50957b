#pragma once

// A download engine the test drives by hand: run() waits until the test sends events and
// ends the operation (success, an error, cancellation); cancel() and pause() answer as
// scripted. Header only, so the fixtures library needs no link to the download layer.
// Main thread.

#include "Downloads/FirmwareDownloadExecuting.h"
#include "Model/IPSWFirmware.h"
#include "Support/Async/CancellationError.h"
#include "Support/Async/Suspension.h"

#include <QObject>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class ScriptedDownloadEngine final : public FirmwareDownloadExecuting
{
public:
    // What the last run() was given.
    std::optional<IPSWFirmware> firmware;
    std::optional<QByteArray> resumeData;
    int runs = 0;
    int cancels = 0;
    int pauses = 0;
    // While true, cancel() and a cancelled token are refused (the file is being verified).
    bool refusesCancel = false;
    // The answer of the next pause().
    FirmwareDownloadPauseResult pauseAnswer =
        FirmwareDownloadPauseResult::of(FirmwareDownloadPauseResult::Kind::unavailable);

    bool isRunning() const { return m_operation.has_value(); }

    void sendProgress(const DownloadProgressDetails& details)
    {
        if (m_handler)
            m_handler(FirmwareDownloadEvent::progress(details));
    }
    // The transfer's first answer: where in the file it starts (0: from the beginning).
    void sendBegan(qint64 offset)
    {
        if (m_handler)
            m_handler(FirmwareDownloadEvent::began(offset));
    }
    // What a live transfer hands over as it goes and before a failure: resume data.
    void sendResumeData(const QByteArray& data)
    {
        if (m_handler)
            m_handler(FirmwareDownloadEvent::resumable(data));
    }
    void sendVerifying()
    {
        refusesCancel = true;
        if (m_handler)
            m_handler(FirmwareDownloadEvent::verifying());
    }
    void succeed(const QUrl& file) { finish(file, nullptr); }
    template<typename Error>
    void fail(Error error)
    {
        finish({}, std::make_exception_ptr(std::move(error)));
    }
    // Ends the operation with a cancellation error, as a cancel accepted late would.
    void endCancelled() { finish({}, std::make_exception_ptr(Async::CancellationError())); }

    QCoro::Task<QUrl> run(IPSWFirmware firmware_, std::optional<QByteArray> resumeData_, EventHandler handler,
                          Async::CancellationToken token = {}) override
    {
        ++runs;
        firmware = firmware_;
        resumeData = resumeData_;
        m_handler = std::move(handler);
        m_operation = QUuid::createUuid();
        m_result.reset();
        m_error = nullptr;
        Async::detail::Suspension wait([this, token](QObject* guard, const Async::detail::Suspension::Wake& wake) {
            m_wake = wake;
            token.onCancelled(guard, [this] {
                if (!refusesCancel)
                    finish({}, std::make_exception_ptr(Async::CancellationError()));
            });
        });
        if (!m_result && !m_error)
            co_await wait.suspend();
        m_wake = nullptr;
        m_handler = nullptr;
        m_operation.reset();
        if (m_error)
            std::rethrow_exception(m_error);
        co_return *m_result;
    }

    QCoro::Task<FirmwareDownloadPauseResult> pause() override
    {
        ++pauses;
        co_return pauseAnswer;
    }

    bool cancel(const QUuid& operationID) override
    {
        ++cancels;
        if (!m_operation || *m_operation != operationID)
            return true;
        if (refusesCancel)
            return false;
        finish({}, std::make_exception_ptr(Async::CancellationError()));
        return true;
    }

    std::optional<QUuid> operationID() const override { return m_operation; }

private:
    void finish(std::optional<QUrl> result, std::exception_ptr error)
    {
        if (!m_operation || m_result || m_error)
            return;
        m_result = std::move(result);
        m_error = std::move(error);
        if (m_wake)
            m_wake();
    }

    EventHandler m_handler;
    std::optional<QUuid> m_operation;
    std::optional<QUrl> m_result;
    std::exception_ptr m_error;
    Async::detail::Suspension::Wake m_wake;
};

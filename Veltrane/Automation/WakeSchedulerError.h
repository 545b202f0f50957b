#pragma once

#include "Support/Problems/AppError.h"

#include <QString>

// Why the wake schedule could not be set or cancelled. Never reported to the maker.
class WakeSchedulerError : public AppError
{
public:
    enum class Kind {
        commandFailed,        // the tool's own message ("wake.error.unknown" when it said nothing)
        invalidConfiguration, // an hour, minute or day out of range: "wake.error.unknown"
        cancelled,            // the user dismissed the password prompt: "wake.error.cancelled"
    };

    static WakeSchedulerError commandFailed(const QString& message);
    static WakeSchedulerError invalidConfiguration() { return WakeSchedulerError(Kind::invalidConfiguration); }
    static WakeSchedulerError cancelled() { return WakeSchedulerError(Kind::cancelled); }

    Kind kind() const { return m_kind; }
    // commandFailed: the message as given (empty for the other cases).
    const QString& message() const { return m_message; }

    // A non-empty commandFailed message is shown unchanged in every language.
    L10n::LocalizedString description() const override;

    friend bool operator==(const WakeSchedulerError& a, const WakeSchedulerError& b)
    {
        return a.m_kind == b.m_kind && a.m_message == b.m_message;
    }

private:
    explicit WakeSchedulerError(Kind kind);

    Kind m_kind;
    QString m_message;
};

#pragma once

#include "Support/Problems/AppError.h"

#include <QString>

// The error of the launch agent and of the process runner under it. Only commandFailed
// carries text of its own (a tool's explanation, a launch failure); the settings show every
// other case, and a commandFailed without text, as one generic "could not change the
// schedule" line. Never reported to the maker: the causes lie in the user's system.
class SchedulingServiceError : public AppError
{
public:
    enum class Kind {
        commandFailed,           // a tool could not be started, or failed and said why
        notFound,                // a folder on the way to a managed file is missing
        invalidConfiguration,    // a value or path has not the expected identity or shape
        unsafeFilesystem,        // a type, owner, permission, link or identity check failed
        unexpectedExistingPlist, // the property list is not ours, or changed under a transaction
        processTimedOut,         // a tool did not finish within its time limit
        transactionLockTimedOut, // the transaction lock could not be taken in time
        verificationFailed,      // the result of an operation is not what it should have made
        rollbackFailed,          // undoing a failed operation did not restore the previous state
    };

    static SchedulingServiceError commandFailed(const QString& message);
    static SchedulingServiceError notFound() { return SchedulingServiceError(Kind::notFound); }
    static SchedulingServiceError invalidConfiguration() { return SchedulingServiceError(Kind::invalidConfiguration); }
    static SchedulingServiceError unsafeFilesystem() { return SchedulingServiceError(Kind::unsafeFilesystem); }
    static SchedulingServiceError unexpectedExistingPlist()
    {
        return SchedulingServiceError(Kind::unexpectedExistingPlist);
    }
    static SchedulingServiceError processTimedOut() { return SchedulingServiceError(Kind::processTimedOut); }
    static SchedulingServiceError transactionLockTimedOut()
    {
        return SchedulingServiceError(Kind::transactionLockTimedOut);
    }
    static SchedulingServiceError verificationFailed() { return SchedulingServiceError(Kind::verificationFailed); }
    static SchedulingServiceError rollbackFailed() { return SchedulingServiceError(Kind::rollbackFailed); }

    Kind kind() const { return m_kind; }
    // commandFailed: the text as given (empty for every other case).
    const QString& message() const { return m_message; }

    // A commandFailed message unchanged, in every language; otherwise
    // "settings.schedule.agent.command_failed".
    L10n::LocalizedString description() const override;

    friend bool operator==(const SchedulingServiceError& a, const SchedulingServiceError& b)
    {
        return a.m_kind == b.m_kind && a.m_message == b.m_message;
    }

private:
    explicit SchedulingServiceError(Kind kind);

    Kind m_kind;
    QString m_message;
};

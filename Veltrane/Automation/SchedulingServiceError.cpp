#include "Automation/SchedulingServiceError.h"

SchedulingServiceError::SchedulingServiceError(Kind kind) : m_kind(kind)
{
    refreshWhat();
}

SchedulingServiceError SchedulingServiceError::commandFailed(const QString& message)
{
    SchedulingServiceError error(Kind::commandFailed);
    error.m_message = message;
    error.refreshWhat();
    return error;
}

L10n::LocalizedString SchedulingServiceError::description() const
{
    if (m_kind == Kind::commandFailed && !m_message.isEmpty())
        return plainText(m_message);
    return {QStringLiteral("settings.schedule.agent.command_failed"), {}};
}

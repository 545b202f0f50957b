/*
 * Builds wake schedule errors and picks the text shown for each kind.
 */
#include "Automation/WakeSchedulerError.h"

WakeSchedulerError::WakeSchedulerError(Kind kind) : m_kind(kind)
{
    refreshWhat();
}

WakeSchedulerError WakeSchedulerError::commandFailed(const QString& message)
{
    WakeSchedulerError error(Kind::commandFailed);
    error.m_message = message;
    // The constructor's refresh ran while m_message was still empty, so it is repeated once the
    // text is set.
    error.refreshWhat();
    return error;
}

L10n::LocalizedString WakeSchedulerError::description() const
{
    if (m_kind == Kind::cancelled)
        return {QStringLiteral("wake.error.cancelled"), {}};
    if (m_kind == Kind::commandFailed && !m_message.isEmpty())
        return plainText(m_message);
    return {QStringLiteral("wake.error.unknown"), {}};
}

/*
 * Builds the error for a failed move and describes it by the last path component: "/tmp/a.txt"
 * shows as "a.txt".
 */
#include "Platform/TrashError.h"

#include <QFileInfo>

TrashError::TrashError(QString path, QString reason) : m_path(std::move(path)), m_reason(std::move(reason))
{
    // Runs in the body, once both members that description() reads are set.
    refreshWhat();
}

L10n::LocalizedString TrashError::description() const
{
    return {QStringLiteral("trash.error.failed %@ %@"), {QFileInfo(m_path).fileName(), m_reason}};
}

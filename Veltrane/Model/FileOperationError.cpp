/*
 * Carries a failed file operation's path and reason and words them as one text.
 */
#include "Model/FileOperationError.h"

FileOperationError::FileOperationError(QString path, QString reason)
    : m_path(std::move(path)), m_reason(std::move(reason))
{
    // Both members must be set first, since description() reads them.
    refreshWhat();
}

L10n::LocalizedString FileOperationError::description() const
{
    return plainText(QStringLiteral("%1 (%2)").arg(m_reason, m_path));
}

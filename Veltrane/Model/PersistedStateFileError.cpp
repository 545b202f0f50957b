/*
 * Formats a failed file operation as its reason followed by the path.
 */
#include "Model/PersistedStateFileError.h"

PersistedStateFileError::PersistedStateFileError(QString path, QString reason)
    : m_path(std::move(path)), m_reason(std::move(reason)), m_what(description().toUtf8())
{
}

QString PersistedStateFileError::description() const
{
    // Both places are filled in one pass, so a "%2" within the reason stays literal.
    return QStringLiteral("%1 (%2)").arg(m_reason, m_path);
}

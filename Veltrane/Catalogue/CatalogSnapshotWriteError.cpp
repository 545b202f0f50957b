/*
 * Joins reason and path once, at construction, into the error's UTF-8 text.
 */
#include "Catalogue/CatalogSnapshotWriteError.h"

CatalogSnapshotWriteError::CatalogSnapshotWriteError(QString path, QString reason)
    : m_path(std::move(path)), m_reason(std::move(reason))
{
    m_what = QStringLiteral("%1 (%2)").arg(m_reason, m_path).toUtf8();
}

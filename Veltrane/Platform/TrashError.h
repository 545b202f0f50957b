#pragma once

#include "Support/Problems/AppError.h"

#include <QString>

// A file that could not be moved to the Trash and was left where it was. The description
// names the file and carries the system's reason ("trash.error.failed %@ %@").
class TrashError : public AppError
{
public:
    TrashError(QString path, QString reason);

    const QString& path() const { return m_path; }
    const QString& reason() const { return m_reason; }

    L10n::LocalizedString description() const override;

private:
    QString m_path;
    QString m_reason;
};

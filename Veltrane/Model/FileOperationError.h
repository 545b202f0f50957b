#pragma once

#include "Support/Problems/AppError.h"

#include <QString>

// A file operation on `path` failed: a folder could not be made, an atomic write or a move
// failed (`reason` says which step). What was there before is untouched. The state store,
// its quarantine and the catalogue snapshot throw it. The description is the plain text
// "<reason> (<path>)" (the reasons come from the file system layer, in English; see
// AppError::plainText); what() is the same text.
class FileOperationError : public AppError
{
public:
    FileOperationError(QString path, QString reason);

    const QString& path() const { return m_path; }
    const QString& reason() const { return m_reason; }
    L10n::LocalizedString description() const override;

private:
    QString m_path;
    QString m_reason;
};

#pragma once

#include "Support/Problems/AppError.h"

#include <QString>

// A file operation of the state store or the atomic writer failed. The description is
// the plain text "<reason> (<path>)" (the reasons come from the file system layer, in
// English; see AppError::plainText); what() is the same text.
class PersistedStateFileError : public AppError
{
public:
    PersistedStateFileError(QString path, QString reason);

    const QString& path() const { return m_path; }
    const QString& reason() const { return m_reason; }
    L10n::LocalizedString description() const override;

private:
    QString m_path;
    QString m_reason;
};

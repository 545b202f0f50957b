#pragma once

#include "Support/Problems/AppError.h"

#include <QString>

// The catalogue snapshot could not be written to `path`: its folder could not be made or
// the atomic write failed (`reason` says which step). The previous file is untouched.
// The description is the plain text "<reason> (<path>)" (the reasons come from the file
// system layer, in English; see AppError::plainText); what() is the same text.
class CatalogSnapshotWriteError : public AppError
{
public:
    CatalogSnapshotWriteError(QString path, QString reason);

    const QString& path() const { return m_path; }
    const QString& reason() const { return m_reason; }

    L10n::LocalizedString description() const override;

private:
    QString m_path;
    QString m_reason;
};

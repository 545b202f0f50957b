#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// The catalogue snapshot could not be written to `path`: its folder could not be made or
// the atomic write failed (`reason` says which step). The previous file is untouched.
class CatalogSnapshotWriteError : public std::exception
{
public:
    CatalogSnapshotWriteError(QString path, QString reason);

    const QString& path() const { return m_path; }
    const QString& reason() const { return m_reason; }
    const char* what() const noexcept override { return m_what.constData(); }

private:
    QString m_path;
    QString m_reason;
    QByteArray m_what;
};

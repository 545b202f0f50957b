#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// A file operation of the state store or the atomic writer failed.
class PersistedStateFileError : public std::exception {
public:
    PersistedStateFileError(QString path, QString reason);

    const QString& path() const { return m_path; }
    const QString& reason() const { return m_reason; }
    // "<reason> (<path>)"
    QString description() const;
    const char* what() const noexcept override { return m_what.constData(); }

private:
    QString m_path;
    QString m_reason;
    QByteArray m_what;
};

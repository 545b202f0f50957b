#pragma once

#include <QDebug>
#include <QString>
#include <QUrl>

// The answer of one local firmware check (LocalFirmwareChecker). Callers act only on what
// is certain: `complete` and `incomplete` are proven, `unverified` is plausible (present,
// allowed, right size) but not hashed, `inconclusive` decides nothing.
class LocalFirmwareCheck
{
public:
    enum class Kind { complete, incomplete, unverified, inconclusive };

    // The file is the build; `file` is the URL the file policy answered.
    static LocalFirmwareCheck complete(QUrl file) { return {Kind::complete, std::move(file), {}}; }
    // Missing, not a regular file, or provably wrong; `reason` is user-readable text.
    static LocalFirmwareCheck incomplete(QString reason) { return {Kind::incomplete, {}, std::move(reason)}; }
    static LocalFirmwareCheck unverified(QUrl file) { return {Kind::unverified, std::move(file), {}}; }
    static LocalFirmwareCheck inconclusive() { return {Kind::inconclusive, {}, {}}; }

    Kind kind() const { return m_kind; }
    // The validated file of `complete` and `unverified`; empty otherwise.
    const QUrl& file() const { return m_file; }
    // The text of `incomplete`; empty otherwise.
    const QString& reason() const { return m_reason; }

    friend bool operator==(const LocalFirmwareCheck&, const LocalFirmwareCheck&) = default;

private:
    LocalFirmwareCheck(Kind kind, QUrl file, QString reason)
        : m_kind(kind), m_file(std::move(file)), m_reason(std::move(reason))
    {
    }

    Kind m_kind;
    QUrl m_file;
    QString m_reason;
};

QDebug operator<<(QDebug debug, const LocalFirmwareCheck& check);

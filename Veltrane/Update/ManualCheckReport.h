#pragma once

#include <QString>

// The outcome of a check the user asked for, shown as an alert. A check that finds a
// release it can offer makes no report (the update sheet comes up instead).
class ManualCheckReport
{
public:
    enum class Kind {
        upToDate,        // version: the running one
        blockedBySystem, // version and minimum of the release
        failed,          // message: the failure text
    };

    static ManualCheckReport upToDate(QString version);
    static ManualCheckReport blockedBySystem(QString version, QString minimum);
    static ManualCheckReport failed(QString message);

    Kind kind() const { return m_kind; }
    const QString& version() const { return m_version; }
    const QString& minimum() const { return m_minimum; }

    // "up-to-date-<version>", "blocked-<version>", "failed-<message>".
    QString id() const;
    // The alert's title and message in the language in use.
    QString title() const;
    QString message() const;

    friend bool operator==(const ManualCheckReport&, const ManualCheckReport&) = default;

private:
    explicit ManualCheckReport(Kind kind) : m_kind(kind) {}

    Kind m_kind;
    QString m_version;
    QString m_minimum;
    QString m_message;
};

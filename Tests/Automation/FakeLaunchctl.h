#pragma once

#include "Automation/SchedulingProcessRunning.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <mutex>
#include <optional>

// launchd's view of one service, answered in process: whether it is loaded, its disabled
// flag, and the property list it was bootstrapped from. Each verb answers as launchctl
// does (print of an unknown service: status 113 "Could not find service"), unless a test
// scripted the next answer for that verb or made its next call hang (the call then throws
// processTimedOut, as the live runner does when its limit runs out). Every call is logged.
class FakeLaunchctl final : public SchedulingProcessRunning
{
public:
    struct Call
    {
        QString executablePath;
        QStringList arguments;
        double timeoutSeconds = 0;
    };

    SchedulingProcessResult run(const QString& executablePath, const QStringList& arguments,
                                double timeoutSeconds) const override;

    QString label = QStringLiteral("com.brenhold.veltrane");
    // launchd's state.
    bool loaded = false;
    // Absent: the label is not listed by print-disabled.
    std::optional<bool> disabled;
    // print-disabled spells the flag as older systems do ("true"/"false") rather than
    // as current ones ("disabled"/"enabled").
    bool olderSpelling = false;
    // Overrides the value print-disabled lists for the label ("maybe").
    std::optional<QString> disabledText;
    // What the last successful bootstrap read from its path.
    QByteArray bootstrappedPlist;

    // The next call of `verb` answers `result` and changes nothing.
    void scriptNext(const QString& verb, const SchedulingProcessResult& result) { m_scripted[verb].append(result); }
    // The next call of `verb` runs out of time.
    void hang(const QString& verb) { m_hanging.append(verb); }

    QList<Call> calls() const;
    // The first argument of every call, oldest first.
    QStringList verbs() const;
    void clearCalls();

private:
    mutable std::mutex m_lock;
    mutable QList<Call> m_calls;
    mutable QHash<QString, QList<SchedulingProcessResult>> m_scripted;
    mutable QStringList m_hanging;
};

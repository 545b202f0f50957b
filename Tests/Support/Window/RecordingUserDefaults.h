#pragma once

#include "Platform/InMemoryUserDefaults.h"

#include <QList>
#include <QMutex>
#include <QPair>
#include <QString>
#include <QVariant>

// In-memory user defaults that log every write (key and stored value) in order, so a test
// can tell which key a control wrote and what.
class RecordingUserDefaults final : public InMemoryUserDefaults
{
public:
    using Write = QPair<QString, QVariant>;

    using InMemoryUserDefaults::InMemoryUserDefaults;

    bool setValue(const QString& key, const QVariant& value) override;

    QList<Write> writes() const;
    // The writes of one key, oldest first.
    QList<QVariant> writesOf(const QString& key) const;
    void clearWrites();

private:
    mutable QMutex m_logMutex;
    QList<Write> m_writes;
};

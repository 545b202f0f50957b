#pragma once

#include "Platform/UserDefaults.h"

#include <QMutex>
#include <QVariantMap>

// A store that lives only as long as the object: for tests, and as the memory half of
// the live store.
class InMemoryUserDefaults : public UserDefaults
{
public:
    InMemoryUserDefaults() = default;
    // Starts with these values (normalised; throws UserDefaultsError for an unsupported one).
    explicit InMemoryUserDefaults(const QVariantMap& values);

    std::optional<QVariant> value(const QString& key) const override;
    bool setValue(const QString& key, const QVariant& value) override;
    bool removeValue(const QString& key) override;
    QStringList keys() const override;

    // Every key and value at once.
    QVariantMap snapshot() const;

private:
    mutable QMutex m_mutex;
    QVariantMap m_values;
};

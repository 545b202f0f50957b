#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

// The application's user defaults: a typed key-value store. A value is a QVariant of
// exactly one of these types, nested freely inside arrays and dictionaries:
//
//   bool, qint64 (qlonglong), double, QString, QByteArray, QVariantList, QVariantMap
//
// setValue normalises what it is given: every whole-number type becomes qint64 (an
// unsigned value above the qint64 range is refused), float becomes double, QStringList
// becomes a QVariantList of texts and QVariantHash a QVariantMap; an invalid (null)
// QVariant removes the key. Any other type throws UserDefaultsError(unsupportedValue).
//
// All members are safe to call from any thread.
class UserDefaults
{
public:
    virtual ~UserDefaults();

    virtual std::optional<QVariant> value(const QString& key) const = 0;
    // Stores the value (see above). Returns false when the value is kept in memory but
    // could not be written to disk (the live store logs why; the in-memory one never
    // fails).
    virtual bool setValue(const QString& key, const QVariant& value) = 0;
    virtual bool removeValue(const QString& key) = 0;
    virtual QStringList keys() const = 0;

    bool contains(const QString& key) const { return value(key).has_value(); }

    // Typed reads: a value of another type reads as absent, with two conversions:
    // integerValue accepts a double holding a whole number in range, and doubleValue
    // accepts an integer.
    std::optional<bool> boolValue(const QString& key) const;
    std::optional<qint64> integerValue(const QString& key) const;
    std::optional<double> doubleValue(const QString& key) const;
    std::optional<QString> stringValue(const QString& key) const;
    std::optional<QByteArray> dataValue(const QString& key) const;
    std::optional<QVariantList> arrayValue(const QString& key) const;
    std::optional<QVariantMap> dictionaryValue(const QString& key) const;

    // The value in its stored form, or nothing when it cannot be stored (see above).
    static std::optional<QVariant> normalized(const QVariant& value);

protected:
    // normalized() or UserDefaultsError for the key.
    static QVariant normalizedOrThrow(const QString& key, const QVariant& value);
};

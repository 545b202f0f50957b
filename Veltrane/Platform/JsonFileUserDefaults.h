#pragma once

#include "Platform/AtomicFileWriter.h"
#include "Platform/UserDefaults.h"

#include <QJsonValue>
#include <QMutex>
#include <QVariantMap>

// The live user defaults: one JSON document (by default ~/Library/Preferences/
// Brenhold.Veltrane.json), mode 0600, read once when the store is opened and rewritten
// atomically (AtomicFileWriter) after every change.
//
// File format: a JSON object from each key to its encoded value. Values whose JSON form
// is unambiguous are written as they are; the others are wrapped in an object with
// exactly one member whose name is the type tag:
//
//   bool          true / false
//   qint64        a JSON number without fraction or exponent     42
//   QString       a JSON string                                   "text"
//   QVariantList  a JSON array of encoded values                  [1, {"real": 0.5}]
//   double        {"real": <number>}, or {"real": "nan" | "inf" | "-inf"}
//   QByteArray    {"data": "<Base64>"}
//   QVariantMap   {"dict": {"<key>": <encoded value>, ...}}
//
// A bare JSON object is never a value, so a dictionary can hold any key. When reading,
// a bare number with a fraction is taken as a double; an entry that fits none of these
// forms (or null) is skipped. A file that cannot be read or parsed reads as empty and is
// left untouched until the next write replaces it.
class JsonFileUserDefaults : public UserDefaults
{
public:
    explicit JsonFileUserDefaults(QString path, AtomicFileWriter writer = AtomicFileWriter(0600));

    std::optional<QVariant> value(const QString& key) const override;
    bool setValue(const QString& key, const QVariant& value) override;
    bool removeValue(const QString& key) override;
    QStringList keys() const override;

    const QString& path() const { return m_path; }

    // The document form of a set of values, and back (entries that fit no form skipped).
    static QByteArray encode(const QVariantMap& values);
    static std::optional<QVariantMap> decode(const QByteArray& document);

private:
    bool persistLocked();

    const QString m_path;
    const AtomicFileWriter m_writer;
    mutable QMutex m_mutex;
    QVariantMap m_values;
};

/*
 * Turns JSON values into compact text, and dates, bytes and UUIDs into the forms they are written
 * in. Both writers first walk everything they are given for a value JSON cannot carry and throw
 * with the path to it. Text is built only after that check has passed, through Qt's compact
 * output.
 */
#include "Support/Json/JsonWriter.h"

#include "Support/Json/Base64.h"

#include "Support/Json/EncodingError.h"

#include <QJsonDocument>
#include <QSet>

#include <cmath>

namespace Json {

namespace {

// Finds a value JSON cannot carry; fills `path` (innermost first) when it does.
bool findUnwritable(const QJsonValue& value, CodingPath& path, QString& reason)
{
    switch (value.type()) {
    case QJsonValue::Double:
        if (!std::isfinite(value.toDouble())) {
            reason = QStringLiteral("Unable to encode %1 directly in JSON.").arg(value.toDouble());
            return true;
        }
        return false;
    case QJsonValue::Undefined: reason = QStringLiteral("Unable to encode an undefined value in JSON."); return true;
    case QJsonValue::Array: {
        const QJsonArray items = value.toArray();
        for (qsizetype i = 0; i < items.size(); ++i) {
            if (findUnwritable(items.at(i), path, reason)) {
                // Appended while the recursion unwinds, so the innermost step comes first: a bad
                // number at index 2 of member "a" gives index 2, then "a".
                path.append(CodingKey::index(i));
                return true;
            }
        }
        return false;
    }
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            if (findUnwritable(it.value(), path, reason)) {
                path.append(CodingKey::member(it.key()));
                return true;
            }
        }
        return false;
    }
    case QJsonValue::Null:
    case QJsonValue::Bool:
    case QJsonValue::String: return false;
    }
    return false;
}

void requireWritable(const QJsonValue& value, const CodingPath& prefix = {})
{
    CodingPath innermostFirst;
    QString reason;
    if (!findUnwritable(value, innermostFirst, reason))
        return;
    CodingPath path = prefix;
    // Reversed to read from the outside in, after the prefix: index 2, "a" becomes "a", index 2.
    path.append(CodingPath(innermostFirst.crbegin(), innermostFirst.crend()));
    throw EncodingError(path, reason);
}

// Qt's compact text; a lone scalar goes through a one-element array, whose brackets are cut.
QByteArray compactText(const QJsonValue& value)
{
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // Cuts one byte at each end: the wrapped text ["a"] has 5 bytes, and the 3 kept are "a" with
    // its quotes.
    return wrapped.mid(1, wrapped.size() - 2);
}

} // namespace

QByteArray writeCompact(const QJsonValue& value)
{
    requireWritable(value);
    return compactText(value);
}

QByteArray writeOrdered(const QList<std::pair<QString, QJsonValue>>& members)
{
    QSet<QString> seen;
    seen.reserve(members.size());
    for (const auto& [key, value] : members) {
        if (seen.contains(key))
            throw EncodingError({CodingKey::member(key)},
                                QStringLiteral("The key \"%1\" is given more than once.").arg(key));
        seen.insert(key);
        // The value is checked apart from its key, so the key goes in as the prefix; without it
        // the reported path would not say which member failed.
        requireWritable(value, {CodingKey::member(key)});
    }
    QByteArray text;
    text += '{';
    for (const auto& [key, value] : members) {
        // More than the opening brace means a member is already there, so a comma is due.
        if (text.size() > 1)
            text += ',';
        text += compactText(QJsonValue(key));
        text += ':';
        text += compactText(value);
    }
    text += '}';
    return text;
}

QJsonValue dateValue(Date date)
{
    return QJsonValue(date.secondsSinceReferenceDate);
}

QJsonValue bytesValue(const QByteArray& bytes)
{
    QByteArray text;
    Base64::appendEncoded(text, bytes);
    // Base64 text is plain ASCII, so reading it as Latin-1 changes nothing.
    return QJsonValue(QString::fromLatin1(text));
}

QString uuidText(const QUuid& uuid)
{
    return uuid.toString(QUuid::WithoutBraces).toUpper();
}

} // namespace Json

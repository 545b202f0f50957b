#include "Platform/JsonFileUserDefaults.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QMutexLocker>
#include <QtDebug>

#include <cmath>
#include <limits>

namespace {

const QString realTag = QStringLiteral("real");
const QString dataTag = QStringLiteral("data");
const QString dictTag = QStringLiteral("dict");

QJsonValue encodeValue(const QVariant& value);

QJsonObject encodeMap(const QVariantMap& map)
{
    QJsonObject object;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        object.insert(it.key(), encodeValue(it.value()));
    return object;
}

QJsonValue encodeValue(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::LongLong:
        return QJsonValue(qint64(value.toLongLong()));
    case QMetaType::QString:
        return value.toString();
    case QMetaType::Double: {
        const double d = value.toDouble();
        QJsonValue real;
        if (std::isnan(d))
            real = QStringLiteral("nan");
        else if (std::isinf(d))
            real = d > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
        else
            real = d;
        return QJsonObject{{realTag, real}};
    }
    case QMetaType::QByteArray:
        return QJsonObject{{dataTag, QString::fromLatin1(value.toByteArray().toBase64())}};
    case QMetaType::QVariantList: {
        QJsonArray array;
        for (const QVariant& item : value.toList())
            array.append(encodeValue(item));
        return array;
    }
    case QMetaType::QVariantMap:
        return QJsonObject{{dictTag, encodeMap(value.toMap())}};
    default:
        // Values are normalised before they are stored, so nothing else arrives here.
        return QJsonValue(QJsonValue::Null);
    }
}

std::optional<QVariant> decodeValue(const QJsonValue& json);

QVariantMap decodeMap(const QJsonObject& object, const QString& where)
{
    QVariantMap map;
    for (auto it = object.begin(); it != object.end(); ++it) {
        std::optional<QVariant> v = decodeValue(it.value());
        if (v)
            map.insert(it.key(), *v);
        else
            qWarning().noquote() << "User defaults: skipping unreadable entry" << where + it.key();
    }
    return map;
}

std::optional<QVariant> decodeValue(const QJsonValue& json)
{
    switch (json.type()) {
    case QJsonValue::Bool:
        return QVariant(json.toBool());
    case QJsonValue::String:
        return QVariant(json.toString());
    case QJsonValue::Double: {
        const QVariant v = json.toVariant(); // qlonglong for integers, double otherwise
        if (v.typeId() == QMetaType::LongLong)
            return v;
        return QVariant(json.toDouble());
    }
    case QJsonValue::Array: {
        QVariantList list;
        for (const QJsonValue& item : json.toArray()) {
            std::optional<QVariant> v = decodeValue(item);
            if (!v)
                return std::nullopt;
            list << *v;
        }
        return QVariant(list);
    }
    case QJsonValue::Object: {
        const QJsonObject object = json.toObject();
        if (object.size() != 1)
            return std::nullopt;
        const QString tag = object.begin().key();
        const QJsonValue payload = object.begin().value();
        if (tag == realTag) {
            if (payload.isDouble())
                return QVariant(payload.toDouble());
            const QString text = payload.toString();
            if (text == QLatin1String("nan"))
                return QVariant(std::numeric_limits<double>::quiet_NaN());
            if (text == QLatin1String("inf"))
                return QVariant(std::numeric_limits<double>::infinity());
            if (text == QLatin1String("-inf"))
                return QVariant(-std::numeric_limits<double>::infinity());
            return std::nullopt;
        }
        if (tag == dataTag && payload.isString()) {
            const auto decoded = QByteArray::fromBase64Encoding(payload.toString().toLatin1(),
                                                                QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded)
                return std::nullopt;
            return QVariant(*decoded);
        }
        if (tag == dictTag && payload.isObject())
            return QVariant(decodeMap(payload.toObject(), QString()));
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

} // namespace

JsonFileUserDefaults::JsonFileUserDefaults(QString path, AtomicFileWriter writer)
    : m_path(std::move(path))
    , m_writer(std::move(writer))
{
    QFile file(m_path);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << "User defaults: cannot read" << m_path << "-" << file.errorString();
        return;
    }
    std::optional<QVariantMap> values = decode(file.readAll());
    if (!values) {
        qWarning().noquote() << "User defaults: ignoring unreadable file" << m_path;
        return;
    }
    m_values = std::move(*values);
}

QByteArray JsonFileUserDefaults::encode(const QVariantMap& values)
{
    return QJsonDocument(encodeMap(values)).toJson(QJsonDocument::Indented);
}

std::optional<QVariantMap> JsonFileUserDefaults::decode(const QByteArray& document)
{
    QJsonParseError error;
    const QJsonDocument json = QJsonDocument::fromJson(document, &error);
    if (error.error != QJsonParseError::NoError || !json.isObject())
        return std::nullopt;
    return decodeMap(json.object(), QString());
}

std::optional<QVariant> JsonFileUserDefaults::value(const QString& key) const
{
    QMutexLocker lock(&m_mutex);
    const auto it = m_values.constFind(key);
    if (it == m_values.cend())
        return std::nullopt;
    return it.value();
}

bool JsonFileUserDefaults::setValue(const QString& key, const QVariant& value)
{
    const QVariant v = normalizedOrThrow(key, value);
    QMutexLocker lock(&m_mutex);
    if (v.isValid()) {
        m_values.insert(key, v);
    } else if (m_values.remove(key) == 0) {
        return true;
    }
    return persistLocked();
}

bool JsonFileUserDefaults::removeValue(const QString& key)
{
    QMutexLocker lock(&m_mutex);
    if (m_values.remove(key) == 0)
        return true;
    return persistLocked();
}

QStringList JsonFileUserDefaults::keys() const
{
    QMutexLocker lock(&m_mutex);
    return m_values.keys();
}

bool JsonFileUserDefaults::persistLocked()
{
    QString error;
    if (m_writer.write(m_path, encode(m_values), &error))
        return true;
    qWarning().noquote() << "User defaults: cannot save -" << error;
    return false;
}

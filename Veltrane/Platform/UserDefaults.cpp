/*
 * Reduces incoming values to the kept types and reads them back by type. Normalisation recurses
 * through arrays and dictionaries, and a single item that cannot be kept refuses the whole
 * container. The typed readers fetch through the virtual value() and compare the type id exactly,
 * so they depend on a store having normalised what it holds: a plain int left in one would read as
 * absent even from integerValue().
 */
#include "Platform/UserDefaults.h"

#include "Platform/UserDefaultsError.h"

#include <QVariantHash>

#include <cmath>
#include <limits>

UserDefaults::~UserDefaults() = default;

// Has three outcomes: nullopt for a refused value, a filled optional holding an invalid QVariant
// for null input, and otherwise the value in its stored form. Callers must tell the first two
// apart.
std::optional<QVariant> UserDefaults::normalized(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::LongLong:
    case QMetaType::Double:
    case QMetaType::QString:
    case QMetaType::QByteArray: return value;
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::SChar:
    case QMetaType::Char: return QVariant(value.toLongLong());
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::UChar:
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const qulonglong n = value.toULongLong();
        // Checked before the cast, which would turn larger numbers negative: 9223372036854775807
        // is kept, 9223372036854775808 is refused.
        if (n > qulonglong(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return QVariant(qint64(n));
    }
    case QMetaType::Float: return QVariant(value.toDouble());
    case QMetaType::QStringList: {
        QVariantList list;
        for (const QString& text : value.toStringList())
            list << QVariant(text);
        return QVariant(list);
    }
    case QMetaType::QVariantList: {
        QVariantList list;
        for (const QVariant& item : value.toList()) {
            std::optional<QVariant> n = normalized(item);
            // Null is accepted only at the top level, where it stands for removal; inside a
            // container it refuses the whole value.
            if (!n || !n->isValid())
                return std::nullopt;
            list << *n;
        }
        return QVariant(list);
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        QVariantMap map;
        // A hash is first copied into a map, so one loop below serves both kinds.
        const QVariantMap source = value.typeId() == QMetaType::QVariantMap ? value.toMap() : [&] {
            QVariantMap m;
            const QVariantHash hash = value.toHash();
            for (auto it = hash.cbegin(); it != hash.cend(); ++it)
                m.insert(it.key(), it.value());
            return m;
        }();
        for (auto it = source.cbegin(); it != source.cend(); ++it) {
            std::optional<QVariant> n = normalized(it.value());
            if (!n || !n->isValid())
                return std::nullopt;
            map.insert(it.key(), *n);
        }
        return QVariant(map);
    }
    case QMetaType::UnknownType: return QVariant();
    default: return std::nullopt;
    }
}

// Null input does not throw: it comes back as an invalid QVariant, which the caller has to handle
// as a removal rather than store.
QVariant UserDefaults::normalizedOrThrow(const QString& key, const QVariant& value)
{
    std::optional<QVariant> n = normalized(value);
    if (!n)
        throw UserDefaultsError(UserDefaultsError::Kind::unsupportedValue, key,
                                QStringLiteral("cannot store a value of type %1")
                                    .arg(QString::fromLatin1(value.typeName() ? value.typeName() : "unknown")));
    return *n;
}

// Numbers are not read as truth values: a stored 1 is absent here.
std::optional<bool> UserDefaults::boolValue(const QString& key) const
{
    const auto v = value(key);
    if (v && v->typeId() == QMetaType::Bool)
        return v->toBool();
    return std::nullopt;
}

// A stored 3.0 reads as 3, while 3.5, NaN and 1e19 read as absent.
std::optional<qint64> UserDefaults::integerValue(const QString& key) const
{
    const auto v = value(key);
    if (!v)
        return std::nullopt;
    if (v->typeId() == QMetaType::LongLong)
        return v->toLongLong();
    // The range is tested before the cast because converting an out-of-range double to an integer
    // is undefined behaviour.
    if (v->typeId() == QMetaType::Double) {
        const double d = v->toDouble();
        // 2^63 is exactly representable; anything at or above it is out of range.
        if (std::isfinite(d) && d == std::trunc(d) && d >= -9223372036854775808.0 && d < 9223372036854775808.0)
            return qint64(d);
    }
    return std::nullopt;
}

// Integers beyond 2^53 may be rounded: 9007199254740993 comes back as 9007199254740992.
std::optional<double> UserDefaults::doubleValue(const QString& key) const
{
    const auto v = value(key);
    if (v && (v->typeId() == QMetaType::Double || v->typeId() == QMetaType::LongLong))
        return v->toDouble();
    return std::nullopt;
}

// The type test comes first because QVariant would otherwise turn a number into text.
std::optional<QString> UserDefaults::stringValue(const QString& key) const
{
    const auto v = value(key);
    if (v && v->typeId() == QMetaType::QString)
        return v->toString();
    return std::nullopt;
}

std::optional<QByteArray> UserDefaults::dataValue(const QString& key) const
{
    const auto v = value(key);
    if (v && v->typeId() == QMetaType::QByteArray)
        return v->toByteArray();
    return std::nullopt;
}

// A QStringList that was normalised on the way in is found here, as a list of text values.
std::optional<QVariantList> UserDefaults::arrayValue(const QString& key) const
{
    const auto v = value(key);
    if (v && v->typeId() == QMetaType::QVariantList)
        return v->toList();
    return std::nullopt;
}

std::optional<QVariantMap> UserDefaults::dictionaryValue(const QString& key) const
{
    const auto v = value(key);
    if (v && v->typeId() == QMetaType::QVariantMap)
        return v->toMap();
    return std::nullopt;
}

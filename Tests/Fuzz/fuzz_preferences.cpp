// The preferences file: any bytes decode to values or to nothing, never fail otherwise;
// the values encode, and the encoded file decodes to the same values, each of the same
// type (a double stays a double, -0.0 keeps its sign).

#include "FuzzInput.h"

#include "Platform/JsonFileUserDefaults.h"

#include <QVariant>

#include <bit>
#include <cmath>

namespace {

bool sameTyped(const QVariant& a, const QVariant& b)
{
    if (a.typeId() != b.typeId())
        return false;
    switch (a.typeId()) {
    case QMetaType::Double: {
        const double x = a.toDouble(), y = b.toDouble();
        return std::bit_cast<quint64>(x) == std::bit_cast<quint64>(y) || (std::isnan(x) && std::isnan(y));
    }
    case QMetaType::QVariantList: {
        const QVariantList x = a.toList(), y = b.toList();
        if (x.size() != y.size())
            return false;
        for (qsizetype i = 0; i < x.size(); ++i) {
            if (!sameTyped(x[i], y[i]))
                return false;
        }
        return true;
    }
    case QMetaType::QVariantMap: {
        const QVariantMap x = a.toMap(), y = b.toMap();
        if (x.keys() != y.keys())
            return false;
        for (auto it = x.cbegin(); it != x.cend(); ++it) {
            if (!sameTyped(it.value(), y.value(it.key())))
                return false;
        }
        return true;
    }
    default: return a == b;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::optional<QVariantMap> values = JsonFileUserDefaults::decode(FuzzInput::bytes(data, size));
    if (!values)
        return 0;
    const QByteArray encoded = JsonFileUserDefaults::encode(*values);
    const std::optional<QVariantMap> again = JsonFileUserDefaults::decode(encoded);
    FuzzInput::require(again.has_value(), "the encoded file does not decode", encoded);
    FuzzInput::require(sameTyped(QVariant(*values), QVariant(*again)), "values change type or value", encoded);
    return 0;
}

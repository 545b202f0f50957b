// The preferences file: any bytes decode to values or to nothing, never fail otherwise;
// the values encode, and the encoded file decodes to the same values, each of the same
// type (a double stays a double, -0.0 keeps its sign).

#include "FuzzInput.h"
#include "SameTypedValues.h"

#include "Platform/JsonFileUserDefaults.h"

#include <QVariant>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::optional<QVariantMap> values = JsonFileUserDefaults::decode(FuzzInput::bytes(data, size));
    if (!values)
        return 0;
    const QByteArray encoded = JsonFileUserDefaults::encode(*values);
    const std::optional<QVariantMap> again = JsonFileUserDefaults::decode(encoded);
    FuzzInput::require(again.has_value(), "the encoded file does not decode", encoded);
    FuzzInput::require(FuzzInput::sameTyped(QVariant(*values), QVariant(*again)), "values change type or value",
                       encoded);
    return 0;
}

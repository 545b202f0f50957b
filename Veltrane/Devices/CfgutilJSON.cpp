/*
 * Turns the JSON answer of cfgutil into device records. deviceRecords() rejects unreadable text
 * and error replies first, then picks a reader by the shape of "Output": listForm() when its
 * "devices" member is an array of objects, else keyedForm(), where each device is a member under
 * its own key and failures sit in a separate "Errors" table. Both flatten the members with
 * stringProperties() and drop records whose ECID is blank, so callers get records they can
 * address.
 */
#include "Devices/CfgutilJSON.h"

#include "Support/Json/CodingKey.h"
#include "Support/Json/DecodingError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QLocale>
#include <QVariant>

#include <algorithm>
#include <cmath>

namespace CfgutilJSON {

namespace {

QString numberText(const QJsonValue& value)
{
    // Qt keeps an integer literal that fits 64 bits as an integer, so a large ECID written
    // as a number keeps all its digits.
    const QVariant variant = value.toVariant();
    if (variant.typeId() == QMetaType::LongLong)
        return QString::number(variant.toLongLong());
    // Whole doubles in range print as integers, so 5000000000.0 gives "5000000000" and not an
    // exponent form; 1.5 stays "1.5".
    const double number = value.toDouble();
    constexpr double twoTo63 = 9223372036854775808.0;
    if (number == std::trunc(number) && number >= -twoTo63 && number < twoTo63)
        return QString::number(qint64(number));
    return QString::number(number, 'g', QLocale::FloatingPointShortest);
}

// Plain order, no locale: by the Unicode scalars of the NFC forms.
bool plainLess(const QString& a, const QString& b)
{
    // NFC makes composed and decomposed spellings of a name compare equal, and UCS-4 orders
    // characters beyond the basic plane by code point, which UTF-16 units would not.
    const QList<uint> left = a.normalized(QString::NormalizationForm_C).toUcs4();
    const QList<uint> right = b.normalized(QString::NormalizationForm_C).toUcs4();
    return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end());
}

// Blank names and ECIDs (empty or white space only) name no device.
bool isUsableECID(const QString& ecid)
{
    return !ecid.trimmed().isEmpty();
}

QList<CfgutilDeviceRecord> listForm(const QJsonArray& devices)
{
    QList<CfgutilDeviceRecord> records;
    for (const QJsonValue& element : devices) {
        CfgutilDeviceRecord record;
        record.properties = stringProperties(element.toObject());
        record.ecid = record.properties.value(QStringLiteral("ECID"));
        if (isUsableECID(record.ecid))
            records.append(std::move(record));
    }
    return records;
}

// Gathers the names known from "Output" and "Errors", then orders them: first those in the
// top-level "Devices" list, in its order, then the rest sorted, so the result does not depend on
// the order of the object members.
QList<CfgutilDeviceRecord> keyedForm(const QJsonObject& top, const QJsonObject& output)
{
    const QString errorsKey = QStringLiteral("Errors");
    const QJsonObject errorTable = output.value(errorsKey).toObject();

    QStringList keys;
    for (auto it = output.constBegin(); it != output.constEnd(); ++it) {
        // Only object members can be devices; scalars and arrays beside them are skipped.
        if (it.key() != errorsKey && it.value().isObject() && isUsableECID(it.key()))
            keys.append(it.key());
    }
    // A device that failed every property (a locked one) may appear under Errors alone.
    for (auto it = errorTable.constBegin(); it != errorTable.constEnd(); ++it) {
        if (it.value().isObject() && isUsableECID(it.key()) && !keys.contains(it.key()))
            keys.append(it.key());
    }

    QStringList listed;
    // An entry is either the ECID itself or an object with a string "ECID"; other entries are
    // ignored, since toObject() gives an empty object for them.
    for (const QJsonValue& element : top.value(QStringLiteral("Devices")).toArray()) {
        if (element.isString())
            listed.append(element.toString());
        else if (const QJsonValue ecid = element.toObject().value(QStringLiteral("ECID")); ecid.isString())
            listed.append(ecid.toString());
    }

    QStringList order;
    // A listed device gets its record even when the tool told nothing else about it.
    for (const QString& name : std::as_const(listed)) {
        if (isUsableECID(name))
            order.append(name); // a name listed twice gives two records
    }
    QStringList unlisted;
    for (const QString& key : std::as_const(keys)) {
        if (!listed.contains(key))
            unlisted.append(key);
    }
    std::sort(unlisted.begin(), unlisted.end(), plainLess);
    order += unlisted;

    QList<CfgutilDeviceRecord> records;
    for (const QString& name : std::as_const(order)) {
        CfgutilDeviceRecord record;
        // A name found only in "Devices" or "Errors" gives an empty object here, so its only
        // property is the ECID inserted below.
        record.properties = stringProperties(output.value(name).toObject());
        if (!record.properties.contains(QStringLiteral("ECID")))
            record.properties.insert(QStringLiteral("ECID"), name);
        const QJsonObject entry = errorTable.value(name).toObject();
        for (auto it = entry.constBegin(); it != entry.constEnd(); ++it) {
            // An entry that is no object still records its property as failed, with an empty
            // message and no code.
            const QJsonObject error = it.value().toObject();
            const QJsonValue message = error.value(QStringLiteral("Message"));
            record.errors.insert(it.key(), message.isString() ? message.toString() : QString());
            const QJsonValue code = error.value(QStringLiteral("Code"));
            // Only codes held as integers pass: -5 is stored, -5.5 is not.
            if (code.isDouble() && code.toVariant().typeId() == QMetaType::LongLong)
                record.errorCodes.insert(it.key(), code.toVariant().toLongLong());
        }
        record.ecid = record.properties.value(QStringLiteral("ECID"));
        // A device is addressed by its ECID: a record whose own "ECID" is blank names none.
        if (isUsableECID(record.ecid))
            records.append(std::move(record));
    }
    return records;
}

} // namespace

// Blank text means no devices, not an error. Text that is not JSON throws the decoding error with
// the parser's message; valid JSON of another shape, such as a top-level array, throws the
// unreadable failure.
QList<CfgutilDeviceRecord> deviceRecords(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {};
    // A lone surrogate has no UTF-8 form; encoding it would silently change the text.
    if (!QStringView(trimmed).isValidUtf16())
        throw Failure::unreadable();

    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(trimmed.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError)
        throw Json::DecodingError::dataCorrupted(Json::CodingPath(), parseError.errorString());
    if (!document.isObject())
        throw Failure::unreadable();
    const QJsonObject top = document.object();

    const QJsonValue type = top.value(QStringLiteral("Type"));
    // Checked before "Output", so an error reply throws whatever else it carries.
    if (type.isString() && type.toString() == u"Error") {
        const QJsonValue message = top.value(QStringLiteral("Message"));
        throw Failure::reported(message.isString() ? message.toString() : QStringLiteral("cfgutil"));
    }

    const QJsonValue output = top.value(QStringLiteral("Output"));
    if (!output.isObject())
        throw Failure::unreadable();
    const QJsonObject outputObject = output.toObject();

    const QJsonValue devices = outputObject.value(QStringLiteral("devices"));
    if (devices.isArray()) {
        const QJsonArray array = devices.toArray();
        // An empty array passes as well and gives no records; a mixed one goes to the keyed
        // reader, which skips "devices" because it is no object.
        if (std::all_of(array.begin(), array.end(), [](const QJsonValue& v) { return v.isObject(); }))
            return listForm(array);
    }
    return keyedForm(top, outputObject);
}

// Nulls, arrays and nested objects are left out. Booleans become words that
// CfgutilDeviceRecord::boolean() reads back.
QHash<QString, QString> stringProperties(const QJsonObject& object)
{
    QHash<QString, QString> properties;
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        const QJsonValue value = it.value();
        if (value.isString())
            properties.insert(it.key(), value.toString());
        else if (value.isBool())
            properties.insert(it.key(), value.toBool() ? QStringLiteral("true") : QStringLiteral("false"));
        else if (value.isDouble())
            properties.insert(it.key(), numberText(value));
    }
    return properties;
}

} // namespace CfgutilJSON

#pragma once

#include "Devices/CfgutilDeviceRecord.h"
#include "Devices/CfgutilJSONFailure.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

// The reader of cfgutil's `--format JSON` answers. Pure functions, callable from any thread.
namespace CfgutilJSON {

// The devices of one answer (the whole standard output). White space only gives no
// devices. Throws Failure::reported for an error document, Failure::unreadable for text
// that is not UTF-16 clean or not a result of the expected shape, and Json::DecodingError
// (dataCorrupted) for malformed JSON. Nothing partial is returned.
//
// Two shapes are read. The list form, {"Output": {"devices": [{…}, …]}}, gives one record
// per element in order (elements without an ECID are skipped). The keyed form,
// {"Devices": [names…], "Output": {"<ECID>": {…}, "Errors": {"<ECID>": {"<property>":
// {"Message": …, "Code": …}}}}}, gives the listed names first in listed order, then the
// unlisted keys sorted; an ECID found only under "Errors" gives a record too.
QList<CfgutilDeviceRecord> deviceRecords(const QString& text);

// The scalar members as text: strings unchanged, booleans "true"/"false", integers in
// decimal, other numbers in their shortest form; null, arrays and objects are dropped.
QHash<QString, QString> stringProperties(const QJsonObject& object);

} // namespace CfgutilJSON

#pragma once

#include "Model/LocalFirmwareRecord.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>
#include <utility>

// The device families of the library's family filter. Pure; any thread.
//
// Not ProductTypeFamily (the catalogue's eight families): the library names its families
// for people ("Apple TV", "HomePod", "Mac"), folds every Mac together, and keeps an unknown
// prefix as its own family.

// The family of the record's device identifier: its leading letters (up to the first
// character that is not a letter), lower-cased, looked up in the fixed table (iphone,
// ipad, ipod, appletv, watch, audioaccessory, and the Mac prefixes mac, macbookair,
// macbookpro, macmini, macpro, imac); unknown letters answer themselves as written
// ("iBridge"). None without an identifier or without leading letters.
std::optional<QString> libraryFamily(const LocalFirmwareRecord& record);

// The records per family, largest count first, equal counts by family name under the
// localised standard order; records without a family are not counted.
QList<std::pair<QString, qsizetype>> libraryFamilyCounts(const QList<LocalFirmwareRecord>& records);

// The symbol of the identifier's family, by the first prefix of the lower-cased identifier
// in the order iphone, ipad, ipod, appletv, watch, mac, audioaccessory; "shippingbox" for
// anything else, an iMac included (it does not begin with "mac").
QString libraryFamilySymbol(QStringView identifier);

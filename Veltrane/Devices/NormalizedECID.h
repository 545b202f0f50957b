#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// A device is known everywhere by its ECID in one canonical spelling: "0x" followed by
// upper-case hexadecimal without leading zeros ("0xABCDE"). Compare ECIDs only in this
// form; hand cfgutil the spelling it gave us.

// The canonical ECID of `text`, or nothing. White space and line ends around it are
// ignored, then a "0x" prefix in either letter case; what remains must be 1 to 16
// characters of hexadecimal (either letter case, an optional leading "+") with a value
// other than zero. "00000000000abcde", " 0X00ABCDE\n" and "+abcde" all give "0xABCDE".
std::optional<QString> normalizedECID(QStringView text);

// The ECID inside a UDID of 8 characters, a hyphen and the 16 hexadecimal digits of the
// ECID ("00008020-00000000000ABCDE" gives "0xABCDE"); nothing for any other shape.
std::optional<QString> ecidFromUDID(QStringView udid);

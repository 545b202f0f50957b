#pragma once

#include <QString>
#include <QStringView>

// The text rule a firmware file name must pass before it names a file in a library folder
// or in a plan's ledger. Pure text validation, no file system; any thread. The download
// engine turns a refusal into IPSWError::unsafeFilename (FirmwareFilePolicy).
namespace SafeFirmwareFileName {

// True when the name is not empty, has no white space or line break at either end, does
// not begin with ".", holds none of "/", "\", ":" and no control or format character, is
// at most 255 bytes long in UTF-8, and its extension, in any case, is "ipsw".
bool isSafe(QStringView name);

// Any Unicode scalar of the control (Cc) or format (Cf) categories: format characters
// such as a right-to-left override make a name display as something it is not.
bool containsControlCharacters(QStringView text);

} // namespace SafeFirmwareFileName

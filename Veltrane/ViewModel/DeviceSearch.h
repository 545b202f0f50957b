#pragma once

#include "Model/IPSWFirmware.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace DeviceSearch {

// Whether a catalogue device matches the search field. The text is trimmed of white space
// and line breaks; an empty result matches everything. Otherwise the whole trimmed text
// (inner blanks included) must occur, case-insensitively, in the name, the identifier, or
// the reference build's version or build id. Case folding is Unicode's full folding, so
// diacritics stay significant ("é" does not find "e").
bool deviceMatchesSearch(const QString& text, const QString& name, const QString& identifier,
                         const std::optional<IPSWFirmware>& latest);
// The same with the text already trimmed (the refilter trims it once per pass); `latest`
// may be null.
bool deviceMatchesTrimmedSearch(QStringView needle, const QString& name, const QString& identifier,
                                const IPSWFirmware* latest);

} // namespace DeviceSearch

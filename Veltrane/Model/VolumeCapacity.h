#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

namespace VolumeCapacity {

// Bytes available to the user on the volume holding `path`: the path itself when it ends
// with "/" (a folder), otherwise its parent folder. None when the location does not exist
// or the query fails. Creates and checks nothing else; any thread.
std::optional<qint64> volumeAvailableCapacity(const QString& path);

} // namespace VolumeCapacity

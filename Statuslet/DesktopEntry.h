#pragma once

#include <QString>

#include <optional>

namespace Statuslet {

// The freedesktop entry of the widget program, named and described in English and Italian
// from its string tables, and the two places it goes: the user's applications folder
// (written at installation) and the autostart folder ("Start at login").
namespace DesktopEntry {

inline constexpr const char* fileName = "Brenhold.Veltrane.Statuslet.desktop";

// The entry that starts `program` (an absolute path); none when the path is not absolute
// or holds a character an entry cannot carry (a control character).
std::optional<QString> text(const QString& program, bool autostart);

// Exec's quoting of one argument: double quotes around it with \ " ` $ escaped, then the
// value's own escaping of \ and %.
QString execArgument(const QString& argument);

// $XDG_DATA_HOME/applications/<fileName> and $XDG_CONFIG_HOME/autostart/<fileName>
// (with the home-relative defaults when the variables are not absolute paths).
QString applicationsPath();
QString autostartPath();

// Writes the entry for `program` to `file` atomically; false on failure.
bool write(const QString& file, const QString& program, bool autostart);

} // namespace DesktopEntry

// "Start at login": an autostart entry, present or not.
namespace Autostart {

bool isEnabled();
// Writes (with the absolute path of `program`) or removes the entry; false when that failed.
bool setEnabled(bool enabled, const QString& program);

} // namespace Autostart

} // namespace Statuslet

#pragma once

#include <QHash>
#include <QString>

#include <optional>

// The text values of the top-level dictionary of an XML property list ("Info.plist").
// Values of other types, and everything nested, are left out. Nothing when the file
// cannot be read, is not well-formed XML (a binary property list among them) or has no
// dictionary at its top level, so a caller can tell "no such key" from "unreadable".
std::optional<QHash<QString, QString>> readPropertyListStrings(const QString& path);

#pragma once

#include <QString>

// `path` with every symbolic link in it resolved and "." and ".." removed, as an absolute
// path (a relative one is taken from the current folder). Unlike
// QFileInfo::canonicalFilePath(), which gives nothing for a path that does not exist,
// this resolves as far as the file system goes and keeps the rest of the path as it
// stands: a missing file still gets a comparable path. ".." is applied after the link
// before it is resolved, as the system does. A loop of links (more than 40 hops) stops
// resolving and keeps the rest unresolved.
QString resolvingSymlinks(const QString& path);

#pragma once

#include <QString>

// The lexical normal form of an absolute path, without touching the disk: empty pieces and
// "." are dropped, ".." drops the piece before it, and a ".." with nothing left to drop
// gives "/" at once (whatever follows). The result starts with "/" and has no trailing
// "/" (except "/" itself).
QString normalizedFilePath(const QString& path);

// Whether `path` can name a file here: absolute and free of NUL characters.
bool isFilePath(const QString& path);

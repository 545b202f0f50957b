#pragma once

#include <QString>

// Shows a file to the user in the desktop's file manager, selected. The live form asks the
// file manager over D-Bus and falls back to opening the file's folder; tests record.
class FileRevealing
{
public:
    virtual ~FileRevealing() = default;

    // `path` is absolute. Failures are quiet: the user can still find the file.
    virtual void reveal(const QString& path) = 0;

protected:
    FileRevealing() = default;
};

#pragma once

#include <QString>
#include <QUrl>

// Where a verified update image goes: the user's Downloads folder, under the name the
// download address gives when that name is safe, never replacing a file that is there.
class UpdateImagePlacement
{
public:
    // The last path component of the accepted download address (percent escapes decoded)
    // when it is not empty, uses only "A-Za-z0-9.-_", holds no "..", does not begin with
    // ".", ends with ".dmg" or ".tar.xz" (the update image on Linux) in any case and is
    // below 256 bytes in UTF-8; otherwise "Veltrane.dmg".
    static QString fileName(const QUrl& downloadURL);

    // The user's Downloads folder (the desktop's download location, else ~/Downloads).
    // Nothing is created.
    static QString defaultDownloadsFolder();

    // Moves the file at `source` into `folder` (created when missing) as `name`, or as
    // "<base> 2.<ext>", "<base> 3.<ext>", ... when that name is taken; returns the path it
    // now has. The move never replaces a file, also not one that appears meanwhile, and
    // needs `source` on the same file system as `folder`. Throws std::system_error.
    static QString place(const QString& source, const QString& folder, const QString& name);

    static constexpr const char* fallbackName = "Veltrane.dmg";
    static constexpr const char* imageArchiveExtension = ".tar.xz";
};

#pragma once

#include "Update/ImageTools/ImageToolResult.h"

#include <QString>
#include <QStringList>

// veltrane-hdiutil: what the update installer asks of hdiutil, on Linux.
//
// An update image here is a tar archive, compressed with xz or not (what
// scripts/make-update-image.sh makes). "Attaching" it read-only extracts it into the mount
// point, which must be an empty folder of the caller's: the folder is made private (0700)
// before anything is written, the entries keep their modes (set-id bits dropped) and times,
// and when the extraction is complete the folder is closed to writing (0500). This needs
// no privilege, no FUSE device and no loop device, so it works the same for a user and for
// root, and a crash leaves a folder behind rather than a mount. The image's digest has been
// checked before it is attached and the bundle's signature is checked on the copy after
// it, so nothing here depends on the kernel keeping the files read-only.
//
// The extraction refuses absolute names, names with "..", writes through a symbolic link,
// and entries other than folders, regular files and links; a refused or damaged image
// leaves the mount point empty. Detaching removes the extracted tree and the mount point,
// and only from a folder that an attach marked as its own.
//
//   attach <image> -mountpoint <folder> [-nobrowse] [-readonly] [-noverify] [-quiet]
//   detach <folder> [-force] [-quiet]
//
// Status 0 on success; 1 with "veltrane-hdiutil: ..." on standard error otherwise. Nothing
// goes to standard output.
namespace UpdateImageAttacher {

// The hidden file an attach leaves at the mount point's top level (locating the
// application skips hidden entries); an image may not carry an entry of that name.
inline constexpr const char* attachedMarker = ".veltrane-attached";

ImageToolResult run(const QStringList& arguments);

ImageToolResult attach(const QString& image, const QString& mountPoint);
ImageToolResult detach(const QString& mountPoint);

} // namespace UpdateImageAttacher

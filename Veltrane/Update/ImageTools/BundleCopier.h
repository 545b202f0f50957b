#pragma once

#include "Update/ImageTools/ImageToolResult.h"

#include <QString>
#include <QStringList>

// veltrane-ditto: what the update installer asks of ditto, on Linux: a copy of a bundle
// folder to a new place that keeps the files' modes, symbolic links (as links, never
// followed), hard links and modification times. Extended attributes, access-control lists
// and file flags are never copied, which is what the installer's options ask for; owners
// are not copied either, so the copy belongs to whoever runs it.
//
//   [--norsrc] [--noextattr] [--noacl] <source> <destination>
//
// The destination and its missing parent folders are made; a source folder's contents are
// merged into a destination folder that exists. Status 0 on success; 1 with
// "veltrane-ditto: ..." on standard error otherwise (the installer shows that text).
namespace BundleCopier {

ImageToolResult run(const QStringList& arguments);

ImageToolResult copy(const QString& source, const QString& destination);

} // namespace BundleCopier

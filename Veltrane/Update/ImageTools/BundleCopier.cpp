/*
 * Copies a tree by feeding libarchive's disk reader into its disk writer, one entry at a time.
 * Each entry's path is moved from the source to the destination, its hard link is resolved, and
 * then its header, its data and its finishing step are written in that order. run() parses the
 * command line and leaves the work to copy(). The first failure ends the copy with status 1, and
 * what was written up to then stays in place.
 */
#include "Update/ImageTools/BundleCopier.h"

#include <QFile>

#include <archive.h>
#include <archive_entry.h>

#include <memory>

namespace BundleCopier {

namespace {

ImageToolResult failed(const QByteArray& reason)
{
    return ImageToolResult{1, {}, "veltrane-ditto: " + reason + '\n'};
}

QByteArray archiveReason(archive* handle, const QByteArray& fallback)
{
    // libarchive gives no text when it has recorded no error, so each caller brings wording of its
    // own.
    const char* text = archive_error_string(handle);
    return text ? QByteArray(text) : fallback;
}

using ReadArchive = std::unique_ptr<archive, decltype(&archive_read_free)>;
using WriteArchive = std::unique_ptr<archive, decltype(&archive_write_free)>;
using Resolver = std::unique_ptr<archive_entry_linkresolver, decltype(&archive_entry_linkresolver_free)>;
using Entry = std::unique_ptr<archive_entry, decltype(&archive_entry_free)>;

} // namespace

ImageToolResult run(const QStringList& arguments)
{
    const QByteArray usage = "Usage: veltrane-ditto [--norsrc] [--noextattr] [--noacl] <source> <destination>\n";
    QStringList paths;
    for (const QString& argument : arguments) {
        if (argument == QLatin1String("--norsrc") || argument == QLatin1String("--noextattr")
            || argument == QLatin1String("--noacl"))
            continue;
        // A leading dash marks an option, so a path that begins with one has to be written as
        // "./-name".
        if (argument.isEmpty() || argument.startsWith(QLatin1Char('-')))
            return ImageToolResult{1, {}, usage};
        paths.append(argument);
    }
    if (paths.size() != 2)
        return ImageToolResult{1, {}, usage};
    return copy(paths.at(0), paths.at(1));
}

ImageToolResult copy(const QString& source, const QString& destination)
{
    const ReadArchive disk(archive_read_disk_new(), &archive_read_free);
    const WriteArchive writer(archive_write_disk_new(), &archive_write_free);
    const Resolver links(archive_entry_linkresolver_new(), &archive_entry_linkresolver_free);
    const Entry entry(archive_entry_new(), &archive_entry_free);
    if (!disk || !writer || !links || !entry)
        return failed("out of memory");
    // Physical mode describes a symbolic link itself instead of its target, so the copy receives a
    // link, not the contents behind it.
    archive_read_disk_set_symlink_physical(disk.get());
    archive_read_disk_set_behavior(disk.get(),
                                   ARCHIVE_READDISK_NO_XATTR | ARCHIVE_READDISK_NO_ACL | ARCHIVE_READDISK_NO_FFLAGS);
    // PERM applies the recorded modes without the umask. NODOTDOT makes the writer refuse paths
    // with a ".." component, so the destination has to be given without one.
    archive_write_disk_set_options(writer.get(),
                                   ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_SYMLINKS
                                       | ARCHIVE_EXTRACT_SECURE_NODOTDOT);
    // Hard links: the first name of a file carries its data, later names link to it.
    archive_entry_linkresolver_set_strategy(links.get(), ARCHIVE_FORMAT_TAR_PAX_RESTRICTED);

    const QByteArray from = QFile::encodeName(source);
    const QByteArray to = QFile::encodeName(destination);
    if (archive_read_disk_open(disk.get(), from.constData()) != ARCHIVE_OK)
        return failed(archiveReason(disk.get(), from + ": cannot be read"));

    for (;;) {
        // One entry object serves the whole loop; clearing it keeps fields of the previous file,
        // such as a link target, from leaking into the next.
        archive_entry_clear(entry.get());
        const int next = archive_read_next_header2(disk.get(), entry.get());
        if (next == ARCHIVE_EOF)
            break;
        if (next != ARCHIVE_OK)
            return failed(from + ": " + archiveReason(disk.get(), "cannot be read"));
        const QByteArray path(archive_entry_pathname(entry.get()));
        // The reader builds its paths on the source path as it was given. The cut by length below
        // relies on that prefix.
        if (!path.startsWith(from))
            return failed(path + ": outside the source");
        // The disk reader does not enter a folder unless told to; without this call the copy would
        // end after the top folder.
        if (archive_entry_filetype(entry.get()) == AE_IFDIR)
            archive_read_disk_descend(disk.get());
        // From /a/App to /b/App, the entry /a/App/Contents/x becomes /b/App/Contents/x, and the
        // top folder's entry becomes /b/App itself.
        const QByteArray target = to + path.mid(from.size());
        archive_entry_set_pathname(entry.get(), target.constData());

        archive_entry* written = entry.get();
        archive_entry* spare = nullptr;
        // This must follow the change of path: the resolver remembers the first name it sees for a
        // file and makes it the link target of later names. Done earlier, the copy's hard links
        // would point back into the source. The tar strategy holds no entry back, so nothing
        // arrives in the spare one.
        archive_entry_linkify(links.get(), &written, &spare);
        if (archive_write_header(writer.get(), written) != ARCHIVE_OK)
            return failed(target + ": " + archiveReason(writer.get(), "cannot be written"));
        // A later name of a hard-linked file has no data of its own.
        if (archive_entry_hardlink(written) == nullptr && archive_entry_size(written) > 0) {
            const void* block = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            int read = ARCHIVE_OK;
            while ((read = archive_read_data_block(disk.get(), &block, &size, &offset)) == ARCHIVE_OK) {
                // Each block is written at its own offset, so gaps in a sparse file do not shift
                // the data after them.
                if (archive_write_data_block(writer.get(), block, size, offset) != ARCHIVE_OK)
                    return failed(target + ": " + archiveReason(writer.get(), "cannot be written"));
            }
            // The loop ends on any status but OK. Only EOF means that the file was read to its
            // end; anything else would leave a shortened copy.
            if (read != ARCHIVE_EOF)
                return failed(path + ": " + archiveReason(disk.get(), "cannot be read"));
        }
        if (archive_write_finish_entry(writer.get()) != ARCHIVE_OK)
            return failed(target + ": " + archiveReason(writer.get(), "cannot be written"));
    }
    // Folder times and modes are set last, when their contents are in place.
    if (archive_write_close(writer.get()) != ARCHIVE_OK)
        return failed(to + ": " + archiveReason(writer.get(), "cannot be written"));
    return ImageToolResult{};
}

} // namespace BundleCopier

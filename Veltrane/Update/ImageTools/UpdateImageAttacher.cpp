/*
 * Imitates attaching a disk image without mounting: attach unpacks a tar image, plain or
 * xz-compressed, into an empty folder, and detach deletes that folder again. The two are tied
 * together by a marker file, which attach writes after a complete extraction and without which
 * detach deletes nothing. Extraction works through the current folder, which attach changes for
 * the whole process and then restores, so no other thread may depend on relative paths meanwhile.
 * Failures come back as status 1 with a line for standard error.
 */
#include "Update/ImageTools/UpdateImageAttacher.h"

#include "Update/ImageTools/TreeRemoval.h"

#include <QFile>
#include <QFileInfo>

#include <archive.h>
#include <archive_entry.h>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace UpdateImageAttacher {

namespace {

ImageToolResult failed(const QByteArray& verb, const QByteArray& reason)
{
    return ImageToolResult{1, {}, "veltrane-hdiutil: " + verb + " failed - " + reason + '\n'};
}

QByteArray systemReason(int error)
{
    return QByteArray(std::strerror(error));
}

ImageToolResult usage()
{
    return ImageToolResult{1,
                           {},
                           "Usage: veltrane-hdiutil attach <image> -mountpoint <folder> [-nobrowse] [-readonly] "
                           "[-noverify] [-quiet]\n"
                           "       veltrane-hdiutil detach <folder> [-force] [-quiet]\n"};
}

// A descriptor that closes itself.
struct Descriptor
{
    int fd = -1;
    explicit Descriptor(int value) : fd(value) {}
    // A copy would close the same descriptor number twice, the second time perhaps hitting a file
    // opened since.
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// Opens the mount point as a folder of this user, refusing a symbolic link.
int openOwnFolder(const QString& path, int& error)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    struct stat status{};
    // The owner is read from the open descriptor, not from the path, so the test and the later
    // work concern the same folder. A folder of another user is reported as EPERM.
    if (::fstat(fd, &status) != 0 || status.st_uid != ::geteuid()) {
        error = EPERM;
        ::close(fd);
        return -1;
    }
    // The caller owns the descriptor; attach and detach hand it to a Descriptor at once.
    return fd;
}

bool isEmptyFolder(int folderFd)
{
    // closedir() also closes the descriptor given to fdopendir(), so the listing gets one of its
    // own and folderFd stays open for the caller.
    const int listFd = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that cannot be listed counts as not empty, which makes attach decline it.
    if (listFd < 0)
        return false;
    DIR* listing = ::fdopendir(listFd);
    if (listing == nullptr) {
        ::close(listFd);
        return false;
    }
    bool empty = true;
    while (const dirent* entry = ::readdir(listing)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            empty = false;
            break;
        }
    }
    ::closedir(listing);
    return empty;
}

// The entry's name relative to the image's top, without "./" prefixes; empty for the top.
QByteArray relativeName(const char* pathname)
{
    // "./Contents/MacOS/" becomes "Contents/MacOS", while "." and "./" both become empty. One
    // spelling per name is what lets the caller compare it with the marker's.
    QByteArray name(pathname ? pathname : "");
    while (name.startsWith("./"))
        name.remove(0, 2);
    if (name == ".")
        name.clear();
    while (name.endsWith('/'))
        name.chop(1);
    return name;
}

using ReadArchive = std::unique_ptr<archive, decltype(&archive_read_free)>;
using WriteArchive = std::unique_ptr<archive, decltype(&archive_write_free)>;

QByteArray archiveReason(archive* handle)
{
    const char* text = archive_error_string(handle);
    return text ? QByteArray(text) : QByteArray("damaged image");
}

// Extracts the image into the current folder. Returns the reason of a failure, or none.
std::optional<QByteArray> extractHere(const QString& image)
{
    const ReadArchive reader(archive_read_new(), &archive_read_free);
    const WriteArchive writer(archive_write_disk_new(), &archive_write_free);
    if (!reader || !writer)
        return QByteArray("out of memory");
    // Just tar and xz are enabled, so an image in another format is reported as not recognized.
    archive_read_support_format_tar(reader.get());
    archive_read_support_filter_xz(reader.get());
    // Names are taken relative to the current folder. One that starts with "/" or has a ".."
    // component is refused by the writer, and that ends the extraction.
    archive_write_disk_set_options(writer.get(),
                                   ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_SYMLINKS
                                       | ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_NOABSOLUTEPATHS);
    const QByteArray imageName = QFile::encodeName(image);
    if (archive_read_open_filename(reader.get(), imageName.constData(), 1 << 16) != ARCHIVE_OK)
        return "image not recognized: " + archiveReason(reader.get());

    for (;;) {
        archive_entry* entry = nullptr;
        const int next = archive_read_next_header(reader.get(), &entry);
        if (next == ARCHIVE_EOF)
            break;
        if (next != ARCHIVE_OK)
            return "image not recognized: " + archiveReason(reader.get());
        const QByteArray name = relativeName(archive_entry_pathname(entry));
        // The top folder's own entry would change the mount point's mode: it is skipped.
        if (name.isEmpty())
            continue;
        // attach creates this file itself and demands that it not exist yet. Only the top-level
        // name is reserved; the same name deeper in the image passes.
        if (name == attachedMarker)
            return "image holds a reserved name: " + name;
        const mode_t type = archive_entry_filetype(entry);
        // Regular files, folders and symbolic links are what a bundle image may hold; devices,
        // pipes and the like end the extraction.
        if (type != AE_IFREG && type != AE_IFDIR && type != AE_IFLNK)
            return "image holds an unsupported entry: " + name;
        archive_entry_set_pathname(entry, name.constData());
        // Keeps the nine permission bits and drops set-user-ID, set-group-ID and sticky: 04755
        // becomes 0755.
        archive_entry_set_perm(entry, archive_entry_perm(entry) & 0777);
        if (archive_write_header(writer.get(), entry) != ARCHIVE_OK)
            return archiveReason(writer.get());
        if (archive_entry_size(entry) > 0) {
            const void* block = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            int read = ARCHIVE_OK;
            while ((read = archive_read_data_block(reader.get(), &block, &size, &offset)) == ARCHIVE_OK) {
                if (archive_write_data_block(writer.get(), block, size, offset) != ARCHIVE_OK)
                    return archiveReason(writer.get());
            }
            // Anything but EOF means the data stopped early, as in a truncated image, and the file
            // on disk would be incomplete.
            if (read != ARCHIVE_EOF)
                return "image not recognized: " + archiveReason(reader.get());
        }
        if (archive_write_finish_entry(writer.get()) != ARCHIVE_OK)
            return archiveReason(writer.get());
    }
    // Folder times and modes are set last, when their contents are in place.
    if (archive_write_close(writer.get()) != ARCHIVE_OK)
        return archiveReason(writer.get());
    return std::nullopt;
}

} // namespace

ImageToolResult run(const QStringList& arguments)
{
    // value(0) gives an empty string for an empty list, so a call without arguments ends at the
    // usage text.
    const QString verb = arguments.value(0);
    if (verb == QLatin1String("attach") && arguments.size() >= 2) {
        QString mountPoint;
        for (qsizetype index = 2; index < arguments.size(); ++index) {
            const QString& option = arguments.at(index);
            // The increment consumes the folder, so it is not read as an option. When nothing
            // follows -mountpoint, the word matches neither branch's list and leads to the usage
            // text. If the option is repeated, the last folder counts.
            if (option == QLatin1String("-mountpoint") && index + 1 < arguments.size())
                mountPoint = arguments.at(++index);
            else if (option != QLatin1String("-nobrowse") && option != QLatin1String("-readonly")
                     && option != QLatin1String("-noverify") && option != QLatin1String("-quiet"))
                return usage();
        }
        if (mountPoint.isEmpty())
            return usage();
        return attach(arguments.at(1), mountPoint);
    }
    if (verb == QLatin1String("detach") && arguments.size() >= 2) {
        // Both flags are accepted and have no effect; detach takes the folder alone.
        for (qsizetype index = 2; index < arguments.size(); ++index) {
            if (arguments.at(index) != QLatin1String("-force") && arguments.at(index) != QLatin1String("-quiet"))
                return usage();
        }
        return detach(arguments.at(1));
    }
    return usage();
}

ImageToolResult attach(const QString& image, const QString& mountPoint)
{
    // Named from the start folder: the extraction runs in the mount point.
    const QString imagePath = QFileInfo(image).absoluteFilePath();
    // Stays 0 unless openOwnFolder fails, and is read in that case alone.
    int error = 0;
    const Descriptor folder(openOwnFolder(mountPoint, error));
    if (folder.fd < 0)
        return failed("attach", "mount point " + QFile::encodeName(mountPoint) + ": " + systemReason(error));
    // The failure path below deletes everything in the folder, so nothing may be there beforehand.
    if (!isEmptyFolder(folder.fd))
        return failed("attach", "mount point " + QFile::encodeName(mountPoint) + " is not empty");
    // Extraction needs write and search permission, which the folder's owner may have withheld
    // from themselves.
    if (::fchmod(folder.fd, S_IRWXU) != 0)
        return failed("attach", systemReason(errno));

    // The entries are written relative to the mount point, reached once through its
    // descriptor: a path swapped on the way cannot redirect them.
    const Descriptor previous(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // The start folder is held open by descriptor, so the way back does not depend on its path.
    if (previous.fd < 0 || ::fchdir(folder.fd) != 0)
        return failed("attach", systemReason(errno));
    const std::optional<QByteArray> problem = extractHere(imagePath);
    // The return comes before the result is looked at, so a failed extraction does not leave the
    // process in the mount point.
    const bool returned = ::fchdir(previous.fd) == 0;

    QByteArray reason;
    if (problem) {
        reason = *problem;
    } else if (!returned) {
        reason = systemReason(errno);
    } else {
        // Written after everything else, so its presence means the image was unpacked completely.
        // O_EXCL makes creation fail if the name exists already.
        const Descriptor marker(::openat(folder.fd, attachedMarker, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0400));
        // With the marker in place the folder drops to mode 0500, which keeps its top level from
        // being changed like that of a read-only mount. detach needs no step to undo this, because
        // removeContents restores write permission first.
        if (marker.fd < 0)
            reason = systemReason(errno);
        else if (::fchmod(folder.fd, S_IRUSR | S_IXUSR) != 0)
            reason = systemReason(errno);
    }
    if (reason.isEmpty())
        return ImageToolResult{};
    // Clears a partial extraction so that the same folder can be used for another attempt; the
    // folder itself stays. The result of the clearing is ignored in favour of the error that
    // caused it.
    TreeRemoval::removeContents(folder.fd);
    return failed("attach", reason);
}

ImageToolResult detach(const QString& mountPoint)
{
    int error = 0;
    const Descriptor folder(openOwnFolder(mountPoint, error));
    if (folder.fd < 0)
        return failed("detach", "mount point " + QFile::encodeName(mountPoint) + ": " + systemReason(error));
    struct stat marker{};
    // Keeps detach from emptying an ordinary folder passed by mistake. A symbolic link with the
    // marker's name does not count, because the entry itself must be a regular file.
    if (::fstatat(folder.fd, attachedMarker, &marker, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(marker.st_mode))
        return failed("detach", QFile::encodeName(mountPoint) + " is not an attached image");
    if (const int removal = TreeRemoval::removeContents(folder.fd); removal != 0)
        return failed("detach", systemReason(removal));
    const QByteArray name = QFile::encodeName(mountPoint);
    // rmdir() takes an empty folder only, so it has to follow the removal of the contents. The
    // mount point itself is gone afterwards, and another attach needs it to be created again.
    if (::rmdir(name.constData()) != 0)
        return failed("detach", systemReason(errno));
    return ImageToolResult{};
}

} // namespace UpdateImageAttacher

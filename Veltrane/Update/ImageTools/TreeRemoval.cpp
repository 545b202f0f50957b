#include "Update/ImageTools/TreeRemoval.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace TreeRemoval {

namespace {

void keepFirst(int& first, int error)
{
    if (first == 0)
        first = error;
}

} // namespace

int removeContents(int folderFd)
{
    int first = 0;
    // The folder must be writable and searchable for its entries to go.
    ::fchmod(folderFd, S_IRWXU);
    const int listFd = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0)
        return errno;
    DIR* listing = ::fdopendir(listFd);
    if (listing == nullptr) {
        const int error = errno;
        ::close(listFd);
        return error;
    }
    // Removing while the folder is read may skip entries: it is read again until a pass
    // finds nothing or removes nothing.
    for (;;) {
        ::rewinddir(listing);
        bool removedAny = false;
        bool sawEntry = false;
        while (const dirent* entry = ::readdir(listing)) {
            if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
                continue;
            sawEntry = true;
            const int error = removeEntry(folderFd, entry->d_name);
            if (error == 0)
                removedAny = true;
            else
                keepFirst(first, error);
        }
        if (!sawEntry || !removedAny)
            break;
    }
    ::closedir(listing);
    return first;
}

int removeEntry(int parentFd, const char* name)
{
    struct stat status{};
    if (::fstatat(parentFd, name, &status, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? 0 : errno;
    if (!S_ISDIR(status.st_mode))
        return ::unlinkat(parentFd, name, 0) == 0 ? 0 : errno;
    // A folder without search permission cannot be opened: open it up first.
    ::fchmodat(parentFd, name, S_IRWXU, 0);
    const int folderFd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folderFd < 0)
        return errno;
    int first = removeContents(folderFd);
    ::close(folderFd);
    if (::unlinkat(parentFd, name, AT_REMOVEDIR) != 0 && first == 0)
        first = errno;
    return first;
}

} // namespace TreeRemoval

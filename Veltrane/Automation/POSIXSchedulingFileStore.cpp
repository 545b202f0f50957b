/*
 * Reads, writes and removes files and directories below one home directory while other processes
 * may replace names at any moment. Paths are walked piece by piece from the home, and the last
 * piece is then used relative to its opened parent. Entries are recognised by device and inode, so
 * a check on a name can be compared with a later one or with an open descriptor. Deletions first
 * move the entry to a temporary name, look at what was moved, and then delete it or move it back.
 * A rollbackFailed error means that the earlier state could not be restored or confirmed.
 */
#include "Automation/POSIXSchedulingFileStore.h"

#include "Automation/NormalizedFilePath.h"
#include "Automation/SchedulingServiceError.h"
#include "Downloads/FileDescriptor.h"

#include <QFile>
#include <QStringList>
#include <QUuid>

#include <acl/libacl.h>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace {

using StoreError = SchedulingServiceError;

// With O_NOFOLLOW and O_DIRECTORY the open itself fails on a symbolic link or on anything but a
// directory, so no separate check of the name has to be relied on.
constexpr int directoryOpenFlags = O_RDONLY | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC;
// O_NONBLOCK: a FIFO swapped in between a check and the open must not hang the open.
constexpr int fileReadFlags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
constexpr qsizetype readChunkBytes = 8192;

QByteArray nativeName(const QString& name)
{
    return QFile::encodeName(name);
}

// A rename within a file system keeps both numbers, which is how an entry moved aside is known to
// be the same one.
SchedulingFileIdentity identityOf(const struct stat& status)
{
    return {std::uint64_t(status.st_dev), std::uint64_t(status.st_ino)};
}

// Mode 0755 passes, as 0755 & 0022 is 0; mode 0775 fails, as the group's write bit 0020 remains.
bool noGroupOrOtherWrite(const struct stat& status)
{
    return (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Set-user-ID, set-group-ID and sticky bits are dropped, so 02700 compares equal to 0700.
mode_t permissionBits(const struct stat& status)
{
    return status.st_mode & 0777;
}

// Asks about the opened object, not about whatever its name leads to by now.
struct stat statDescriptor(int fd)
{
    struct stat status{};
    if (::fstat(fd, &status) != 0)
        throw StoreError::unsafeFilesystem();
    return status;
}

// Whether the object's access-control list lets nobody but its owner write: an entry for
// a named user, a named group or the owning group that grants write fails (the mask is
// ignored, to stay on the safe side). A file system without access-control lists passes;
// any other read failure fails.
bool accessControlPasses(int fd)
{
    acl_t acl = ::acl_get_fd(fd);
    if (acl == nullptr)
        return errno == ENOTSUP || errno == ENOENT; // ENOTSUP is EOPNOTSUPP here
    bool passes = true;
    acl_entry_t entry = nullptr;
    // acl_get_entry gives 1 for an entry, 0 after the last one and -1 on an error, so a negative
    // value left after the loop fails the check.
    int found = ::acl_get_entry(acl, ACL_FIRST_ENTRY, &entry);
    while (found == 1) {
        acl_tag_t tag = ACL_UNDEFINED_TAG;
        // This and the later failures leave the loop instead of returning, so that the list is
        // still freed below.
        if (::acl_get_tag_type(entry, &tag) != 0) {
            passes = false;
            break;
        }
        if (tag == ACL_USER || tag == ACL_GROUP || tag == ACL_GROUP_OBJ) {
            acl_permset_t permissions = nullptr;
            // acl_get_perm gives 1 when write is granted and -1 on an error; comparing with 0
            // refuses both.
            if (::acl_get_permset(entry, &permissions) != 0 || ::acl_get_perm(permissions, ACL_WRITE) != 0) {
                passes = false;
                break;
            }
        }
        found = ::acl_get_entry(acl, ACL_NEXT_ENTRY, &entry);
    }
    if (found < 0)
        passes = false;
    ::acl_free(acl);
    return passes;
}

// Callers pass rollbackFailed where the entry is already deleted and a failed sync can no longer
// be answered by putting it back. On a directory the sync makes renames, creations and deletions
// in it durable.
void flush(int fd, StoreError failure = StoreError::unsafeFilesystem())
{
    if (::fsync(fd) != 0)
        throw failure;
}

// A random UUID keeps concurrent runs from choosing the same name. Should the name exist all the
// same, the exclusive create or rename that uses it fails and nothing is overwritten.
QByteArray temporaryName(const char* suffix)
{
    return ".veltrane-" + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toLatin1() + suffix;
}

// The kernel tests that `to` is free and renames in one step, so a file that appears there after
// an earlier probe is never replaced.
bool renameExclusive(int directory, const QByteArray& from, const QByteArray& to)
{
    return ::renameat2(directory, from.constData(), directory, to.constData(), RENAME_NOREPLACE) == 0;
}

// Both names must exist. They trade entries in one step, so a reader of either name finds a file
// at every moment.
bool exchange(int directory, const QByteArray& first, const QByteArray& second)
{
    return ::renameat2(directory, first.constData(), directory, second.constData(), RENAME_EXCHANGE) == 0;
}

// An empty std::function throws when called, hence the test. What a hook throws passes through to
// the code around the call.
void runHook(const std::function<void()>& hook)
{
    if (hook)
        hook();
}

void runHook(const std::function<void(const QString&)>& hook, const QByteArray& name)
{
    if (hook)
        hook(QFile::decodeName(name));
}

// Runs `step`; true when it threw nothing.
template<typename Step>
bool succeeds(Step&& step)
{
    try {
        step();
        return true;
    } catch (...) {
        return false;
    }
}

// What `probe` demands of an entry that exists. One that falls short throws, so an empty result
// means only that the name is missing.
enum class Probe {
    file,      // a regular file, one link, no group or other write
    ownedFile, // a file probe that also demands the owner
    owned,     // a regular file owned by the owner, nothing more
    entry,     // anything
};

// The operations of one store value.
class Store
{
public:
    explicit Store(const POSIXSchedulingFileStore& store) : m_store(store) {}

    // The last directory of a walk, held open so that later calls work in it even if its path is
    // renamed.
    struct Walk
    {
        FileDescriptor directory;
        // Set only when this walk's own mkdirat made the last piece; directories made on the way
        // there are not reported.
        bool created = false;
    };

    // The opened folder that holds a path's last piece, and that piece in the bytes the system
    // calls take.
    struct Parent
    {
        FileDescriptor directory;
        QByteArray name;
    };

    bool isOwned(const struct stat& status) const { return status.st_uid == m_store.ownerUID; }

    // Works on the descriptor because the access-control list is read from it, and because the
    // answer then belongs to the folder that is used afterwards.
    void checkDirectory(int fd) const
    {
        const struct stat status = statDescriptor(fd);
        if (!S_ISDIR(status.st_mode) || !isOwned(status) || !noGroupOrOtherWrite(status) || !accessControlPasses(fd))
            throw StoreError::unsafeFilesystem();
    }

    // A second hard link would let the same content be reached and changed under another name, so
    // the link count must be exactly 1.
    struct stat checkRegularFile(int fd) const
    {
        const struct stat status = statDescriptor(fd);
        if (!S_ISREG(status.st_mode) || status.st_nlink != 1 || !isOwned(status) || !noGroupOrOtherWrite(status)
            || !accessControlPasses(fd))
            throw StoreError::unsafeFilesystem();
        return status;
    }

    // A stat of `name` in `directory` that never follows a link; nothing when it is missing.
    std::optional<struct stat> probe(int directory, const QByteArray& name, Probe kind) const
    {
        struct stat status{};
        if (::fstatat(directory, name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            // Only ENOENT counts as missing; any other failure, such as a denied search, says
            // nothing about the entry and throws.
            if (errno == ENOENT)
                return std::nullopt;
            throw StoreError::unsafeFilesystem();
        }
        bool passes = true;
        switch (kind) {
        case Probe::file:
        case Probe::ownedFile:
            passes = S_ISREG(status.st_mode) && status.st_nlink == 1 && noGroupOrOtherWrite(status)
                && (kind == Probe::file || isOwned(status));
            break;
        // removeBound uses this kind, so a file whose mode or link count has changed can still be
        // removed.
        case Probe::owned: passes = S_ISREG(status.st_mode) && isOwned(status); break;
        case Probe::entry: break;
        }
        if (!passes)
            throw StoreError::unsafeFilesystem();
        return status;
    }

    // Callers compare the optional directly with an identity: a missing name gives an empty
    // optional, which is unequal to any identity and so fails the same test.
    std::optional<SchedulingFileIdentity> probeIdentity(int directory, const QByteArray& name, Probe kind) const
    {
        if (const auto status = probe(directory, name, kind))
            return identityOf(*status);
        return std::nullopt;
    }

    // Opens `target` by descending from the home, each piece relative to the folder opened before
    // it, so a folder renamed meanwhile cannot redirect the rest of the walk. With `create`,
    // missing pieces are made with `mode`; without it, a missing piece throws notFound.
    // `enforceMode` concerns only the last folder. A target equal to the home has no pieces and
    // gives the home itself.
    Walk walk(const QString& target, bool create, mode_t mode, bool enforceMode) const
    {
        if (!isFilePath(target) || !isFilePath(m_store.homeDirectory))
            throw StoreError::invalidConfiguration();
        const QString path = normalizedFilePath(target);
        const QString home = normalizedFilePath(m_store.homeDirectory);
        QString remainder;
        if (path != home) {
            // The added slash makes the match end at a whole piece: for home /home/ann,
            // /home/anna/x is refused, while /home/ann/a/b leaves a/b. A home of "/" already ends
            // in one.
            const QString prefix = home.endsWith(QLatin1Char('/')) ? home : home + QLatin1Char('/');
            if (!path.startsWith(prefix))
                throw StoreError::invalidConfiguration();
            remainder = path.mid(prefix.size());
        }
        const QStringList pieces = remainder.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        for (const QString& piece : pieces) {
            if (piece == QLatin1String(".") || piece == QLatin1String(".."))
                throw StoreError::invalidConfiguration();
        }

        Walk result;
        result.directory = FileDescriptor(::open(nativeName(home).constData(), directoryOpenFlags));
        if (!result.directory.isValid())
            throw StoreError::unsafeFilesystem();
        checkDirectory(result.directory.get());

        for (qsizetype index = 0; index < pieces.size(); ++index) {
            const QByteArray name = nativeName(pieces[index]);
            const bool last = index == pieces.size() - 1;
            const auto existing = probe(result.directory.get(), name, Probe::entry);
            // This check by name refuses a wrong entry before it is opened; checkDirectory repeats
            // it on the descriptor, since the entry may have changed in between.
            if (existing) {
                if (!S_ISDIR(existing->st_mode) || !isOwned(*existing) || !noGroupOrOtherWrite(*existing))
                    throw StoreError::unsafeFilesystem();
            } else {
                if (!create)
                    throw StoreError::notFound();
                runHook(m_store.hooks.beforeDirectoryCreate, name);
                // EEXIST means that someone made the entry after the probe. It is not refused here
                // but opened and checked like a folder that was there before, and `created` stays
                // false.
                if (::mkdirat(result.directory.get(), name.constData(), mode) == 0) {
                    if (last)
                        result.created = true;
                } else if (errno != EEXIST) {
                    throw StoreError::unsafeFilesystem();
                }
            }
            FileDescriptor next(::openat(result.directory.get(), name.constData(), directoryOpenFlags));
            if (!next.isValid())
                throw StoreError::unsafeFilesystem();
            // The move replaces the parent's descriptor only after `name` has been opened through
            // it.
            result.directory = std::move(next);
            checkDirectory(result.directory.get());
        }

        // mkdirat's mode is reduced by the umask, so a folder made here gets the exact bits by
        // fchmod. One that already existed is never changed, only refused when its bits differ:
        // with `mode` 0700, an existing folder of 0755 throws.
        if (enforceMode) {
            if (result.created) {
                if (::fchmod(result.directory.get(), mode) != 0)
                    throw StoreError::unsafeFilesystem();
            } else if (permissionBits(statDescriptor(result.directory.get())) != mode) {
                throw StoreError::unsafeFilesystem();
            }
        }
        return result;
    }

    // The parent must exist and lie at or below the home, so the home's own path is refused,
    // unless the home is "/". A missing folder on the way throws notFound, which some callers take
    // as an answer.
    Parent openParent(const QString& path) const
    {
        if (!isFilePath(path))
            throw StoreError::invalidConfiguration();
        const QString normalized = normalizedFilePath(path);
        // For /home/ann/a/x the last slash is at index 11, giving the name x and the parent
        // /home/ann/a. A slash at index 0 would leave an empty parent, so "/" is named outright.
        const qsizetype slash = normalized.lastIndexOf(QLatin1Char('/'));
        const QString name = normalized.mid(slash + 1);
        if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
            throw StoreError::invalidConfiguration();
        const QString parentPath = slash == 0 ? QStringLiteral("/") : normalized.left(slash);
        Walk walked = walk(parentPath, false, 0700, false);
        return {std::move(walked.directory), nativeName(name)};
    }

    // Returns the content only if the name, the open file and its times agree before and after
    // reading; a file changed in the middle throws instead of giving a mixture. A missing file is
    // a normal answer, noFile.
    SchedulingFileSnapshot readSnapshot(int directory, const QByteArray& name) const
    {
        const auto probed = probeIdentity(directory, name, Probe::ownedFile);
        if (!probed)
            return SchedulingFileSnapshot::noFile();
        FileDescriptor file(::openat(directory, name.constData(), fileReadFlags));
        if (!file.isValid())
            throw StoreError::unsafeFilesystem();
        const struct stat before = checkRegularFile(file.get());
        // The probe and the open are two steps, so the opened file must be shown to be the probed
        // one. The size test avoids starting on a file that is already too large.
        if (identityOf(before) != *probed || before.st_size > SchedulingFileSnapshot::maximumBytes)
            throw StoreError::unsafeFilesystem();

        QByteArray data;
        char buffer[readChunkBytes];
        for (;;) {
            const ssize_t count = ::read(file.get(), buffer, sizeof buffer);
            if (count < 0) {
                if (errno == EINTR)
                    continue;
                throw StoreError::unsafeFilesystem();
            }
            if (count == 0)
                break;
            // The file may grow after its size was checked, so the limit is applied again to the
            // bytes actually read, before they are appended.
            if (data.size() + count > SchedulingFileSnapshot::maximumBytes)
                throw StoreError::unsafeFilesystem();
            data.append(buffer, count);
        }

        // A writer that leaves the size alone still moves the modification or change time, so both
        // are compared down to nanoseconds.
        const struct stat after = statDescriptor(file.get());
        if (after.st_dev != before.st_dev || after.st_ino != before.st_ino || after.st_size != before.st_size
            || after.st_mtim.tv_sec != before.st_mtim.tv_sec || after.st_mtim.tv_nsec != before.st_mtim.tv_nsec
            || after.st_ctim.tv_sec != before.st_ctim.tv_sec || after.st_ctim.tv_nsec != before.st_ctim.tv_nsec)
            throw StoreError::unsafeFilesystem();
        // The descriptor stays valid after the name is replaced, so the name is probed once more
        // to show that it still leads to the file just read.
        if (probeIdentity(directory, name, Probe::ownedFile) != probed)
            throw StoreError::unsafeFilesystem();
        return {data, *probed};
    }

    // Deletes `name` only while it is the object `expected` names: it is moved aside
    // first, and moved back when what was moved turns out to be something else.
    void removeBound(int directory, const QByteArray& name, const SchedulingFileIdentity& expected) const
    {
        // A name that is already gone counts as removed and returns quietly; callers that need the
        // entry to be there check that first.
        const auto current = probeIdentity(directory, name, Probe::owned);
        if (!current)
            return;
        if (*current != expected)
            throw StoreError::unsafeFilesystem();
        runHook(m_store.hooks.beforeIdentityBoundRemoval, name);
        // Unlinking takes a name, not a descriptor, so it could hit a file put there after the
        // probe. Under a fresh random name the entry can be examined before it is deleted.
        const QByteArray aside = temporaryName(".cleanup");
        if (!renameExclusive(directory, name, aside))
            throw StoreError::unsafeFilesystem();

        // From here the entry has left its name, so failing to find it again is reported as
        // rollbackFailed.
        std::optional<SchedulingFileIdentity> moved;
        try {
            moved = probeIdentity(directory, aside, Probe::entry);
        } catch (...) {
            throw StoreError::rollbackFailed();
        }
        if (!moved)
            throw StoreError::rollbackFailed();
        const bool deleted = succeeds([&] {
            // The first comparison settles whether the right entry was moved; the probes then
            // repeat the test right before the unlink.
            if (*moved != expected || probeIdentity(directory, aside, Probe::owned) != expected
                || probeIdentity(directory, aside, Probe::entry) != expected)
                throw StoreError::unsafeFilesystem();
            if (::unlinkat(directory, aside.constData(), 0) != 0)
                throw StoreError::unsafeFilesystem();
        });
        if (deleted) {
            flush(directory, StoreError::rollbackFailed());
            return;
        }
        // The exclusive rename does not overwrite a file that has since taken the old name; the
        // entry then stays under its temporary name and rollbackFailed is thrown.
        const bool restored = renameExclusive(directory, aside, name) && succeeds([&] {
                                  if (probeIdentity(directory, name, Probe::entry) != moved)
                                      throw StoreError::rollbackFailed();
                                  flush(directory);
                              });
        if (!restored)
            throw StoreError::rollbackFailed();
        // With this error the entry was not deleted and is back under `name`; removeManagedFile
        // depends on telling this from rollbackFailed.
        throw StoreError::unsafeFilesystem();
    }

    // Moves the entry at `aside` back to the free name `name` and checks it arrived.
    bool restoreEntry(int directory, const QByteArray& aside, const QByteArray& name,
                      const SchedulingFileIdentity& identity) const
    {
        // Every failure becomes false, including a failed sync after the rename; the callers turn
        // it into rollbackFailed.
        return succeeds([&] {
            if (probeIdentity(directory, name, Probe::entry))
                throw StoreError::rollbackFailed();
            if (!renameExclusive(directory, aside, name))
                throw StoreError::rollbackFailed();
            if (probeIdentity(directory, name, Probe::entry) != identity)
                throw StoreError::rollbackFailed();
            flush(directory);
        });
    }

    // Only a reference, so the file store must outlive this object; the methods below each make
    // one on the stack from *this.
    const POSIXSchedulingFileStore& m_store;
};

// The steps of an atomic write, over the new file made under a temporary name beside the
// target. Each throws the store's error; the caller removes the temporary file while the
// temporary name still holds it.

// Whether `entry` reads back as `wanted`; a read error counts as no.
bool readsBack(const Store& store, int directory, const QByteArray& entry, const SchedulingFileSnapshot& wanted)
{
    try {
        return store.readSnapshot(directory, entry) == wanted;
    } catch (...) {
        return false;
    }
}

// Writes the data into the new file and checks that it is still the owned, private,
// single-link regular file that was created, and reads back as `written`. Closes it.
void fillTemporary(const Store& store, FileDescriptor& file, const struct stat& created, int directory,
                   const QByteArray& temporary, const SchedulingFileSnapshot& written)
{
    // Owner, type and access list are checked before any data goes in. The mode is not, because
    // the next step sets it.
    if (!S_ISREG(created.st_mode) || created.st_nlink != 1 || !store.isOwned(created)
        || !accessControlPasses(file.get()))
        throw StoreError::unsafeFilesystem();
    // The umask may have taken bits from the 0600 given at creation; this sets them exactly.
    if (::fchmod(file.get(), 0600) != 0)
        throw StoreError::unsafeFilesystem();
    const QByteArray& data = *written.data;
    qsizetype offset = 0;
    // A write may take only part of the data: of 10000 bytes, a first write of 4096 moves the
    // offset to 4096 and the next asks for 5904. An empty file skips the loop. A count of 0 is an
    // error, since repeating it might never end.
    while (offset < data.size()) {
        const ssize_t count = ::write(file.get(), data.constData() + offset, size_t(data.size() - offset));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            throw StoreError::unsafeFilesystem();
        offset += count;
    }
    // The content must reach the disk before the rename, or a crash could leave the final name on
    // an incomplete file.
    flush(file.get());
    const struct stat again = statDescriptor(file.get());
    if (!S_ISREG(again.st_mode) || again.st_nlink != 1 || !accessControlPasses(file.get())
        || identityOf(again) != identityOf(created))
        throw StoreError::unsafeFilesystem();
    // Reads through the temporary name, which is what the commit will rename, and not through the
    // descriptor.
    if (store.readSnapshot(directory, temporary) != written)
        throw StoreError::unsafeFilesystem();
    file.close();
}

// Where nothing stood: renames the new file onto the free name, and removes it again
// when the name does not read back as written. `temporaryPending` goes false once the
// temporary name is empty.
void commitToFreeName(const Store& store, int directory, const QByteArray& temporary, const QByteArray& name,
                      const SchedulingFileSnapshot& written, bool& temporaryPending)
{
    // If the name was taken since the last check, this fails with `temporaryPending` still true,
    // and the caller removes the new file.
    if (!renameExclusive(directory, temporary, name))
        throw StoreError::unexpectedExistingPlist();
    // Cleared before anything else can throw, or the caller would look for the new file under a
    // name it has left.
    temporaryPending = false;
    if (!readsBack(store, directory, name, written)) {
        try {
            // The identity limits the removal to the new file; a different file now at the target
            // is not deleted, and the failure becomes rollbackFailed.
            store.removeBound(directory, name, *written.identity);
        } catch (...) {
            throw StoreError::rollbackFailed();
        }
        throw StoreError::verificationFailed();
    }
}

// After an exchange found the target replaced since it was checked: swaps the two names
// back, so that the stranger's file stands at the target again and the new file under
// the temporary name.
void restoreDisplaced(const Store& store, int directory, const QByteArray& temporary, const QByteArray& name,
                      const SchedulingFileIdentity& written)
{
    const bool restored = succeeds([&] {
        // Swapping back is right only while the target holds the new file. If yet another file has
        // arrived there, nothing is moved and the rollback counts as failed.
        if (store.probeIdentity(directory, name, Probe::entry) != written)
            throw StoreError::rollbackFailed();
        const auto displaced = store.probeIdentity(directory, temporary, Probe::entry);
        if (!displaced)
            throw StoreError::rollbackFailed();
        if (!exchange(directory, temporary, name))
            throw StoreError::rollbackFailed();
        // If the target held N and the temporary name S before the swap, they must now hold S and
        // N; anything else means that a name changed in between.
        if (store.probeIdentity(directory, name, Probe::entry) != displaced
            || store.probeIdentity(directory, temporary, Probe::entry) != written)
            throw StoreError::rollbackFailed();
        flush(directory);
    });
    if (!restored)
        throw StoreError::rollbackFailed();
}

// Where the expected file stands: exchanges it with the new file and removes it from the
// temporary name, or, when either does not read back as it should, puts it back.
// `temporaryPending` says whether the temporary name holds the new file when it throws.
void commitReplacing(const Store& store, int directory, const QByteArray& temporary, const QByteArray& name,
                     const SchedulingFileSnapshot& written, const SchedulingFileSnapshot& expecting,
                     bool& temporaryPending)
{
    // An exchange, unlike a plain rename over the target, keeps the old file, so it can still be
    // examined and put back.
    if (!exchange(directory, temporary, name))
        throw StoreError::unsafeFilesystem();
    // The temporary name now holds what stood at the target.
    temporaryPending = false;
    // Both sides are read: the target must hold the new content, and the temporary name the file
    // that was expected to be replaced. While `temporaryPending` is false the caller leaves the
    // temporary name alone, as it may hold someone else's file.
    if (readsBack(store, directory, name, written) && readsBack(store, directory, temporary, expecting)) {
        try {
            store.removeBound(directory, temporary, *expecting.identity);
        } catch (...) {
            throw StoreError::rollbackFailed();
        }
        return;
    }
    // Something replaced the target after it was checked: put it back.
    restoreDisplaced(store, directory, temporary, name, *written.identity);
    // The new file is under the temporary name again, so the caller must remove it.
    temporaryPending = true;
    throw StoreError::unexpectedExistingPlist();
}

} // namespace

// Nothing is checked here; the home path is examined by each walk that uses it.
POSIXSchedulingFileStore::POSIXSchedulingFileStore(QString home, uid_t owner, Hooks callbacks)
    : homeDirectory(std::move(home)), ownerUID(owner), hooks(std::move(callbacks))
{
}

// Checks each folder from "/" down and then the file, because the executable may lie outside the
// home. Root is accepted as an owner besides the store's own. The path must already be in normal
// form: /usr//bin/x is refused, not tidied.
void POSIXSchedulingFileStore::validateExecutable(const QString& path) const
{
    if (!isFilePath(path) || path != normalizedFilePath(path) || path == QLatin1String("/"))
        throw StoreError::invalidConfiguration();
    const QStringList pieces = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);

    const auto ownerAccepted = [this](const struct stat& status) {
        return status.st_uid == 0 || status.st_uid == ownerUID;
    };
    const auto checkFolder = [&](int fd, const QString& pathSoFar) {
        const struct stat status = statDescriptor(fd);
        if (!S_ISDIR(status.st_mode) || !ownerAccepted(status))
            throw StoreError::unsafeFilesystem();
        if (pathSoFar == QLatin1String("/Applications")) {
            // The system's applications folder: owned by root, and its admin group may write.
            if (status.st_uid != 0 || (status.st_mode & S_IWOTH) != 0)
                throw StoreError::unsafeFilesystem();
        } else if (!noGroupOrOtherWrite(status)) {
            throw StoreError::unsafeFilesystem();
        }
        if (!accessControlPasses(fd))
            throw StoreError::unsafeFilesystem();
    };

    FileDescriptor current(::open("/", directoryOpenFlags));
    if (!current.isValid())
        throw StoreError::unsafeFilesystem();
    QString pathSoFar = QStringLiteral("/");
    checkFolder(current.get(), pathSoFar);
    // Stops before the last piece, which is the file: for /usr/bin/x it opens usr and bin.
    for (qsizetype index = 0; index + 1 < pieces.size(); ++index) {
        FileDescriptor next(::openat(current.get(), nativeName(pieces[index]).constData(), directoryOpenFlags));
        if (!next.isValid())
            throw StoreError::unsafeFilesystem();
        current = std::move(next);
        // The path is rebuilt only so that checkFolder can recognise the one folder with its own
        // rule; opening goes by descriptor.
        pathSoFar =
            pathSoFar == QLatin1String("/") ? pathSoFar + pieces[index] : pathSoFar + QLatin1Char('/') + pieces[index];
        checkFolder(current.get(), pathSoFar);
    }

    FileDescriptor file(::openat(current.get(), nativeName(pieces.last()).constData(), fileReadFlags));
    if (!file.isValid())
        throw StoreError::unsafeFilesystem();
    const struct stat status = statDescriptor(file.get());
    if (!S_ISREG(status.st_mode) || status.st_nlink != 1 || !ownerAccepted(status) || !noGroupOrOtherWrite(status)
        || !accessControlPasses(file.get()))
        throw StoreError::unsafeFilesystem();
    // The store's owner needs the owner's execute bit. A file of root's is run by someone else, so
    // it needs the bit for others: root's 0755 passes, while root's 0750 fails unless the owner is
    // root too.
    bool executable = false;
    if (status.st_uid == ownerUID && (status.st_mode & S_IXUSR) != 0)
        executable = true;
    if (status.st_uid == 0 && (status.st_mode & S_IXOTH) != 0)
        executable = true;
    if (!executable)
        throw StoreError::unsafeFilesystem();
}

// Gives the identity only when this call made the last folder, which is what removeDirectory later
// asks for; an empty result means that the folder was already there.
std::optional<SchedulingFileIdentity> POSIXSchedulingFileStore::ensureDirectory(const QString& path, mode_t mode,
                                                                                bool enforceMode) const
{
    const Store store(*this);
    Store::Walk walked = store.walk(path, true, mode, enforceMode);
    if (!walked.created)
        return std::nullopt;
    // Repeats the check after the mode was set, so that the identity returned belongs to a folder
    // in its final state.
    store.checkDirectory(walked.directory.get());
    return identityOf(statDescriptor(walked.directory.get()));
}

SchedulingFileSnapshot POSIXSchedulingFileStore::snapshot(const QString& path) const
{
    const Store store(*this);
    // An optional lets the try cover only the opening of the parent. A missing folder then reads
    // as no file, while errors from reading the file itself pass through.
    std::optional<Store::Parent> parent;
    try {
        parent.emplace(store.openParent(path));
    } catch (const StoreError& error) {
        if (error.kind() == StoreError::Kind::notFound)
            return SchedulingFileSnapshot::noFile();
        throw;
    }
    return store.readSnapshot(parent->directory.get(), parent->name);
}

// Writes a new file beside the target, checks it, and puts it in place only if the target is still
// what `expecting` says. Returns the snapshot of the new file, which a later write or removal can
// pass as its own `expecting`.
SchedulingFileSnapshot POSIXSchedulingFileStore::atomicWrite(const QByteArray& data, const QString& path,
                                                             const SchedulingFileSnapshot& expecting) const
{
    // A snapshot that is neither a file nor the explicit absence of one gives nothing to compare
    // the target with.
    if (data.size() > SchedulingFileSnapshot::maximumBytes || (!expecting.isFile() && !expecting.isNoFile()))
        throw StoreError::unsafeFilesystem();
    const Store store(*this);
    const Store::Parent parent = store.openParent(path);
    const int directory = parent.directory.get();
    const QByteArray& name = parent.name;
    // A first comparison before anything is created; on a mismatch the folder is left untouched.
    if (store.readSnapshot(directory, name) != expecting)
        throw StoreError::unexpectedExistingPlist();

    const QByteArray temporary = temporaryName(".tmp");
    FileDescriptor file(
        ::openat(directory, temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file.isValid())
        throw StoreError::unsafeFilesystem();
    struct stat created{};
    // Without an identity the new file cannot be removed by removeBound, so it may stay behind and
    // the error is rollbackFailed.
    if (::fstat(file.get(), &created) != 0)
        throw StoreError::rollbackFailed();
    const SchedulingFileIdentity temporaryIdentity = identityOf(created);
    const SchedulingFileSnapshot written{data, temporaryIdentity};
    // Whether the temporary name still holds the new file, which a failure must remove.
    bool temporaryPending = true;

    try {
        fillTemporary(store, file, created, directory, temporary, written);

        runHook(hooks.beforeAtomicCommit);
        // Filling the file takes time, so the target is compared again just before the commit. The
        // exclusive rename or exchange covers the moment after that.
        if (store.readSnapshot(directory, name) != expecting)
            throw StoreError::unexpectedExistingPlist();
        runHook(hooks.afterAtomicCommitValidation);

        if (expecting.isNoFile())
            commitToFreeName(store, directory, temporary, name, written, temporaryPending);
        else
            commitReplacing(store, directory, temporary, name, written, expecting, temporaryPending);
        // Makes the renames durable. The temporary name no longer holds the new file, so a failure
        // here leaves it at the target.
        flush(directory);
    } catch (...) {
        // Only a new file still under its temporary name is removed. If that fails, rollbackFailed
        // replaces the first error; otherwise the first error goes on.
        if (temporaryPending) {
            file.close();
            try {
                store.removeBound(directory, temporary, temporaryIdentity);
            } catch (...) {
                throw StoreError::rollbackFailed();
            }
        }
        throw;
    }
    // Runs after the try block, so an exception from this hook does not undo the write.
    runHook(hooks.afterAtomicCommit);
    return written;
}

// Deletes the file only while it matches `expecting` in identity and content. A file that turns
// out different after the move is put back under its name and reported as unexpectedExistingPlist.
void POSIXSchedulingFileStore::removeManagedFile(const QString& path, const SchedulingFileSnapshot& expecting) const
{
    if (!expecting.isFile())
        throw StoreError::invalidConfiguration();
    const Store store(*this);
    const Store::Parent parent = store.openParent(path);
    const int directory = parent.directory.get();
    const QByteArray& name = parent.name;
    if (store.readSnapshot(directory, name) != expecting)
        throw StoreError::unexpectedExistingPlist();
    runHook(hooks.beforeManagedRemoval);
    // The repeated comparison catches a change made since the first one, before anything is moved.
    if (store.readSnapshot(directory, name) != expecting)
        throw StoreError::unexpectedExistingPlist();

    const QByteArray aside = temporaryName(".removed");
    if (!renameExclusive(directory, name, aside))
        throw StoreError::unexpectedExistingPlist();
    std::optional<SchedulingFileIdentity> moved;
    try {
        moved = store.probeIdentity(directory, aside, Probe::entry);
    } catch (...) {
        throw StoreError::rollbackFailed();
    }
    if (!moved)
        throw StoreError::rollbackFailed();

    // The identity is compared first; the content is read only for the right file, since it may
    // have been edited in place. A failed read counts as different, so that the entry is put back
    // and not lost.
    bool isExpected = false;
    if (*moved == *expecting.identity) {
        try {
            isExpected = store.readSnapshot(directory, aside) == expecting;
        } catch (...) {
            isExpected = false;
        }
    }
    if (isExpected) {
        try {
            store.removeBound(directory, aside, *expecting.identity);
            return;
        } catch (const StoreError& error) {
            if (error.kind() == StoreError::Kind::rollbackFailed)
                throw;
            // The deletion was refused and the entry is back under its temporary name:
            // return it to the property list's name below.
        }
        if (!store.probeIdentity(directory, aside, Probe::entry))
            throw StoreError::rollbackFailed();
        // The identity is taken afresh, because restoreEntry must find exactly this entry at the
        // old name afterwards.
        moved = store.probeIdentity(directory, aside, Probe::entry);
    }
    if (!store.restoreEntry(directory, aside, name, *moved))
        throw StoreError::rollbackFailed();
    throw StoreError::unexpectedExistingPlist();
}

// Opens or creates the log with mode 0600 and returns its identity only when this call created it,
// so that removeLogFile can undo just that. On failure a file made here is removed, while one that
// already existed is left alone.
std::optional<SchedulingFileIdentity> POSIXSchedulingFileStore::ensureLogFile(const QString& path) const
{
    const Store store(*this);
    const Store::Parent parent = store.openParent(path);
    const int directory = parent.directory.get();
    const QByteArray& name = parent.name;
    const auto probed = store.probeIdentity(directory, name, Probe::ownedFile);

    // The probe decides the flags. O_EXCL makes creation fail if a file appeared since; O_NONBLOCK
    // keeps the open from waiting should the name have become a FIFO.
    FileDescriptor file(
        probed ? ::openat(directory, name.constData(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK)
               : ::openat(directory, name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          0600));
    if (!file.isValid())
        throw StoreError::unsafeFilesystem();
    const struct stat opened = statDescriptor(file.get());
    const SchedulingFileIdentity identity = identityOf(opened);
    const bool createdNow = !probed;

    // Looks at the open file again and demands the same owner and identity as at the open. The
    // mode is compared only when asked, since a new file gets its exact mode between the two
    // calls.
    const auto check = [&](bool exactMode) {
        const struct stat status = statDescriptor(file.get());
        if (!S_ISREG(status.st_mode) || status.st_nlink != 1 || status.st_uid != opened.st_uid || !store.isOwned(status)
            || !accessControlPasses(file.get()) || identityOf(status) != identity
            || (exactMode && permissionBits(status) != 0600))
            throw StoreError::unsafeFilesystem();
    };

    try {
        if (!S_ISREG(opened.st_mode) || !store.isOwned(opened))
            throw StoreError::unsafeFilesystem();
        if (createdNow)
            runHook(hooks.afterLogFileOpen);
        check(false);
        if (createdNow) {
            if (::fchmod(file.get(), 0600) != 0)
                throw StoreError::unsafeFilesystem();
            flush(file.get());
            flush(directory);
        } else {
            // The file opened by name must be the one that was probed.
            if (identity != *probed)
                throw StoreError::unsafeFilesystem();
        }
        // An existing log is not given a new mode: one with 0644 passes the first check and throws
        // here.
        check(true);
        // Shows that the name still leads to the checked file; otherwise later writers would open
        // another one.
        if (store.probeIdentity(directory, name, Probe::ownedFile) != identity)
            throw StoreError::unsafeFilesystem();
    } catch (...) {
        if (createdNow) {
            file.close();
            try {
                store.removeBound(directory, name, identity);
            } catch (...) {
                throw StoreError::rollbackFailed();
            }
        }
        throw;
    }
    return createdNow ? std::optional(identity) : std::nullopt;
}

void POSIXSchedulingFileStore::removeLogFile(const QString& path, const SchedulingFileIdentity& identity) const
{
    const Store store(*this);
    const Store::Parent parent = store.openParent(path);
    const int directory = parent.directory.get();
    // A missing log gives an empty optional and throws too, whereas removeBound alone would take
    // it as done.
    if (store.probeIdentity(directory, parent.name, Probe::ownedFile) != identity)
        throw StoreError::unsafeFilesystem();
    {
        // The file is opened because its access list can only be read from a descriptor here. The
        // block closes it before the removal.
        FileDescriptor file(::openat(directory, parent.name.constData(), fileReadFlags));
        if (!file.isValid())
            throw StoreError::unsafeFilesystem();
        if (identityOf(store.checkRegularFile(file.get())) != identity)
            throw StoreError::unsafeFilesystem();
    }
    store.removeBound(directory, parent.name, identity);
}

// Returns true when the folder was deleted, and false when its parent path is missing or the
// folder is not empty. A folder missing from an existing parent throws, as does one with another
// identity.
bool POSIXSchedulingFileStore::removeDirectory(const QString& path, const SchedulingFileIdentity& identity) const
{
    const Store store(*this);
    std::optional<Store::Parent> parent;
    try {
        parent.emplace(store.openParent(path));
    } catch (const StoreError& error) {
        if (error.kind() == StoreError::Kind::notFound)
            return false;
        throw;
    }
    const int directory = parent->directory.get();
    const QByteArray& name = parent->name;
    if (store.probeIdentity(directory, name, Probe::entry) != identity)
        throw StoreError::unsafeFilesystem();

    // Run once before the move and once after, on the temporary name, to show that the moved
    // folder is the one that was checked.
    const auto checkFolder = [&](const QByteArray& entry) {
        FileDescriptor folder(::openat(directory, entry.constData(), directoryOpenFlags));
        if (!folder.isValid())
            throw StoreError::unsafeFilesystem();
        store.checkDirectory(folder.get());
        if (identityOf(statDescriptor(folder.get())) != identity)
            throw StoreError::unsafeFilesystem();
    };
    checkFolder(name);
    runHook(hooks.beforeDirectoryRemoval);

    // The folder keeps its contents while it is moved aside, so moving it back restores
    // everything.
    const QByteArray aside = temporaryName(".directory");
    if (!renameExclusive(directory, name, aside))
        throw StoreError::unsafeFilesystem();
    std::optional<SchedulingFileIdentity> moved;
    try {
        moved = store.probeIdentity(directory, aside, Probe::entry);
    } catch (...) {
        throw StoreError::rollbackFailed();
    }
    if (!moved)
        throw StoreError::rollbackFailed();

    // Holds 0 or the reason for not deleting. EPERM stands for a failed check, so that it takes
    // the error path below and not the one for a folder that is not empty.
    int failure = 0;
    if (!succeeds([&] { checkFolder(aside); }))
        failure = EPERM;
    else if (::unlinkat(directory, aside.constData(), AT_REMOVEDIR) != 0)
        failure = errno;
    if (failure == 0) {
        flush(directory, StoreError::rollbackFailed());
        return true;
    }
    if (!store.restoreEntry(directory, aside, name, *moved))
        throw StoreError::rollbackFailed();
    // Systems may report a folder with contents by either code. It is back under its name by now,
    // so this is a plain false and no error.
    if (failure == ENOTEMPTY || failure == EEXIST)
        return false;
    throw StoreError::unsafeFilesystem();
}

// Runs `body` while holding an exclusive lock on a file, which is created on first use and left in
// place. Removing it would let another process lock a new file of the same name at the same time.
// The lock belongs to the process, and closing any descriptor of this file in it releases the
// lock, so `body` must not open and close the file.
void POSIXSchedulingFileStore::withTransactionLock(const QString& path, double timeoutSeconds,
                                                   const std::function<void()>& body) const
{
    const Store store(*this);
    const Store::Parent parent = store.openParent(path);
    const int directory = parent.directory.get();
    const QByteArray& name = parent.name;
    auto probed = store.probeIdentity(directory, name, Probe::ownedFile);

    FileDescriptor file;
    bool createdNow = false;
    if (!probed) {
        runHook(hooks.beforeInitialLockOpen);
        // O_EXCL tells whether this process made the file, and only the maker sets its mode.
        file = FileDescriptor(
            ::openat(directory, name.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (file.isValid()) {
            createdNow = true;
        } else if (errno == EEXIST) {
            // Another process made it meanwhile: use theirs.
            probed = store.probeIdentity(directory, name, Probe::ownedFile);
            if (!probed)
                throw StoreError::unsafeFilesystem();
        } else {
            throw StoreError::unsafeFilesystem();
        }
    }
    if (!createdNow) {
        // lockf needs a descriptor open for writing, hence O_RDWR although nothing is written.
        file = FileDescriptor(::openat(directory, name.constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
        if (!file.isValid())
            throw StoreError::unsafeFilesystem();
    }
    // Another process's file is taken only if it has the probed identity and exactly 0600; its
    // maker may not have set the mode yet, and that throws as well.
    const struct stat status = store.checkRegularFile(file.get());
    const SchedulingFileIdentity identity = identityOf(status);
    if (createdNow) {
        if (::fchmod(file.get(), 0600) != 0)
            throw StoreError::unsafeFilesystem();
        flush(file.get());
        flush(directory);
    } else if (identity != *probed || permissionBits(status) != 0600) {
        throw StoreError::unsafeFilesystem();
    }

    // The steady clock is unaffected by changes to the system time. A negative timeout is raised
    // to 0 here, but the loop consults the deadline only for a positive one.
    const auto deadline = std::chrono::steady_clock::now()
        + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(timeoutSeconds > 0 ? timeoutSeconds : 0));
    // One attempt comes before the time is looked at, so a free lock is taken even with a tiny
    // timeout. With 2 seconds, the first refusal after 2 seconds throws; with 0 or less, it keeps
    // trying until the lock is free.
    for (;;) {
        if (::lockf(file.get(), F_TLOCK, 0) == 0)
            break;
        if (errno == EINTR)
            continue;
        // Either code means that another process holds the lock; other errors would not go away by
        // waiting.
        if (errno != EACCES && errno != EAGAIN)
            throw StoreError::unsafeFilesystem();
        if (timeoutSeconds > 0 && std::chrono::steady_clock::now() >= deadline)
            throw StoreError::transactionLockTimedOut();
        std::this_thread::sleep_for(lockRetryInterval);
    }

    // Closing the descriptor releases the lock too; unlock first all the same.
    struct Unlock
    {
        int fd;
        ~Unlock() { ::lockf(fd, F_ULOCK, 0); }
    } unlock{file.get()};
    // While this process waited, the name may have been given to another file. A lock on the old
    // one would not keep out processes that open the new one.
    if (store.probeIdentity(directory, name, Probe::ownedFile) != identity)
        throw StoreError::unsafeFilesystem();
    // If it throws, `unlock` still releases the lock, and it does so before `file` closes, as it
    // was declared later.
    body();
}

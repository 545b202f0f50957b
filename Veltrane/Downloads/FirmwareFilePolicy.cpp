/*
 * Decides which firmware URLs may be fetched and which library files may be trashed or deleted. A
 * URL goes through an optional http rewrite, then the host and path check, then the file name
 * rule, and a refusal comes back as false or nothing. A file is judged by path in
 * validateFirmwareFile, which validatedAndOpened runs before and after opening it to obtain a
 * device and inode pair. Both removal methods start from that result, and permanent deletion
 * compares the pair again around its rename. Refused files throw FirmwareFilePolicyError.
 */
#include "Downloads/FirmwareFilePolicy.h"

#include "Downloads/FileDescriptor.h"
#include "Downloads/FirmwareFilePolicyError.h"
#include "Model/IPSWError.h"
#include "Model/SafeFirmwareFileName.h"
#include "Net/TrustedURL.h"
#include "Platform/Trash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

using Kind = FirmwareFilePolicyError::Kind;

// Being noreturn, it can end a function that must return a value, as in validateFirmwareFile.
[[noreturn]] void fail(Kind kind)
{
    throw FirmwareFilePolicyError(kind);
}

// Both numbers are needed, since an inode number is unique only within one file system.
struct PolicyFileIdentity
{
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const PolicyFileIdentity&) const = default;
};

PolicyFileIdentity policyIdentityOf(const struct stat& st)
{
    return {st.st_dev, st.st_ino};
}

QByteArray encoded(const QString& path)
{
    return QFile::encodeName(path);
}

// The path of a file URL with "." and ".." removed lexically (no link resolved).
QString standardizedPath(const QUrl& url)
{
    return QDir::cleanPath(url.toLocalFile());
}

// The path with its symbolic links resolved when that is possible; the path itself when not.
QString resolvedPath(const QString& path)
{
    // canonicalFilePath is empty for a path that does not exist, hence the fallback.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? path : canonical;
}

// Empty parts are dropped, so "/data//fw/" gives "data" and "fw", and "/" gives an empty list.
QStringList componentsOf(const QString& path)
{
    return path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

// The extension of the last path component: the text after its last "." when that dot is
// not the first character; empty otherwise.
QString extensionOf(const QString& path)
{
    const QString name = path.section(QLatin1Char('/'), -1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // ".ipsw" has its dot at 0 and "readme" gives -1, so neither has an extension; "a.tar.xz"
    // gives "xz".
    if (dot <= 0)
        return {};
    return name.mid(dot + 1);
}

struct OpenedCheck
{
    QUrl url;
    PolicyFileIdentity identity;
};

// Ties a path to one particular file: the path is validated, opened, validated again, and then
// compared with what the descriptor holds.
OpenedCheck validatedAndOpened(const QUrl& file, const QList<QUrl>& managedDirectories,
                               const QSet<QString>& allowedExtensions)
{
    const QUrl first = FirmwareFilePolicy::validateFirmwareFile(file, managedDirectories, allowedExtensions);
    // O_NONBLOCK: a FIFO swapped in must not block the open.
    const FileDescriptor fd(
        ::open(encoded(first.toLocalFile()).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (!fd.isValid())
        fail(Kind::notRegularFile);
    struct stat opened{};
    // fstat asks the descriptor, so the answer concerns the opened file even if the name has since
    // been given to another.
    if (::fstat(fd.get(), &opened) != 0 || !S_ISREG(opened.st_mode))
        fail(Kind::notRegularFile);
    const QUrl second = FirmwareFilePolicy::validateFirmwareFile(first, managedDirectories, allowedExtensions);
    struct stat now{};
    // While fd is open its inode cannot be reused, so equal numbers here mean the same file and
    // not a new one that inherited the number.
    if (::lstat(encoded(second.toLocalFile()).constData(), &now) != 0
        || policyIdentityOf(now) != policyIdentityOf(opened))
        fail(Kind::fileChanged);
    return {second, policyIdentityOf(opened)};
}

// Puts a file moved aside back under its name, never replacing what may have appeared there.
bool restoreName(int dirFd, const char* aside, const char* name)
{
    if (::renameat2(dirFd, aside, dirFd, name, RENAME_NOREPLACE) == 0)
        return true;
    // EINVAL and ENOSYS mean the flag or the call is not supported. Any other error, such as
    // EEXIST for a taken name, is final and leaves the file under its aside name.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the no-replace rename: link under the name (fails when taken),
    // then drop the aside name.
    if (::linkat(dirFd, aside, dirFd, name, 0) != 0)
        return false;
    ::unlinkat(dirFd, aside, 0);
    return true;
}

} // namespace

const QSet<QString>& FirmwareFilePolicy::trustedFirmwareDownloadHosts()
{
    return TrustedHosts::defaults().firmwareDownloadHosts;
}

const QHash<QString, QStringList>& FirmwareFilePolicy::trustedMetadataHostPaths()
{
    return TrustedHosts::defaults().metadataHostPaths;
}

const QSet<QString>& FirmwareFilePolicy::firmwareFileExtensions()
{
    static const QSet<QString> extensions = {QStringLiteral("ipsw")};
    return extensions;
}

const QSet<QString>& FirmwareFilePolicy::libraryFileExtensions()
{
    // Entries are lower case because validateFirmwareFile lowers the extension before looking it
    // up.
    static const QSet<QString> extensions = {QStringLiteral("ipsw"), QStringLiteral("zip"), QStringLiteral("xz")};
    return extensions;
}

bool FirmwareFilePolicy::containsNonHexDigit(QStringView text)
{
    for (QChar c : text) {
        const char16_t u = c.unicode();
        // Plain ASCII ranges, so digits of other scripts count as non-hex. Empty text yields
        // false, which leaves a length check to the caller.
        const bool hex = (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
        if (!hex)
            return true;
    }
    return false;
}

bool FirmwareFilePolicy::containsControlCharacters(QStringView text)
{
    return SafeFirmwareFileName::containsControlCharacters(text);
}

QString FirmwareFilePolicy::validatedFirmwareFileName(const QString& name)
{
    if (!SafeFirmwareFileName::isSafe(name))
        throw IPSWError::unsafeFilename(name);
    return name;
}

bool FirmwareFilePolicy::isTrustedFirmwareDownloadURL(const QUrl& url, const TrustedHosts& hosts)
{
    // The set lookup matches the whole host, so a subdomain of a listed host is refused.
    const std::optional<TrustedURL::Path> path = TrustedURL::checkedPath(
        url, hosts.port, [&](const QString& host) { return hosts.firmwareDownloadHosts.contains(host); });
    // last() below needs at least one segment.
    if (!path || path->segments.isEmpty())
        return false;
    try {
        validatedFirmwareFileName(path->segments.last());
    } catch (const IPSWError&) {
        return false;
    }
    return true;
}

std::optional<QUrl> FirmwareFilePolicy::trustedFirmwareDownloadURL(const QUrl& url, const TrustedHosts& hosts)
{
    QUrl candidate = url;
    if (url.isValid() && url.scheme().toLower() == QLatin1String("http") && url.port() == -1) {
        const QString host = url.host(QUrl::FullyDecoded).toLower();
        QString upgraded;
        // A host that is itself in the download set keeps its name; the alias table is consulted
        // only for others.
        if (hosts.firmwareDownloadHosts.contains(host))
            upgraded = host;
        else if (const auto alias = hosts.plainHttpFirmwareHosts.constFind(host);
                 alias != hosts.plainHttpFirmwareHosts.constEnd())
            upgraded = alias.value();
        if (!upgraded.isEmpty()) {
            candidate.setScheme(QStringLiteral("https"));
            candidate.setHost(upgraded);
        }
    }
    // The rewrite grants nothing by itself: changed or not, the candidate must pass the full
    // check.
    if (!isTrustedFirmwareDownloadURL(candidate, hosts))
        return std::nullopt;
    return candidate;
}

QUrl FirmwareFilePolicy::managedFirmwareDirectory(const DeviceCategory& category,
                                                  const FirmwareFolderEnvironment& environment)
{
    // An unset callback counts as no custom folder, because calling an empty std::function would
    // throw.
    const std::optional<QString> custom =
        environment.customDownloadDirectory ? environment.customDownloadDirectory() : std::nullopt;
    QString folder;
    if (custom) {
        folder = QDir(*custom).filePath(category.customFolderName());
    } else {
        // Without a probe, access counts as refused. This is tested before the folder is looked up
        // or created.
        if (!environment.hasFullDiskAccess || !environment.hasFullDiskAccess())
            throw IPSWError::fullDiskAccessRequired();
        folder = category.systemFolder(environment.home ? environment.home() : QDir::homePath());
    }
    folder = QDir::cleanPath(folder);
    // lstat also sees a link under the name, so creation runs only when the lookup itself fails.
    struct stat st{};
    if (::lstat(encoded(folder).constData(), &st) != 0)
        std::filesystem::create_directories(std::filesystem::path(encoded(folder).toStdString()));
    return QUrl::fromLocalFile(folder);
}

QList<QUrl> FirmwareFilePolicy::allManagedFirmwareDirectories(const FirmwareFolderEnvironment& environment)
{
    QList<QUrl> folders;
    for (const DeviceCategory& category : DeviceCategory::managedCategories()) {
        // Different exception types can arrive here, such as IPSWError for refused access and
        // filesystem_error from a failed creation.
        try {
            folders.append(managedFirmwareDirectory(category, environment));
        } catch (...) {
            // A folder that cannot be had is left out.
        }
    }
    return folders;
}

QUrl FirmwareFilePolicy::validateFirmwareFile(const QUrl& file, const QList<QUrl>& managedDirectories,
                                              const QSet<QString>& allowedExtensions)
{
    if (!file.isLocalFile())
        fail(Kind::notFileURL);
    const QString standardized = standardizedPath(file);
    if (!allowedExtensions.contains(extensionOf(standardized).toLower()))
        fail(Kind::unsupportedFileType);
    struct stat st{};
    // The link test has to come before resolvedPath, which would replace a link by its target and
    // hide it.
    if (::lstat(encoded(standardized).constData(), &st) != 0)
        fail(Kind::notRegularFile);
    if (S_ISLNK(st.st_mode))
        fail(Kind::symbolicLink);

    // File and folder are both resolved, so a managed folder reached through a link still matches.
    const QString resolvedFile = resolvedPath(standardized);
    const QStringList fileComponents = componentsOf(resolvedFile);
    for (const QUrl& directory : managedDirectories) {
        if (!directory.isLocalFile())
            continue;
        const QStringList folderComponents = componentsOf(resolvedPath(standardizedPath(directory)));
        // The file must lie deeper than the folder, so the folder itself never passes.
        if (folderComponents.size() >= fileComponents.size())
            continue;
        bool inside = true;
        // Whole components are compared: "/data/fw" contains "/data/fw/sub/a.ipsw" but not
        // "/data/fw2/a.ipsw", which a plain string prefix would let in.
        for (qsizetype i = 0; i < folderComponents.size() && inside; ++i)
            inside = folderComponents.at(i) == fileComponents.at(i);
        if (!inside)
            continue;
        struct stat resolved{};
        // Turns away a directory that merely bears an allowed extension.
        if (::stat(encoded(resolvedFile).constData(), &resolved) != 0 || !S_ISREG(resolved.st_mode))
            fail(Kind::notRegularFile);
        // The unresolved form is returned, so links in parent folders remain in the path; deletion
        // resolves the parent itself.
        return QUrl::fromLocalFile(standardized);
    }
    // Also reached when the folder list is empty or holds no local URL.
    fail(Kind::outsideManagedDirectory);
}

QUrl FirmwareFilePolicy::validatedManagedFirmwareFile(const QUrl& file, const QList<QUrl>& managedDirectories,
                                                      const QSet<QString>& allowedExtensions)
{
    return validatedAndOpened(file, managedDirectories, allowedExtensions).url;
}

void FirmwareFilePolicy::trashManagedFirmwareFile(const QUrl& file, const QList<QUrl>& managedDirectories,
                                                  const QSet<QString>& allowedExtensions)
{
    const QUrl checked = validatedManagedFirmwareFile(file, managedDirectories, allowedExtensions);
    Trash::moveToTrash(checked.toLocalFile());
}

void FirmwareFilePolicy::deleteManagedFirmwareFilePermanently(const QUrl& file, const QList<QUrl>& managedDirectories,
                                                              const QSet<QString>& allowedExtensions,
                                                              const std::function<void()>& beforeRemoval)
{
    const OpenedCheck checked = validatedAndOpened(file, managedDirectories, allowedExtensions);
    const QString path = checked.url.toLocalFile();
    // "/data/fw/a.ipsw" splits into parent "/data/fw" and name "a.ipsw", since the calls below
    // work on a name relative to an open folder.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString name = slash >= 0 ? path.mid(slash + 1) : QString();
    if (slash < 0 || name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        fail(Kind::notRegularFile);
    // The parent with its links resolved: a managed folder may be reached through a link.
    const QString parent = resolvedPath(slash == 0 ? QStringLiteral("/") : path.left(slash));
    // The open descriptor pins the folder: renaming or replacing it later does not redirect the
    // calls that use dirFd.
    const FileDescriptor dirFd(::open(encoded(parent).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dirFd.isValid())
        fail(Kind::notRegularFile);

    const QByteArray fileName = encoded(name);
    struct stat relative{};
    if (::fstatat(dirFd.get(), fileName.constData(), &relative, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(relative.st_mode))
        fail(Kind::fileChanged);
    struct stat byPath{};
    // The name in the open folder, the full path and the identity from the first check must all
    // agree, which also shows that dirFd is the folder the path leads to.
    if (::lstat(encoded(path).constData(), &byPath) != 0 || policyIdentityOf(byPath) != policyIdentityOf(relative)
        || policyIdentityOf(relative) != checked.identity)
        fail(Kind::fileChanged);

    // If this callback throws, the file is still under its own name.
    if (beforeRemoval)
        beforeRemoval();

    // Unlinking by name would remove whatever is under the name at that instant. Move the
    // name aside first (atomic), then look at what was moved.
    const QByteArray aside = QByteArray(".veltrane-") + QUuid::createUuid().toByteArray(QUuid::WithoutBraces).toUpper()
        + QByteArray(".deleting");
    // A plain renameat would replace an existing target, so the aside name carries a fresh UUID.
    if (::renameat(dirFd.get(), fileName.constData(), dirFd.get(), aside.constData()) != 0)
        fail(Kind::fileChanged);
    struct stat moved{};
    // A failed fstatat counts as a different file, so nothing is unlinked without a positive
    // match.
    const bool same = ::fstatat(dirFd.get(), aside.constData(), &moved, AT_SYMLINK_NOFOLLOW) == 0
        && S_ISREG(moved.st_mode) && policyIdentityOf(moved) == checked.identity;
    if (!same) {
        // The result of restoreName is not consulted: the caller gets fileChanged whether or not
        // the name could be put back.
        restoreName(dirFd.get(), aside.constData(), fileName.constData());
        fail(Kind::fileChanged);
    }
    if (::unlinkat(dirFd.get(), aside.constData(), 0) != 0) {
        restoreName(dirFd.get(), aside.constData(), fileName.constData());
        fail(Kind::fileChanged);
    }
}

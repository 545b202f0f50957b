/*
 * Lets the user choose a cloud folder, remembers it as a bookmark and copies files into it. The
 * stored bookmark is the source of truth: each copy and each check resolves it anew, while the
 * folder name is kept only for display. chooseFolder() writes the bookmark after the choice has
 * passed its checks, and copyToICloud() reports its progress through the upload state. The two
 * setters emit their signal only when the value really changes.
 */
#include "Downloads/ICloudDestinationService.h"

#include "Downloads/ICloudDestinationError.h"
#include "Downloads/ReplacingFileCopy.h"
#include "Platform/FileBookmark.h"
#include "Platform/Paths.h"
#include "Platform/UserDefaults.h"
#include "Platform/WorkspaceLoadGate.h"
#include "Support/Async/AwaitFuture.h"
#include "Support/L10n/L10n.h"
#include "Support/Problems/ErrorDescription.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

ICloudDestinationService::ICloudDestinationService(UserDefaults& defaults, WorkspaceLoadGate& loadGate,
                                                   QString driveRoot, QObject* parent)
    : QObject(parent), m_defaults(defaults), m_loadGate(loadGate), m_driveRoot(std::move(driveRoot))
{
    // Assigned directly, without a signal, as nothing can be connected during construction.
    if (const std::optional<QString> folder = resolvedFolder(m_defaults))
        m_selectedFolderName = QFileInfo(*folder).fileName();
}

QString ICloudDestinationService::driveRoot(const UserDefaults& defaults)
{
    // A setting of blanks only trims to empty and counts as not set.
    const QString configured = defaults.stringValue(QString::fromLatin1(driveRootKey)).value_or(QString()).trimmed();
    // A relative path is taken from the current directory, and "/a/../b" becomes "/b". Symbolic
    // links stay as they are here; isInsideDrive() resolves them.
    if (!configured.isEmpty())
        return QDir::cleanPath(QFileInfo(configured).absoluteFilePath());
#ifdef Q_OS_MACOS
    return QDir(Paths::library()).filePath(QStringLiteral("Mobile Documents"));
#else
    return {};
#endif
}

void ICloudDestinationService::chooseFolder()
{
    if (m_loadGate.isLoading())
        return;
    OpenPanelRequest request;
    request.canChooseFiles = false;
    request.canChooseDirectories = true;
    request.allowsMultipleSelection = false;
    request.message = L10n::tr(QStringLiteral("icloud.folder.choose_detail"));
    const std::optional<QUrl> chosen = m_loadGate.runModal(request);
    if (!chosen)
        return;

    // A URL that is not a local file gives an empty path, which isInsideDrive() rejects.
    const QString folder = chosen->toLocalFile();
    if (!isInsideDrive(folder)) {
        setUploadState(ICloudUploadState::failed(ICloudDestinationError::containerNotFound().errorDescription()));
        return;
    }
    // Created before anything is stored, so a failure here leaves the earlier bookmark and folder
    // name in place.
    FileBookmark bookmark;
    try {
        bookmark = FileBookmark::create(folder);
    } catch (...) {
        setUploadState(ICloudUploadState::failed(describeError(std::current_exception())));
        return;
    }
    m_defaults.setValue(QString::fromLatin1(bookmarkKey), bookmark.data());
    setSelectedFolderName(QFileInfo(bookmark.path).fileName());
    setUploadState(ICloudUploadState::idle());
}

// The URL is taken by value because the coroutine still needs it after suspending, when a caller's
// temporary may be gone.
QCoro::Task<QUrl> ICloudDestinationService::copyToICloud(QUrl file)
{
    // Resolved before the state changes, so a missing folder throws without ever showing copying.
    const std::optional<QString> folder = resolvedFolder(m_defaults);
    if (!folder)
        throw ICloudDestinationError::containerNotFound();
    const QUrl destination = QUrl::fromLocalFile(QDir(*folder).filePath(QFileInfo(file.toLocalFile()).fileName()));
    setUploadState(ICloudUploadState::copying());

    // The service may be destroyed while the copy runs. After the await, members are reached only
    // through this pointer; the destination and the failure live in the coroutine itself.
    QPointer<ICloudDestinationService> self(this);
    std::exception_ptr failure;
    try {
        co_await performCoordinatedCopy(file, destination);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (self)
            self->setUploadState(ICloudUploadState::failed(describeError(failure)));
        // The caller gets the original exception, even when the service is gone and no state could
        // be published.
        std::rethrow_exception(failure);
    }
    if (self)
        self->setUploadState(ICloudUploadState::completed(destination));
    co_return destination;
}

// Static, and the worker's lambda owns copies of both paths, so the copy does not depend on the
// service staying alive.
QCoro::Task<void> ICloudDestinationService::performCoordinatedCopy(QUrl from, QUrl to)
{
    const QString source = from.toLocalFile();
    const QString destination = to.toLocalFile();
    QFuture<void> copy = QtConcurrent::run([source, destination] { ReplacingFileCopy::copy(source, destination); });
    co_await Async::await(std::move(copy));
}

bool ICloudDestinationService::restoreBookmark(const UserDefaults& defaults)
{
    return resolvedFolder(defaults).has_value();
}

std::function<bool()> ICloudDestinationService::bookmarkCheck() const
{
    // Captures the defaults rather than this, so the returned call may outlive the service but not
    // the defaults.
    const UserDefaults* defaults = &m_defaults;
    return [defaults] { return restoreBookmark(*defaults); };
}

// Gives nothing when no bookmark is stored, its data cannot be read or its target no longer
// resolves; callers treat the three alike.
std::optional<QString> ICloudDestinationService::resolvedFolder(const UserDefaults& defaults)
{
    const std::optional<QByteArray> data = defaults.dataValue(QString::fromLatin1(bookmarkKey));
    if (!data)
        return std::nullopt;
    const std::optional<FileBookmark> bookmark = FileBookmark::fromData(*data);
    if (!bookmark)
        return std::nullopt;
    const std::optional<FileBookmark::Resolution> resolution = bookmark->resolve();
    if (!resolution)
        return std::nullopt;
    return resolution->path;
}

bool ICloudDestinationService::isInsideDrive(const QString& folder) const
{
    // The canonical path resolves links and is empty for a path that does not exist. A link inside
    // the drive that points elsewhere is therefore judged by its target.
    const QString chosen = QFileInfo(folder).canonicalFilePath();
    if (chosen.isEmpty() || !QFileInfo(chosen).isDir())
        return false;
    if (m_driveRoot.isEmpty())
        return true;
    // A configured drive folder that does not exist rejects every choice, instead of lifting the
    // restriction.
    const QString root = QFileInfo(m_driveRoot).canonicalFilePath();
    if (root.isEmpty())
        return false;
    // The added slash makes the match end at a folder boundary: with root "/home/u/Drive",
    // "/home/u/Drive/fw" passes and "/home/u/Drive2" does not.
    return chosen == root || chosen.startsWith(root + QLatin1Char('/'));
}

void ICloudDestinationService::setUploadState(const ICloudUploadState& state)
{
    if (m_uploadState == state)
        return;
    m_uploadState = state;
    Q_EMIT uploadStateChanged(m_uploadState);
}

void ICloudDestinationService::setSelectedFolderName(const QString& name)
{
    if (m_selectedFolderName == name)
        return;
    m_selectedFolderName = name;
    Q_EMIT selectedFolderNameChanged(m_selectedFolderName);
}

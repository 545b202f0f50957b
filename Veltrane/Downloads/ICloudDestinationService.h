#pragma once

#include "Downloads/ICloudUploadState.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class UserDefaults;
class WorkspaceLoadGate;

// Copies finished firmware files into the user's cloud folder. On macOS that is a folder of
// iCloud Drive ("~/Library/Mobile Documents"). Linux has no iCloud Drive: there the cloud
// folder is any folder the user picks, normally one that their cloud client keeps in sync,
// unless the hidden setting driveRootKey names a drive folder, which the choice must then
// lie inside (or be). The chosen folder is kept as a FileBookmark under
// "iCloudDestinationBookmark" in the user defaults.
//
// Main thread; the copy itself runs on a worker thread (ReplacingFileCopy) while
// copyToICloud() is suspended. Two copies may overlap; uploadState shows the one that
// changed it last.
class ICloudDestinationService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(ICloudUploadState uploadState READ uploadState NOTIFY uploadStateChanged)
    Q_PROPERTY(QString selectedFolderName READ selectedFolderName NOTIFY selectedFolderNameChanged)

public:
    static constexpr const char* bookmarkKey = "iCloudDestinationBookmark";
    // Optional hidden text setting: the folder that stands for iCloud Drive on this computer.
    static constexpr const char* driveRootKey = "iCloudDriveRootPath";

    // Reads the stored bookmark and publishes its folder's name ("" when none resolves).
    // `driveRoot`: the folder a choice must lie in, or "" for any folder.
    ICloudDestinationService(UserDefaults& defaults, WorkspaceLoadGate& loadGate, QString driveRoot,
                             QObject* parent = nullptr);

    // The drive folder: the text under driveRootKey when it is set and not blank; else, on
    // macOS, "~/Library/Mobile Documents", and elsewhere "" (any folder may be chosen).
    static QString driveRoot(const UserDefaults& defaults);

    ICloudUploadState uploadState() const { return m_uploadState; }
    QString selectedFolderName() const { return m_selectedFolderName; }

    // Lets the user pick the folder through the load gate (nothing while a catalogue load
    // runs, nothing when the panel is cancelled or cut short). A choice that is not a folder,
    // or lies outside the drive folder when there is one, sets failed with
    // "icloud.error.container_not_found" and keeps the previous choice;
    // otherwise the bookmark is stored, the name published and the state set to idle.
    void chooseFolder();

    // Copies `file` under its own name into the chosen folder, replacing a file of that
    // name, and returns the copy's URL. Throws ICloudDestinationError::containerNotFound
    // (state unchanged) when no chosen folder resolves; otherwise publishes copying and then
    // completed, or failed with the error's text before rethrowing it. The source stays.
    QCoro::Task<QUrl> copyToICloud(QUrl file);

    // ReplacingFileCopy::copy(from, to) on a worker thread.
    static QCoro::Task<void> performCoordinatedCopy(QUrl from, QUrl to);

    // Whether a bookmark is stored and still resolves (stale ones count). Reads only the
    // defaults; any thread.
    static bool restoreBookmark(const UserDefaults& defaults);
    // restoreBookmark() over this service's defaults, as a call any thread may make (it
    // holds the defaults, which outlive the service's users).
    std::function<bool()> bookmarkCheck() const;

Q_SIGNALS:
    void uploadStateChanged(const ICloudUploadState& state);
    void selectedFolderNameChanged(const QString& name);

private:
    static std::optional<QString> resolvedFolder(const UserDefaults& defaults);
    bool isInsideDrive(const QString& folder) const;
    void setUploadState(const ICloudUploadState& state);
    void setSelectedFolderName(const QString& name);

    UserDefaults& m_defaults;
    WorkspaceLoadGate& m_loadGate;
    QString m_driveRoot;
    ICloudUploadState m_uploadState;
    QString m_selectedFolderName;
};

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

// Copies finished firmware files into a folder of the user's iCloud Drive. This system has
// no iCloud Drive of its own: the drive is a folder (by default "~/Library/Mobile
// Documents", see driveRoot) that a sync client of the user's keeps in the cloud, and a
// folder counts as an iCloud Drive folder when it lies inside it (or is it). The chosen
// folder is kept as a FileBookmark under "iCloudDestinationBookmark" in the user defaults.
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
    // Optional text setting: the folder that stands for iCloud Drive on this computer.
    static constexpr const char* driveRootKey = "iCloudDriveRootPath";

    // Reads the stored bookmark and publishes its folder's name ("" when none resolves).
    ICloudDestinationService(UserDefaults& defaults, WorkspaceLoadGate& loadGate, QString driveRoot,
                             QObject* parent = nullptr);

    // The drive folder: the text under driveRootKey when it is set and not blank, else
    // "~/Library/Mobile Documents".
    static QString driveRoot(const UserDefaults& defaults);

    ICloudUploadState uploadState() const { return m_uploadState; }
    QString selectedFolderName() const { return m_selectedFolderName; }

    // Lets the user pick the folder through the load gate (nothing while a catalogue load
    // runs, nothing when the panel is cancelled or cut short). A folder outside the drive
    // sets failed with "icloud.error.container_not_found" and keeps the previous choice;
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

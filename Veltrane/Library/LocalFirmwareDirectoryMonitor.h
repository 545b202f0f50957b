#pragma once

#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

class QFileSystemWatcher;

// Watches the top managed firmware folders (inotify through QFileSystemWatcher) and calls
// a handler whenever an entry in one of them is created, removed, renamed or written.
// Subfolders are not watched: a change inside one reaches the library at its next scan.
// Bursts of events are not coalesced here; the handler is expected to debounce
// (requestLibraryRefresh does).
//
// Main thread: the handler runs on the thread that owns the monitor, never during start().
class LocalFirmwareDirectoryMonitor : public QObject
{
    Q_OBJECT

public:
    explicit LocalFirmwareDirectoryMonitor(QObject* parent = nullptr);
    ~LocalFirmwareDirectoryMonitor() override;

    // Stops, then watches each folder in order; a folder that cannot be watched (missing,
    // unreadable, not a local folder) is skipped and the others are watched.
    void start(const QList<QUrl>& folders, std::function<void()> handler);
    // Ends every watch; no handler call follows.
    void stop();

    // The paths watched now, in start order.
    const QStringList& watchedFolders() const { return m_watchedFolders; }

private:
    std::unique_ptr<QFileSystemWatcher> m_watcher;
    std::function<void()> m_handler;
    QStringList m_watchedFolders;
};

#include "Library/LocalFirmwareDirectoryMonitor.h"

#include <QFileInfo>
#include <QFileSystemWatcher>

LocalFirmwareDirectoryMonitor::LocalFirmwareDirectoryMonitor(QObject* parent) : QObject(parent) {}

LocalFirmwareDirectoryMonitor::~LocalFirmwareDirectoryMonitor()
{
    stop();
}

void LocalFirmwareDirectoryMonitor::start(const QList<QUrl>& folders, std::function<void()> handler)
{
    stop();
    if (folders.isEmpty())
        return;
    // A new watcher for every start: events still queued for the folders of the previous
    // one die with it, so they never reach the new handler.
    m_watcher = std::make_unique<QFileSystemWatcher>();
    m_handler = std::move(handler);
    for (const QUrl& folder : folders) {
        if (!folder.isLocalFile())
            continue;
        const QString path = folder.toLocalFile();
        if (!QFileInfo(path).isDir() || !m_watcher->addPath(path))
            continue;
        m_watchedFolders.append(path);
    }
    connect(m_watcher.get(), &QFileSystemWatcher::directoryChanged, this, [this] {
        if (m_handler)
            m_handler();
    });
}

void LocalFirmwareDirectoryMonitor::stop()
{
    if (m_watcher) {
        m_watcher->disconnect(this);
        m_watcher.reset();
    }
    m_handler = nullptr;
    m_watchedFolders.clear();
}

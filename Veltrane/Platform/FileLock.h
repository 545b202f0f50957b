#pragma once

#include <QString>

// An exclusive advisory lock on a lock file (flock), held for the object's life. Every
// process (and every store in one process) that opens the same lock file with this class
// waits for the others. The lock file is created (mode 0600) when missing and never
// removed: removing it would let two holders lock two different files. A link in its
// place is not followed.
class FileLock
{
public:
    // Blocks until the lock is held, or fails (isHeld() false, error() says why) when the
    // lock file cannot be opened or locked.
    explicit FileLock(const QString& lockPath);
    ~FileLock();

    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool isHeld() const { return m_fd >= 0; }
    const QString& error() const { return m_error; }

private:
    int m_fd = -1;
    QString m_error;
};

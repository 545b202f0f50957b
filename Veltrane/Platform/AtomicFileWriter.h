#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// Writes a whole file so that readers see either the old or the new contents, never a
// mix: the bytes go to a temporary file in the same folder (created exclusively), which
// is forced to disk and then renamed over the target; the folder is synced afterwards.
// With Durability::renameOnly the two syncs are left out (for large files written often,
// where a forced write would cost more than the caller may take; replacing a file by
// rename still makes the file system write the data before the rename).
// The folder is created when missing. On any failure the temporary file is removed and
// the previous file is left as it was.
class AtomicFileWriter
{
public:
    // Called with the temporary file's path once it is written and synced, just before
    // the rename; returning false fails the write there (a seam for tests).
    using BeforeRename = std::function<bool(const QString& temporaryPath)>;

    enum class Durability { forcedToDisk, renameOnly };

    explicit AtomicFileWriter(unsigned permissions = 0600, Durability durability = Durability::forcedToDisk)
        : m_permissions(permissions), m_durability(durability)
    {
    }

    void setBeforeRename(BeforeRename hook) { m_beforeRename = std::move(hook); }

    // Returns false and sets `error` (when given) to what failed.
    bool write(const QString& path, const QByteArray& bytes, QString* error = nullptr) const;

private:
    unsigned m_permissions;
    Durability m_durability;
    BeforeRename m_beforeRename;
};

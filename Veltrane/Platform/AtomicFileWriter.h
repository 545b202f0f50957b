#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>

// Writes a whole file so that readers see either the old or the new contents, never a
// mix: the bytes go to a temporary file in the same folder (created exclusively), which
// is forced to disk and then renamed over the target; the folder is synced afterwards.
// With Durability::renameOnly the two syncs are left out (for copies that may be lost,
// such as a backup: after a power cut some file systems bring a renamed but unsynced file
// back empty).
// The folder is created when missing. On any failure the temporary file is removed and
// the previous file is left as it was.
//
// The temporary file is named ".<target name>.XXXXXX" (six letters or digits). A writer
// killed before its rename leaves one behind; removeStaleTemporaries() clears them.
class AtomicFileWriter
{
public:
    // Called with the temporary file's path once it is written and synced, just before
    // the rename; returning false fails the write there (a seam for tests).
    using BeforeRename = std::function<bool(const QString& temporaryPath)>;

    // The steps that make a write durable, in the order they happen (a seam for tests).
    enum class Step {
        dataSynced,   // path: the temporary file, after its data reached the disk
        renamed,      // path: the target, after the temporary file was renamed over it
        folderSynced, // path: the folder, after the rename was forced to disk
    };
    using StepObserver = std::function<void(Step step, const QString& path)>;

    enum class Durability { forcedToDisk, renameOnly };

    explicit AtomicFileWriter(unsigned permissions = 0600, Durability durability = Durability::forcedToDisk)
        : m_permissions(permissions), m_durability(durability)
    {
    }

    Durability durability() const { return m_durability; }

    void setBeforeRename(BeforeRename hook) { m_beforeRename = std::move(hook); }
    void setStepObserver(StepObserver observer) { m_stepObserver = std::move(observer); }

    // Returns false and sets `error` (when given) to what failed.
    bool write(const QString& path, const QByteArray& bytes, QString* error = nullptr) const;

    // How old a temporary file must be before another process may call it abandoned: a
    // live writer of even a large file renames it long before.
    static constexpr std::chrono::seconds staleAge{120};

    // Removes the temporary files an earlier writer of `targetPath` left behind: only
    // entries of the folder named as this writer names them, that are regular files (a
    // link is never followed), owned by this user and last changed at least `minimumAge`
    // ago. Pass zero only while holding a lock that keeps every other writer of the file
    // out. Returns how many were removed; failures are skipped.
    static int removeStaleTemporaries(const QString& targetPath, std::chrono::seconds minimumAge = staleAge);

    // Whether `fileName` is a name write() gives its temporary file for `targetName`.
    static bool isTemporaryName(const QString& fileName, const QString& targetName);

private:
    unsigned m_permissions;
    Durability m_durability;
    BeforeRename m_beforeRename;
    StepObserver m_stepObserver;
};

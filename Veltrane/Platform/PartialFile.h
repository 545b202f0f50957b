#pragma once

#include <QString>

#include <optional>
#include <sys/types.h>

// An output written under a private name beside its final name and moved there only when
// it is complete: ".veltrane-<UUID>.partial" in the final file's folder, created
// exclusively with mode 0600 and without following a link. Until commit() nothing appears
// under the final name; an uncommitted partial file is removed when the object goes, so a
// writer that fails or is cancelled leaves nothing behind. Use it from one thread at a time.
class PartialFile
{
public:
    static constexpr const char* namePrefix = ".veltrane-";
    static constexpr const char* nameSuffix = ".partial";

    // Opens the folder of `finalPath` (a link to a folder is fine) and creates the partial
    // file in it. Throws std::system_error when the folder or the file cannot be had.
    explicit PartialFile(const QString& finalPath);
    ~PartialFile();
    PartialFile(const PartialFile&) = delete;
    PartialFile& operator=(const PartialFile&) = delete;

    // Open for reading and writing until commit() or discard().
    int descriptor() const { return m_fd; }
    QString path() const;
    const QString& finalPath() const { return m_finalPath; }

    // Gives the file `permissions` (when set) and renames it over the final name, replacing
    // what is there, then closes it. Throws std::system_error; the partial file is removed
    // then and the final name left as it was.
    void commit(std::optional<mode_t> permissions = std::nullopt);
    // Closes and removes the partial file; does nothing after commit().
    void discard() noexcept;

private:
    QString m_finalPath;
    QString m_folder;
    QByteArray m_finalName;
    QByteArray m_name;
    int m_folderFd = -1;
    int m_fd = -1;
    bool m_done = false;
};

#pragma once

#include "Downloads/FileDescriptor.h"

#include <QMap>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

// The private folder where transfers write their partial files, named
// ".veltrane-<UUID>.partial". Names handed in (from resume records, which come back from
// the state file) are outside input: only a plain partial name is accepted, the entry must
// be a regular file of this user with one link, and it is opened relative to the folder
// without following a link, so a record can never point a transfer at another file.
// Every member may be called from any thread.
class TransferFolder
{
public:
    struct Partial
    {
        QString name;
        std::shared_ptr<FileDescriptor> file; // open for reading and writing
        qint64 size = 0;                      // bytes in it when it was opened
    };

    explicit TransferFolder(QString path);

    // The folder the application uses: "Transfers" in its caches folder.
    static QString defaultPath();
    // ".veltrane-" + a UUID in its 8-4-4-4-12 form + ".partial".
    static bool isPartialName(const QString& name);
    // The same, or the upper-case form a commit's staging file has: every file of ours the
    // sweep may remove.
    static bool isStagingName(const QString& name);

    const QString& path() const { return m_path; }
    QString filePath(const QString& name) const;

    // Creates a new empty partial file (exclusively, mode 0600), creating the folder (mode
    // 0700) first when it is missing. Throws std::system_error.
    Partial createPartial() const;
    // Opens the partial file `name` for reuse; none when the name, the entry or its owner is
    // not acceptable or it cannot be opened.
    std::optional<Partial> openPartial(const QString& name) const;
    // Removes the partial file `name` and its resume record; anything that is not a partial
    // name is left alone.
    void remove(const QString& name) const noexcept;
    // Removes every partial file whose name is neither in `kept` nor in `busy` nor named by
    // a resume record beside it, and every resume record whose partial file is gone; returns
    // how many partial files went. Partial files changed after `notAfter` (seconds since the
    // epoch; none: no limit) stay too: they belong to an operation that is running.
    int removeUnreferenced(const QSet<QString>& kept, const QSet<QString>& busy = {},
                           std::optional<qint64> notAfter = std::nullopt) const;

    // The resume record kept beside a partial file: ".veltrane-<UUID>.resume", holding the
    // encoded record of the partial file of the same UUID.
    static QString recordNameFor(const QString& partialName);
    // Replaces the record of `partialName` durably (a private temporary file, flushed, then
    // renamed over the record, and the folder flushed). False when it could not be written.
    bool writeRecord(const QString& partialName, const QByteArray& data) const noexcept;
    // The records in the folder, by partial name (at most 64 KiB each; others are skipped).
    QMap<QString, QByteArray> records() const;

private:
    // An open descriptor of the folder (the caller closes it); throws std::system_error.
    int openFolder(bool create) const;

    QString m_path;
};

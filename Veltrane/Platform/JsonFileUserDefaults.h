#pragma once

#include "Platform/AtomicFileWriter.h"
#include "Platform/UserDefaults.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QMutex>
#include <QVariantMap>

#include <ctime>
#include <functional>
#include <optional>

// The live user defaults: one JSON document (by default ~/Library/Preferences/
// Brenhold.Veltrane.json), mode 0600, rewritten atomically (AtomicFileWriter) after every
// change.
//
// File format: a JSON object from each key to its encoded value. Values whose JSON form
// is unambiguous are written as they are; the others are wrapped in an object with
// exactly one member whose name is the type tag:
//
//   bool          true / false
//   qint64        a JSON number without fraction or exponent     42
//   QString       a JSON string                                   "text"
//   QVariantList  a JSON array of encoded values                  [1, {"real": 0.5}]
//   double        {"real": <number>}, or {"real": "nan" | "inf" | "-inf" | "-0"}
//   QByteArray    {"data": "<Base64>"}
//   QVariantMap   {"dict": {"<key>": <encoded value>, ...}}
//
// A bare JSON object is never a value, so a dictionary can hold any key. When reading,
// a bare number with a fraction or an exponent is taken as a double ("1.0", "2.50e1" and
// "-0.0" stay doubles, signed zero included), as is the number of a "real"; such an entry
// is written back in its tagged form. An entry that fits none of these forms (or null)
// reads as absent but stays in the file as it was until its key is set.
//
// Several stores (in this process or others: a relaunch, a second instance, an unattended
// run) may share the file. Writers take an advisory lock on the sibling lock file
// "<file>.lock"; under it a writer reads the file again when it changed since this store
// last read it, applies only the changes this store made, and writes. A read notices a
// change on disk (another store's write) and reads the file again first.
//
// A file that exists but cannot be read or parsed is never written over: it is moved
// aside once, under the lock, to "<file>.unreadable-<UTC timestamp>" (logged) and the
// store goes on empty. When it cannot be moved, the store keeps its changes in memory
// and refuses to write.
class JsonFileUserDefaults : public UserDefaults
{
public:
    // Reads the whole file: its bytes, or none with `error` set (a seam for tests).
    using Reader = std::function<std::optional<QByteArray>(const QString& path, QString* error)>;

    explicit JsonFileUserDefaults(QString path, AtomicFileWriter writer = AtomicFileWriter(0600), Reader reader = {});

    std::optional<QVariant> value(const QString& key) const override;
    bool setValue(const QString& key, const QVariant& value) override;
    bool removeValue(const QString& key) override;
    QStringList keys() const override;

    const QString& path() const { return m_path; }
    QString lockPath() const { return m_path + QStringLiteral(".lock"); }

    // Removes the temporary files a writer of this file left behind when it was killed
    // before its rename (see AtomicFileWriter::removeStaleTemporaries). Runs under the
    // lock, so no live writer's file is touched. Returns how many were removed.
    int removeStaleTemporaries();

    // The document form of a set of values, and back (entries that fit no form skipped).
    static QByteArray encode(const QVariantMap& values);
    static std::optional<QVariantMap> decode(const QByteArray& document);

private:
    // What identifies one version of the file on disk: a write replaces the file by
    // rename, so the inode changes with every write of any store.
    struct FileIdentity
    {
        bool exists = false;
        dev_t device = 0;
        ino_t inode = 0;
        qint64 size = 0;
        timespec modified{};
        timespec changed{};
        bool operator==(const FileIdentity& other) const;
    };
    FileIdentity identityOnDisk() const;

    // Re-reads the file when it is not the version last read or written. Takes the lock.
    void refreshIfChanged() const;
    // Reads the file (the lock held): the values on disk with this store's unsaved changes
    // on top. An unreadable file is moved aside.
    void reloadLocked() const;
    void applyPendingLocked() const;
    bool persistLocked();

    const QString m_path;
    const AtomicFileWriter m_writer;
    const Reader m_reader;
    mutable QMutex m_mutex;
    // The file's document as last read or written, entries this build cannot read included.
    mutable QJsonObject m_document;
    // What value() returns: the readable entries of m_document, then m_pending applied.
    mutable QVariantMap m_values;
    // This store's changes not yet on disk: a value, or an invalid QVariant for a removal.
    QVariantMap m_pending;
    mutable FileIdentity m_seen;
    // The file exists, could not be read, and could not be moved aside.
    mutable bool m_refusingWrites = false;
};

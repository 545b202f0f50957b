#pragma once

#include "Model/LocalFirmwareRecord.h"

#include <QHashFunctions>
#include <QList>
#include <QSet>
#include <QString>

// Which library files are shown: all of them, those of one device family (a name as
// libraryFamily() gives it), those of devices with a newer build, or those whose build is
// no longer signed. Cases in that order; equal when case and family name are equal.
class LibraryFilter
{
public:
    enum class Kind { all, family, updatable, unsignedFirmware };

    LibraryFilter() = default; // all

    static LibraryFilter all() { return LibraryFilter(Kind::all); }
    static LibraryFilter family(QString name) { return LibraryFilter(Kind::family, std::move(name)); }
    static LibraryFilter updatable() { return LibraryFilter(Kind::updatable); }
    static LibraryFilter unsignedFirmware() { return LibraryFilter(Kind::unsignedFirmware); }

    Kind kind() const { return m_kind; }
    // The family's name; empty for the other cases.
    const QString& familyName() const { return m_familyName; }

    friend bool operator==(const LibraryFilter&, const LibraryFilter&) = default;

private:
    explicit LibraryFilter(Kind kind, QString familyName = {}) : m_kind(kind), m_familyName(std::move(familyName)) {}

    Kind m_kind = Kind::all;
    QString m_familyName;
};

inline size_t qHash(const LibraryFilter& filter, size_t seed = 0) noexcept
{
    return qHashMulti(seed, int(filter.kind()), filter.familyName());
}

// The records that match `search` and pass `filter`, in their given order. Pure; any
// thread.
// - `search` is trimmed; blank matches every record. Otherwise it must be contained,
//   ignoring case, in the file name, the display name or the combined label ("name •
//   identifier", see LibraryRecordLabels).
// - `updatable` passes a record whose device identifier is in `updatableIdentifiers` (so
//   never one without an identifier); `unsignedFirmware` one whose file name is in
//   `unsignedFileNames`; `family` one whose libraryFamily() is the name exactly.
QList<LocalFirmwareRecord> filterLibraryRecords(const QList<LocalFirmwareRecord>& records, const QString& search,
                                                const LibraryFilter& filter, const QSet<QString>& updatableIdentifiers,
                                                const QSet<QString>& unsignedFileNames);
// The same choice as the indices of the records that pass, in their order (no record is
// copied).
QList<qsizetype> filteredLibraryRecordIndices(const QList<LocalFirmwareRecord>& records, const QString& search,
                                              const LibraryFilter& filter, const QSet<QString>& updatableIdentifiers,
                                              const QSet<QString>& unsignedFileNames);

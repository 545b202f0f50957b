#pragma once

#include "Library/LibrarySortKey.h"
#include "Model/LocalFirmwareRecord.h"

#include <QList>

// The order of the library's file list. Pure; any thread.
//
// By `date` the modification date (a record without one counts as the oldest), by `name`
// the display name (LibraryRecordLabels::displayName) under the localised standard order,
// by `size` the byte count; `ascending` false reverses that primary comparison only.
// Records equal under it are ordered by file name under the localised standard order,
// always ascending, whatever the direction.

// Whether `a` sorts before `b`.
bool libraryRecordPrecedes(const LocalFirmwareRecord& a, const LocalFirmwareRecord& b, LibrarySortKey key,
                           bool ascending);

// The records in that order; records equal in both comparisons keep their given order.
// Texts are compared through collation sort keys made once per distinct display name and
// once per file name that breaks a tie, never text pair by text pair.
QList<LocalFirmwareRecord> sortedLibraryRecords(const QList<LocalFirmwareRecord>& records, LibrarySortKey key,
                                                bool ascending);

// The records by file name alone under the localised standard order; equal names keep
// their given order. Made once for a library, it lets every later sort skip the tie-break.
QList<LocalFirmwareRecord> fileNameOrderedLibraryRecords(const QList<LocalFirmwareRecord>& records);
// sortedLibraryRecords for records already in file-name order: `indices` picks records of
// `records` (a list in file-name order, like fileNameOrderedLibraryRecords') in increasing
// order, and the result is those indices in the sorted order. The primary comparison alone,
// stable, keeps tied records in file-name order, so the order is the same without keying
// any file name, and no record is copied.
QList<qsizetype> sortedFileNameOrderedLibraryIndices(const QList<LocalFirmwareRecord>& records,
                                                     const QList<qsizetype>& indices, LibrarySortKey key,
                                                     bool ascending);

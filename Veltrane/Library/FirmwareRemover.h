#pragma once

#include "Library/FirmwareRemovalOutcome.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QUrl>

#include <functional>

// Removes library files, to the Trash or for good, only through the managed-file policy:
// nothing but a regular ".ipsw" file inside the managed folders is ever touched, a link is
// never followed, and a permanent delete refuses a file that was swapped after its check.
class FirmwareRemover
{
public:
    // Runs in the policy's permanent delete just before the unlink (tests swap the file there).
    using BeforeRemoval = std::function<void()>;

    // Each record in order, on the calling thread: a location where nothing is (not even a
    // dangling link) counts as removed with 0 bytes; otherwise the file is deleted for good
    // (`permanently`) or moved to the Trash, and counts with its record's size. A refusal
    // or a failure adds its error text and the next record is taken.
    static FirmwareRemovalOutcome removeFirmwareFiles(const QList<LocalFirmwareRecord>& records, bool permanently,
                                                      const QList<QUrl>& managedDirectories,
                                                      const BeforeRemoval& beforeRemoval = {});

    // The same on the global thread pool, awaited by the calling coroutine.
    static QCoro::Task<FirmwareRemovalOutcome> removeInBackground(QList<LocalFirmwareRecord> records, bool permanently,
                                                                  QList<QUrl> managedDirectories,
                                                                  BeforeRemoval beforeRemoval = {});
};

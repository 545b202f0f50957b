#pragma once

#include "Model/FirmwareCatalog.h"
#include "Model/LocalFirmwareRecord.h"
#include "Support/Json/Date.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace Json {
class JsonReader;
}

// The list of the library's Mac firmware files that the companion application Tidewell
// reads instead of scanning the library: "mac-firmware.json" in
// ~/Library/Application Support/Veltrane/Companion. This type is that file's format.
//
// The file is one pretty-printed UTF-8 JSON object with sorted keys at both levels, "/"
// never escaped and absent values left out (never null):
//   {"appVersion": "2.4", "firmware": [entries], "generatedAt": "2026-01-02T03:04:05Z",
//    "version": 1}
// and each entry
//   {"build": "24B83", "fileName": …, "identifiers": ["Mac14,2", …], "path": …,
//    "signed": true, "sizeBytes": 14837029401, "version": "15.1"}
// with "build", "version" and "signed" optional.
//
// A rebuild is written only when its entries or its format version differ from the file on
// disk, so the file keeps the time and application version of its last content change.
struct CompanionLibraryIndex
{
    struct Firmware
    {
        QString path;                   // the file's path, as the file system gives it
        QString fileName;               // its last component
        std::optional<QString> version; // read from the file name
        std::optional<QString> build;   // read from the file name
        qint64 sizeBytes = 0;           // JSON "sizeBytes"
        QStringList identifiers;        // the Mac identifiers the file serves, code-point order
        std::optional<bool> isSigned;   // JSON "signed"; none when the catalogue lacks the build

        QJsonObject toJson() const;
        // Requires "path", "fileName", "sizeBytes" and "identifiers"; ignores other keys.
        static Firmware fromJson(const Json::JsonReader& reader);

        friend bool operator==(const Firmware&, const Firmware&) = default;
    };

    static constexpr int currentVersion = 1;
    static constexpr const char* writeQueueLabel = "com.brenhold.veltrane.companion-index";
    // An old file larger than this is not read back: it differs and is replaced.
    static constexpr qint64 readLimit = 64 * 1024 * 1024;

    int version = currentVersion;
    Date generatedAt;   // JSON: ISO 8601 text in UTC, whole seconds, "Z"
    QString appVersion; // the application's short version
    QList<Firmware> firmware;

    // A Mac's identifier: the lower-cased text begins with "mac", "imac" or "virtualmac"
    // (Mac14,7, MacBookPro18,3, iMac21,1, VirtualMac2,1; not iPhone15,2).
    static bool isMacIdentifier(QStringView identifier);

    // The index of the Mac files among `records`: files named "UniversalMac_…" (letter case
    // counts) or matched to a Mac identifier. Each file lists the Mac identifiers the
    // catalogue gives its build (the build read from the file name) plus its own Mac
    // identifier, and is signed when the build is signed for any of those Macs. Entries
    // follow the file names in descending localised numeric order (14.10 above 14.9).
    // Pure; runs on the caller's thread.
    static CompanionLibraryIndex build(const QList<LocalFirmwareRecord>& records, const FirmwareCatalog& catalog,
                                       const QString& appVersion, Date generatedAt);

    // The file's bytes; none when the date cannot be written as ISO 8601 text.
    std::optional<QByteArray> encoded() const;
    // Reads a file back strictly (Json::JsonReader): throws DecodingError on any other form.
    static CompanionLibraryIndex decoded(const QByteArray& data);

    // Copies the index and `path` into a job on the index's own serial queue (one worker
    // thread, jobs in scheduling order) that runs write(); returns at once.
    static void scheduleWrite(const CompanionLibraryIndex& index, const QString& path);
    // Leaves the file at `path` alone when it reads back with the same entries and format
    // version; otherwise creates its folder and replaces it atomically. Every failure is
    // silent (the next change tries again). Any thread; throws nothing.
    static void write(const CompanionLibraryIndex& index, const QString& path);
    // Blocks until every scheduled write has run (tests and the end of the process).
    static void waitForPendingWrites();

    // ~/Library/Application Support/Veltrane/Companion/mac-firmware.json under HOME.
    static QString defaultPath();

    friend bool operator==(const CompanionLibraryIndex&, const CompanionLibraryIndex&) = default;
};

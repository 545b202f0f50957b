#pragma once

#include "Model/IPSWFirmware.h"
#include "Model/LocalFirmwareRecord.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

// One firmware build the user could restore onto a connected device: a file already in
// the library, or the newest signed catalogue build when no library file provides it.
// Equality compares every field (all of the catalogue record's).
struct DeviceFirmwareOption
{
    // Where the build comes from: a library file, or the catalogue (still to download).
    struct Source
    {
        enum class Kind { local, catalog };
        Kind kind = Kind::catalog;
        QUrl url; // the library file; empty for the catalogue

        static Source local(QUrl url) { return {Kind::local, std::move(url)}; }
        static Source catalog() { return {}; }
        bool isLocal() const { return kind == Kind::local; }

        friend bool operator==(const Source&, const Source&) = default;
    };

    QString version;                      // "17.4.1"
    QString build;                        // empty when a library file's name gives none
    Source source;                        //
    std::optional<IPSWFirmware> firmware; // the catalogue's record of this build; carries signing
    std::optional<qint64> bytes;          // the file's size, or the catalogue's

    // "local:" and the file's path, or "catalog:" and the build.
    QString id() const;

    // Reads a version or a build out of a library file name; nothing when it has none.
    using FileNameReader = std::function<std::optional<QString>(const QString& fileName)>;

    // The choices for a product type, in the order to show them: library files that fit
    // it (".ipsw" files named for it or recorded for it, whose version the reader finds;
    // one per build and path) and the newest signed, non-beta catalogue build unless a
    // library file already has its build, newest version first (a library file before
    // the catalogue build of the same version); then, newest first, the library files of
    // builds the catalogue marks as no longer signed. `catalog` is the product type's
    // catalogue list, empty when the catalogue has none.
    static QList<DeviceFirmwareOption> options(const QString& productType, const QList<IPSWFirmware>& catalog,
                                               const QList<LocalFirmwareRecord>& library,
                                               const FileNameReader& versionReader, const FileNameReader& buildReader);

    // The default choice: the first signed build, else the first library file the
    // catalogue does not know, else nothing. A build known to be unsigned never is.
    static std::optional<DeviceFirmwareOption> preferred(const QList<DeviceFirmwareOption>& options);

    friend bool operator==(const DeviceFirmwareOption&, const DeviceFirmwareOption&) = default;
};

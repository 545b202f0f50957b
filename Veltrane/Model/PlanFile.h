#pragma once

#include "Model/IPSWFirmware.h"
#include "Model/PlanTarget.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// One firmware file a resolved plan wants in the library, with every target it serves (a
// universal build serves several devices under one name). Identified by the file name.
struct PlanFile
{
    QString fileName;              // the file's name in the library folder
    IPSWFirmware firmware;         // the build of the first target that gave this name
    QString primaryIdentifier;     // that first target's device identifier
    QStringList deviceIdentifiers; // every target sharing the file, in target order
    QStringList deviceNames;       // their device names, in the same order

    const QString& id() const { return fileName; }

    // Whether the name passes the firmware file-name check. A name that fails it (only a
    // fallback name can) still finds a library file of that exact name, but the plan
    // never records it in a ledger, so no cleanup ever acts on it, and a download of it
    // would be refused.
    bool hasSafeFileName() const;

    using FileNameFunction = std::function<std::optional<QString>(const IPSWFirmware&)>;

    // The targets grouped by file name, in the order the names first appear. A target's
    // name is `fileName(build)`; when that gives none, the last path component of the
    // build's URL when the URL parses (a scheme and at least one non-empty path segment),
    // otherwise "<identifier>_<version>_<buildid>.ipsw". Later targets of a name add their
    // identifier and name to the first target's file.
    static QList<PlanFile> plannedFiles(const QList<PlanTarget>& targets,
                                        const FileNameFunction& fileName = &PlanFile::plannedFileName);

    // The name the download of the build will have, when it is safe: the build's
    // `filename`, or else the last path component of its URL, provided the URL parses and
    // the name passes the firmware file-name check. None otherwise.
    static std::optional<QString> plannedFileName(const IPSWFirmware& firmware);

    // plannedFileName, remembering what each URL text parses to: the plans of one refresh
    // share most of their builds, and parsing a URL costs far more than the rest of a
    // planned file. Copies of the function share the memory; use them on one thread.
    static FileNameFunction cachingPlannedFileName();

    friend bool operator==(const PlanFile&, const PlanFile&) = default;
};

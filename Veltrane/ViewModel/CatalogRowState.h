#pragma once

#include "Model/DownloadState.h"
#include "Model/IPSWFirmware.h"

#include <QString>
#include <QStringList>

#include <optional>

// Where the user stands with one catalogue device: in the library, an update out, only
// unsigned builds, or how its download is going; with the version, build and size of the
// chosen catalogue build (the newest signed build, else the newest). Pure; any thread.
struct CatalogRowState
{
    struct Status
    {
        enum class Kind {
            current,         // version: the version present in the library
            updateAvailable, // version: the highest local version, latest: the chosen version
            unsignedOnly,    // version: the newest (unsigned) catalogue version
            downloading,     // progress: fraction done
            failed,          // reason: the download's error text, when there is one
            unknown,
            notDownloaded,
            queued,
            paused,
            verifying
        };
        enum class Tint { green, orange, blue, red, yellow, mint, secondary };

        Kind kind = Kind::unknown;
        QString version;
        QString latest;
        double progress = 0;
        std::optional<QString> reason;

        static Status current(QString shown) { return {Kind::current, std::move(shown), {}, 0, {}}; }
        static Status updateAvailable(QString local, QString chosen)
        {
            return {Kind::updateAvailable, std::move(local), std::move(chosen), 0, {}};
        }
        static Status unsignedOnly(QString newest) { return {Kind::unsignedOnly, std::move(newest), {}, 0, {}}; }
        static Status downloading(double fraction) { return {Kind::downloading, {}, {}, fraction, {}}; }
        static Status failed(std::optional<QString> text) { return {Kind::failed, {}, {}, 0, std::move(text)}; }
        static Status of(Kind which) { return {which, {}, {}, 0, {}}; }

        // The percent of a download: the fraction (clamped to 0…1, NaN as 0) times 100,
        // rounded half away from zero.
        qint64 percent() const;
        QString title() const;
        QString symbolName() const;
        Tint tint() const;
        std::optional<QString> detail() const;

        friend bool operator==(const Status&, const Status&) = default;
    };

    Status status;
    std::optional<QString> version;
    std::optional<QString> build;
    std::optional<QString> sizeText;

    // The light form: status, version and build; the size text is empty when the chosen
    // build has a size and missing otherwise. The refilter's library relation uses it.
    static CatalogRowState make(const DownloadState& downloadState, const std::optional<IPSWFirmware>& newest,
                                const std::optional<IPSWFirmware>& newestSigned, const QStringList& localVersions);
    // The same with the chosen build's size in the shared byte-count style.
    static CatalogRowState detailed(const DownloadState& downloadState, const std::optional<IPSWFirmware>& newest,
                                    const std::optional<IPSWFirmware>& newestSigned, const QStringList& localVersions);

    // The greatest version under the numeric order; the first of equal ones. None for an
    // empty list.
    static std::optional<QString> highestVersion(const QStringList& versions);

    // "17.5 (21F79) · 6.2 GB", leaving out what is missing; the "unknown" text when
    // nothing is known.
    QString versionSummary() const;

    friend bool operator==(const CatalogRowState&, const CatalogRowState&) = default;
};

/*
 * Condenses a download state, the catalogue's builds and the local versions into one status, and
 * turns that status into text, symbol and tint. make lets an ongoing or failed download decide the
 * status and asks libraryStatus only when the download is idle or completed. detailed runs make
 * first and then replaces the size marker with formatted text. The display methods of Status
 * switch on its kind, so a new kind needs a case in title, symbolName and tint.
 */
#include "ViewModel/CatalogRowState.h"

#include "Model/LockedByteCountFormatter.h"
#include "Model/NumericStringOrder.h"
#include "Support/L10n/L10n.h"

#include <algorithm>
#include <cmath>

namespace {

using StatusKind = CatalogRowState::Status::Kind;

// Each step relies on the returns before it: past the first check at least one build exists, and
// past the second newestSigned does. That order is what makes the dereferences of newest and
// newestSigned valid.
CatalogRowState::Status libraryStatus(const std::optional<IPSWFirmware>& newest,
                                      const std::optional<IPSWFirmware>& newestSigned, const QStringList& localVersions)
{
    using Status = CatalogRowState::Status;
    const std::optional<QString> highest = CatalogRowState::highestVersion(localVersions);
    // Without a catalogue build there is nothing to compare with, so a local version counts as
    // current and an empty library as unknown.
    if (!newest && !newestSigned)
        return highest ? Status::current(*highest) : Status::of(StatusKind::unknown);
    if (!newestSigned) {
        // An unsigned build counts as present only if some local version equals it; a different
        // local version, even a higher one, still gives unsignedOnly.
        for (const QString& local : localVersions)
            if (NumericStringOrder::compare(local, newest->version) == 0)
                return Status::current(newest->version);
        return Status::unsignedOnly(newest->version);
    }
    if (!highest)
        return Status::of(StatusKind::notDownloaded);
    // Strictly lower only: with 17.5 signed, a highest local 17.4 gives an update, while 17.5 or
    // 18.0 is current and shows the local version.
    if (NumericStringOrder::less(*highest, newestSigned->version))
        return Status::updateAvailable(*highest, newestSigned->version);
    return Status::current(*highest);
}

} // namespace

std::optional<QString> CatalogRowState::highestVersion(const QStringList& versions)
{
    std::optional<QString> highest;
    // Only a strictly greater version replaces the held one. Digit runs compare by value, so 17.9
    // followed by 17.10 ends at 17.10.
    for (const QString& version : versions)
        if (!highest || NumericStringOrder::less(*highest, version))
            highest = version;
    return highest;
}

CatalogRowState CatalogRowState::make(const DownloadState& downloadState, const std::optional<IPSWFirmware>& newest,
                                      const std::optional<IPSWFirmware>& newestSigned, const QStringList& localVersions)
{
    CatalogRowState state;
    const std::optional<IPSWFirmware>& chosen = newestSigned ? newestSigned : newest;
    if (chosen) {
        state.version = chosen->version;
        state.build = chosen->buildid;
        // Only the presence of a size is recorded here; detailed puts the formatted text in its
        // place.
        if (chosen->filesize)
            state.sizeText = QString();
    }
    switch (downloadState.kind()) {
    case DownloadState::Kind::downloading: state.status = Status::downloading(downloadState.progress()); break;
    case DownloadState::Kind::failed: state.status = Status::failed(downloadState.failureMessage()); break;
    case DownloadState::Kind::queued: state.status = Status::of(StatusKind::queued); break;
    case DownloadState::Kind::paused: state.status = Status::of(StatusKind::paused); break;
    case DownloadState::Kind::verifying: state.status = Status::of(StatusKind::verifying); break;
    // A completed download gets no status of its own: what shows depends on whether localVersions
    // holds the build yet.
    case DownloadState::Kind::idle:
    case DownloadState::Kind::completed: state.status = libraryStatus(newest, newestSigned, localVersions); break;
    }
    return state;
}

CatalogRowState CatalogRowState::detailed(const DownloadState& downloadState, const std::optional<IPSWFirmware>& newest,
                                          const std::optional<IPSWFirmware>& newestSigned,
                                          const QStringList& localVersions)
{
    CatalogRowState state = make(downloadState, newest, newestSigned, localVersions);
    // Must be the same choice as in make, or the size would belong to another build than the
    // version shown.
    const std::optional<IPSWFirmware>& chosen = newestSigned ? newestSigned : newest;
    if (chosen && chosen->filesize)
        state.sizeText = FirmwareStorage::byteCountFormatter().string(*chosen->filesize);
    return state;
}

QString CatalogRowState::versionSummary() const
{
    QStringList pieces;
    if (version)
        pieces.append(*version);
    if (build)
        pieces.append(u'(' + *build + u')');
    if (sizeText)
        pieces.append(QStringLiteral("\u00B7 ") + *sizeText);
    if (pieces.isEmpty())
        return L10n::tr(QStringLiteral("catalog.state.unknown"));
    return pieces.join(u' ');
}

qint64 CatalogRowState::Status::percent() const
{
    // NaN is caught before the clamp, since clamp would pass it through and llround has no defined
    // result for it. 0.456 gives 46, 1.2 gives 100, and 0.996 already rounds to 100.
    const double fraction = std::isnan(progress) ? 0.0 : std::clamp(progress, 0.0, 1.0);
    return std::llround(fraction * 100);
}

QString CatalogRowState::Status::title() const
{
    switch (kind) {
    case StatusKind::current: return L10n::tr(QStringLiteral("catalog.state.in_library %@"), version);
    // Shows the version on offer; the highest local one goes into detail.
    case StatusKind::updateAvailable: return L10n::tr(QStringLiteral("catalog.state.update %@"), latest);
    case StatusKind::unsignedOnly: return L10n::tr(QStringLiteral("catalog.state.unsigned"));
    case StatusKind::downloading: return L10n::tr(QStringLiteral("catalog.state.downloading %lld"), percent());
    case StatusKind::failed: return L10n::tr(QStringLiteral("detail.section.failed"));
    case StatusKind::unknown: return L10n::tr(QStringLiteral("catalog.state.unknown"));
    case StatusKind::notDownloaded: return L10n::tr(QStringLiteral("catalog.state.not_downloaded"));
    case StatusKind::queued: return L10n::tr(QStringLiteral("download.queued"));
    case StatusKind::paused: return L10n::tr(QStringLiteral("download.paused"));
    case StatusKind::verifying: return L10n::tr(QStringLiteral("download.verifying"));
    }
    return {};
}

QString CatalogRowState::Status::symbolName() const
{
    switch (kind) {
    case StatusKind::current: return QStringLiteral("checkmark.circle.fill");
    case StatusKind::updateAvailable: return QStringLiteral("arrow.up.circle.fill");
    case StatusKind::unsignedOnly: return QStringLiteral("clock.badge.xmark");
    case StatusKind::downloading: return QStringLiteral("arrow.down.circle.fill");
    case StatusKind::failed: return QStringLiteral("exclamationmark.triangle.fill");
    case StatusKind::unknown: return QStringLiteral("questionmark.circle");
    case StatusKind::notDownloaded: return QStringLiteral("arrow.down.circle");
    case StatusKind::queued: return QStringLiteral("clock");
    case StatusKind::paused: return QStringLiteral("pause.circle.fill");
    case StatusKind::verifying: return QStringLiteral("checkmark.shield");
    }
    return {};
}

CatalogRowState::Status::Tint CatalogRowState::Status::tint() const
{
    switch (kind) {
    case StatusKind::current: return Tint::green;
    case StatusKind::updateAvailable:
    case StatusKind::unsignedOnly: return Tint::orange;
    case StatusKind::downloading: return Tint::blue;
    case StatusKind::failed: return Tint::red;
    case StatusKind::paused: return Tint::yellow;
    case StatusKind::verifying: return Tint::mint;
    case StatusKind::unknown:
    case StatusKind::notDownloaded:
    case StatusKind::queued: return Tint::secondary;
    }
    return Tint::secondary;
}

std::optional<QString> CatalogRowState::Status::detail() const
{
    switch (kind) {
    case StatusKind::updateAvailable: return L10n::tr(QStringLiteral("catalog.state.update.detail %@"), version);
    case StatusKind::unsignedOnly: return L10n::tr(QStringLiteral("catalog.state.unsigned.detail"));
    // May itself be none, so a failed row can lack detail text just like the kinds under default.
    case StatusKind::failed: return reason;
    default: return std::nullopt;
    }
}

/*
 * Maps the kind of a download state to a colour, a symbol and a title key through three separate
 * switches. Each handles idle by breaking out to the return after the switch, so that value also
 * serves any kind without a case. A new kind therefore needs a case in all three, or it is shown
 * as idle.
 */
#include "Shell/Kit/DownloadStatePresentation.h"

#include "Shell/Kit/KitStyle.h"
#include "Support/L10n/L10n.h"

namespace DownloadStatePresentation {

// Queued and paused share orange, so only the symbol and the title tell them apart.
QColor statusTint(const DownloadState& state, bool dark)
{
    switch (state.kind()) {
    case DownloadState::Kind::downloading: return KitStyle::blue();
    case DownloadState::Kind::queued:
    case DownloadState::Kind::paused: return KitStyle::orange();
    case DownloadState::Kind::verifying: return KitStyle::mint();
    case DownloadState::Kind::completed: return KitStyle::green();
    case DownloadState::Kind::failed: return KitStyle::red();
    case DownloadState::Kind::idle: break;
    }
    return KitStyle::secondaryLabel(dark);
}

SymbolName statusSymbol(const DownloadState& state)
{
    switch (state.kind()) {
    case DownloadState::Kind::downloading: return "arrow.down.circle.fill"_sym;
    case DownloadState::Kind::queued: return "clock.arrow.circlepath"_sym;
    case DownloadState::Kind::paused: return "pause.circle.fill"_sym;
    case DownloadState::Kind::verifying: return "checkmark.shield.fill"_sym;
    case DownloadState::Kind::completed: return "checkmark.circle.fill"_sym;
    case DownloadState::Kind::failed: return "exclamationmark.octagon.fill"_sym;
    case DownloadState::Kind::idle: break;
    }
    return "circle.dashed"_sym;
}

// Returns the key, not the text, and the keys do not share one prefix: failed uses one from
// detail.section and idle one from workspace.status.
QString statusTitleKey(const DownloadState& state)
{
    switch (state.kind()) {
    case DownloadState::Kind::downloading: return QStringLiteral("download.in_progress");
    case DownloadState::Kind::queued: return QStringLiteral("download.queued");
    case DownloadState::Kind::paused: return QStringLiteral("download.paused");
    case DownloadState::Kind::verifying: return QStringLiteral("download.state.verifying");
    case DownloadState::Kind::completed: return QStringLiteral("download.completed");
    case DownloadState::Kind::failed: return QStringLiteral("detail.section.failed");
    case DownloadState::Kind::idle: break;
    }
    return QStringLiteral("workspace.status.ready");
}

// Looks the text up on each call and keeps no copy.
QString statusTitle(const DownloadState& state)
{
    return L10n::tr(statusTitleKey(state));
}

} // namespace DownloadStatePresentation

/*
 * Derives what a card offers (header button, menu lines, spoken label) from its state and its
 * optional task. Nothing is cached: each call reads the fields afresh, so a changed card needs no
 * refresh. The state's kind drives both primaryAction() and menuItems(), while whatever needs the
 * task checks first that there is one. Verifying is the locked state, without a selection check, a
 * button or a remove entry.
 */
#include "Workspaces/DownloadTaskCard.h"

#include "Model/DeviceClassification.h"
#include "Shell/Kit/DownloadStatePresentation.h"
#include "Workspaces/TransferText.h"

#include <QStringList>

using Kind = DownloadState::Kind;

namespace {

// The key stays untranslated here; the controller translates it when it builds the menu.
DownloadCardMenuItem menuAction(const char* key, SymbolName symbol, DownloadCardAction action, bool destructive = false)
{
    return {DownloadCardMenuItem::Kind::action, QString::fromLatin1(key), symbol, destructive, action};
}

DownloadCardMenuItem menuDivider()
{
    // The action is only a filler: the controller reads it for entries of the action kind alone.
    return {DownloadCardMenuItem::Kind::divider, QString(), SymbolName{}, false, DownloadCardAction::enqueue};
}

} // namespace

DownloadTaskCard DownloadTaskCard::forTask(const DeviceDownloadTask& task, bool isBatchSelected,
                                           bool allowsBatchSelection)
{
    // Device and state are copied out of the task that is stored beside them, so the three agree.
    return DownloadTaskCard{task.device, task.state, task, isBatchSelected, allowsBatchSelection};
}

bool DownloadTaskCard::showsSelectionCheck() const
{
    return allowsBatchSelection && !state.is(Kind::verifying);
}

bool DownloadTaskCard::hasKnownFirmware() const
{
    return task && !task->firmware.isPlaceholder();
}

const DownloadProgressDetails* DownloadTaskCard::liveDetails() const
{
    // Points into this card's own task, so the pointer is good only while the card lives and its
    // task is not replaced.
    return task && task->progressDetails ? &*task->progressDetails : nullptr;
}

const DownloadProgressDetails* DownloadTaskCard::pausedDetailsWithProgress() const
{
    if (!task || !task->pausedProgressDetails)
        return nullptr;
    // NaN is not above 0 either.
    return task->pausedProgressDetails->fractionCompleted > 0 ? &*task->pausedProgressDetails : nullptr;
}

std::optional<QUrl> DownloadTaskCard::downloadURL() const
{
    if (!task || task->firmware.url.isEmpty())
        return std::nullopt;
    // StrictMode refuses malformed text instead of repairing it. A bare "firmware.ipsw" does parse
    // but has no scheme, so the relative check turns it away.
    const QUrl url(task->firmware.url, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        return std::nullopt;
    return url;
}

std::optional<DownloadCardPrimaryAction> DownloadTaskCard::primaryAction() const
{
    // Pause is the one button drawn plain; the others are prominent. Failed and idle both enqueue
    // and differ only in label and symbol.
    switch (state.kind()) {
    case Kind::downloading:
    case Kind::queued:
        return DownloadCardPrimaryAction{QStringLiteral("download.action.pause"), "pause.fill"_sym, false,
                                         DownloadCardAction::pause};
    case Kind::paused:
        return DownloadCardPrimaryAction{QStringLiteral("download.action.resume"), "play.fill"_sym, true,
                                         DownloadCardAction::resume};
    case Kind::failed:
        return DownloadCardPrimaryAction{QStringLiteral("download.action.retry"), "arrow.clockwise"_sym, true,
                                         DownloadCardAction::enqueue};
    case Kind::idle:
        return DownloadCardPrimaryAction{QStringLiteral("download.action.download"), "arrow.down"_sym, true,
                                         DownloadCardAction::enqueue};
    case Kind::completed:
        return DownloadCardPrimaryAction{QStringLiteral("download.show_in_finder"), "folder"_sym, true,
                                         DownloadCardAction::showInFinder};
    case Kind::verifying: return std::nullopt;
    }
    return std::nullopt;
}

QList<DownloadCardMenuItem> DownloadTaskCard::menuItems() const
{
    QList<DownloadCardMenuItem> items;
    // The lines for the state come first, then the copy entries, then remove. An idle card with a
    // usable address gives start, divider, copy identifier, copy URL, divider, remove: six items.
    switch (state.kind()) {
    case Kind::downloading:
    case Kind::queued:
        items.append(menuAction("download.pause", "pause.circle"_sym, DownloadCardAction::pause));
        items.append(menuAction("download.cancel", "xmark.circle"_sym, DownloadCardAction::cancel, true));
        break;
    case Kind::paused:
        items.append(menuAction("download.resume", "play.circle"_sym, DownloadCardAction::resume));
        items.append(menuAction("download.cancel", "xmark.circle"_sym, DownloadCardAction::cancel, true));
        break;
    case Kind::failed:
        items.append(menuAction("download.action.retry", "arrow.clockwise"_sym, DownloadCardAction::enqueue));
        break;
    case Kind::idle:
        items.append(menuAction("download.action.start", "arrow.down.circle"_sym, DownloadCardAction::enqueue));
        break;
    case Kind::completed:
        items.append(menuAction("download.show_in_finder", "folder"_sym, DownloadCardAction::showInFinder));
        items.append(menuAction("download.action.redownload", "arrow.clockwise"_sym, DownloadCardAction::enqueue));
        break;
    case Kind::verifying:
        // Says why nothing can be done now, in place of an action; the enqueue value is a filler
        // here too.
        items.append({DownloadCardMenuItem::Kind::text, QStringLiteral("premium.transfer.verification_locked"),
                      SymbolName{}, false, DownloadCardAction::enqueue});
        break;
    }
    items.append(menuDivider());
    items.append(menuAction("context.copy_identifier", "doc.on.doc"_sym, DownloadCardAction::copyIdentifier));
    // The same test guards the copy in the controller, so the entry appears only when it would
    // copy something.
    if (downloadURL())
        items.append(menuAction("context.copy_download_url", "link"_sym, DownloadCardAction::copyDownloadURL));
    // The divider belongs to the remove entry: while verifying both are left out, and the menu
    // does not end in a divider.
    if (!state.is(Kind::verifying)) {
        items.append(menuDivider());
        items.append(menuAction("download.remove", "trash"_sym, DownloadCardAction::remove, true));
    }
    return items;
}

QString DownloadTaskCard::accessibilityLabel() const
{
    // An idle card whose build is unknown has just these three parts; a downloading one with a
    // known build has six.
    QStringList parts{device.name, device.identifier, DownloadStatePresentation::statusTitle(state)};
    if (hasKnownFirmware()) {
        parts.append(DeviceClassification::platformName(device.identifier) + QLatin1Char(' ') + task->firmware.version);
        parts.append(task->firmware.buildid);
    }
    if (state.is(Kind::downloading))
        parts.append(QString::number(TransferText::percentValue(state.progress())) + QLatin1Char('%'));
    return parts.join(QStringLiteral(", "));
}

// The list model skips rows that compare equal, so a new field that affects the drawing must be
// compared here too, or its changes would not repaint the card.
bool operator==(const DownloadTaskCard& a, const DownloadTaskCard& b)
{
    return a.device.identifier == b.device.identifier && a.state == b.state && a.task == b.task
        && a.isBatchSelected == b.isBatchSelected && a.allowsBatchSelection == b.allowsBatchSelection;
}

#pragma once

#include "Model/DeviceDownloadTask.h"
#include "Model/DownloadState.h"
#include "Model/IPSWDevice.h"
#include "Shell/Kit/SymbolName.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

// What a download card can ask for; the page that shows the card carries it out.
enum class DownloadCardAction {
    toggleSelection,
    pause,
    resume,
    enqueue, // retry, download, start and redownload alike: the model picks the build
    cancel,
    remove,
    showInFinder,
    copyIdentifier,
    copyDownloadURL,
};

// The button at the end of a card's header; none while the file is being verified (a
// spinner stands there).
struct DownloadCardPrimaryAction
{
    QString key;
    SymbolName symbol;
    bool prominent = false;
    DownloadCardAction action = DownloadCardAction::enqueue;
};

// One line of a card's action menu (its context menu and its "…" menu alike).
struct DownloadCardMenuItem
{
    enum class Kind { action, text, divider };
    Kind kind = Kind::action;
    QString key;
    SymbolName symbol;
    bool destructive = false;
    DownloadCardAction action = DownloadCardAction::enqueue;

    friend bool operator==(const DownloadCardMenuItem& a, const DownloadCardMenuItem& b)
    {
        return a.kind == b.kind && a.key == b.key && a.destructive == b.destructive && a.action == b.action;
    }
};

// The inputs of one download card, as the transfers page and the overview give them: the
// device, the state to show, the task record (absent for a device without one), whether
// the card is in the selection and whether it offers its selection check. Two cards are
// equal when nothing that is drawn from them changed: the device counts by its identifier
// alone, so a renamed device does not redraw its card.
struct DownloadTaskCard
{
    IPSWDevice device;
    DownloadState state;
    std::optional<DeviceDownloadTask> task;
    bool isBatchSelected = false;
    bool allowsBatchSelection = false;

    static DownloadTaskCard forTask(const DeviceDownloadTask& task, bool isBatchSelected, bool allowsBatchSelection);

    bool showsSelectionCheck() const;
    // A task whose build is chosen (not the "pending" placeholder).
    bool hasKnownFirmware() const;
    // The task's latest progress sample, when there is a task with one.
    const DownloadProgressDetails* liveDetails() const;
    // The paused sample when it shows progress (a fraction above 0).
    const DownloadProgressDetails* pausedDetailsWithProgress() const;
    // The task's download address when it parses as a URL.
    std::optional<QUrl> downloadURL() const;

    std::optional<DownloadCardPrimaryAction> primaryAction() const;
    QList<DownloadCardMenuItem> menuItems() const;
    // Name, identifier, status, the build when known ("iOS 17.4, 21E219") and, while
    // downloading, the whole percentage: ", "-joined.
    QString accessibilityLabel() const;

    friend bool operator==(const DownloadTaskCard& a, const DownloadTaskCard& b);
};

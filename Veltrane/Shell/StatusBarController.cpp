/*
 * Keeps the status item's icon, count title and menu in step with the transfers, connected devices
 * and settings. Attaching a model subscribes to its changes and applies the presentation mode,
 * which installs or removes the item through the host. Each model change then goes through
 * updateCountTitle and renderIcon, which remember what they last drew and skip identical updates.
 * The menu is built as plain entries carrying selector strings, and perform maps a chosen selector
 * back to an action. The load gate restrains both sides: most entries are disabled during a load,
 * and perform checks it again.
 */
#include "Shell/StatusBarController.h"

#include "Devices/ConnectedDeviceHub.h"
#include "Devices/ConnectedDeviceMode.h"
#include "Platform/WorkspaceLoadGate.h"
#include "Settings/AppSettings.h"
#include "Settings/ThemePalette.h"
#include "Shell/Kit/AppNotificationCenter.h"
#include "Shell/Kit/StatusIconPainter.h"
#include "Support/L10n/L10n.h"
#include "Support/L10n/Plural.h"
#include "Transfers/DownloadQueue.h"
#include "Transfers/TransferList.h"
#include "Transfers/TransferSummary.h"
#include "ViewModel/IPSWViewModel.h"

#include <cmath>

namespace {

// Applies to the transfer rows and the device rows separately, so the menu can hold five of each.
constexpr int statusMenuListLimit = 5;

// These strings tie an entry to its action: menuEntries() writes them, isEnabled() and perform()
// compare them. A new one needs a place in all three.
const QString showWindowSelector = QStringLiteral("showWindow");
const QString openDeviceSelector = QStringLiteral("openDevice:");
const QString checkUpdatesSelector = QStringLiteral("checkUpdates");
const QString pauseAllSelector = QStringLiteral("pauseAll");
const QString resumeAllSelector = QStringLiteral("resumeAll");
const QString retryFailedSelector = QStringLiteral("retryFailed");
const QString openFolderSelector = QStringLiteral("openFolder");
const QString openSettingsSelector = QStringLiteral("openSettings");
const QString quitSelector = QStringLiteral("quit");

StatusMenuEntry statusAction(const QString& key, const QString& selector, bool enabled)
{
    // The key is translated here; device rows overwrite the title afterwards because theirs is
    // composed from the session.
    StatusMenuEntry entry;
    entry.kind = StatusMenuEntry::Kind::action;
    entry.title = L10n::tr(key);
    entry.selector = selector;
    entry.enabled = enabled;
    return entry;
}

} // namespace

StatusBarController::StatusBarController(Inputs inputs, QObject* parent) : QObject(parent), m_inputs(std::move(inputs))
{
    connect(&m_inputs.gate, &WorkspaceLoadGate::loadingChanged, this, [this](bool loading) {
        // An open menu was built with the enabled states from before the load, so it is closed
        // rather than left with stale entries.
        if (loading && hasStatusItem())
            m_inputs.host.closeMenu();
    });
}

StatusBarController::~StatusBarController()
{
    disconnect(m_countObservation);
}

bool StatusBarController::hasStatusItem() const
{
    return m_inputs.host.isInstalled();
}

void StatusBarController::attach(IPSWViewModel* model)
{
    // Dropped first, or the earlier model would go on triggering updates after a new one is
    // attached.
    disconnect(m_countObservation);
    m_model = model;
    if (model)
        // Queued: the handler reads the model after the change is applied.
        m_countObservation = connect(
            model, &IPSWViewModel::publishedValueChanged, this, [this] { updateCountTitle(); }, Qt::QueuedConnection);
    // Runs for a null model too, so the item then falls back to the idle icon.
    applyPresentationMode(m_inputs.settings.presentationMode(), m_inputs.settings.statusBarIconStyle());
}

void StatusBarController::applyPresentationMode(AppPresentationMode mode, StatusBarIconStyle style)
{
    // Menu-bar-only counts only while the host can show an item. Otherwise the policy callback
    // gets true and the application is activated as in the other modes.
    const bool menuBarOnly = mode == AppPresentationMode::menuBarOnly && m_inputs.host.isAvailable();
    if (m_inputs.setActivationPolicy)
        m_inputs.setActivationPolicy(!menuBarOnly);
    if (mode == AppPresentationMode::dockOnly) {
        removeStatusItem();
    } else {
        installStatusItem();
        iconStyle = style;
        // Forgetting the last icon forces one redraw even if nothing in the key differs.
        lastRenderedIcon.reset();
        renderIcon();
        // This calls renderIcon() again, which finds the key it has just stored and returns.
        updateCountTitle();
        // Leaves before the activation below, so switching to menu-bar-only does not bring the
        // application forward.
        if (menuBarOnly)
            return;
    }
    if (m_inputs.activate)
        m_inputs.activate(false);
}

void StatusBarController::installStatusItem()
{
    if (m_inputs.host.isInstalled())
        return;
    m_inputs.host.install(*this);
    m_inputs.host.setToolTip(QStringLiteral("Veltrane"));
    // A fresh item shows nothing yet; remembered values from an earlier one would make the first
    // title and icon look already drawn.
    m_lastRenderedCount.reset();
    lastRenderedIcon.reset();
}

void StatusBarController::removeStatusItem()
{
    if (m_inputs.host.isInstalled())
        m_inputs.host.remove();
    m_lastRenderedCount.reset();
    lastRenderedIcon.reset();
}

void StatusBarController::updateCountTitle()
{
    // Comes before the count comparison because progress can move while the number of transfers
    // stays the same.
    renderIcon();
    if (!hasStatusItem() || !m_model)
        return;
    const int count = m_model->transferSummary().activeTransferCount();
    if (m_lastRenderedCount == count)
        return;
    m_lastRenderedCount = count;
    // A single transfer is shown by the icon alone: counts 0 and 1 clear the title, 2 gives " 2"
    // with a leading space to set it off from the icon.
    m_inputs.host.setTitle(count < 2 ? QString() : QStringLiteral(" %1").arg(count));
}

MenuBarActivity StatusBarController::currentActivity() const
{
    if (!m_model)
        return MenuBarActivity::idle();
    const TransferSummary summary = m_model->transferSummary();
    if (summary.activeTransferCount() == 0)
        return MenuBarActivity::idle();
    // With no known total a fraction cannot be formed, so the activity carries no progress value.
    if (summary.activeTransferTotalBytes() <= 0)
        return MenuBarActivity::transferringWith(std::nullopt);
    const double progress = summary.overallTransferProgress();
    // NaN counts as nothing done.
    if (!(progress > 0))
        return MenuBarActivity::transferringWith(0.0);
    // Rounded to steps of 2 percent and capped at 1: 0.333 becomes 17/50 = 0.34, and 1.2 becomes
    // 1.0. The value is part of the icon key, so small advances within a step cause no redraw.
    return MenuBarActivity::transferringWith(std::round(std::min(progress, 1.0) * 50) / 50);
}

void StatusBarController::renderIcon()
{
    if (!hasStatusItem())
        return;
    const AppTheme theme = m_inputs.settings.selectedTheme();
    // The theme belongs to the key because the accent colour comes from it; a change of style,
    // activity or theme each leads to a new icon.
    RenderedIcon key{iconStyle, currentActivity(), RawValues::text(theme)};
    if (lastRenderedIcon == key)
        return;
    lastRenderedIcon = key;
    m_inputs.host.setIcon(
        StatusIconPainter::makeStatusBarIcon(key.style, key.activity, ThemePalette::accentRGB(theme).toColor()));
}

QList<StatusMenuEntry> StatusBarController::menuEntries() const
{
    QList<StatusMenuEntry> entries;
    if (!m_model)
        return entries;
    const bool loading = m_inputs.gate.isLoading();
    QString header = QStringLiteral("premium.sidebar.online");
    // Loading takes precedence over a load error, which may stem from the previous attempt.
    if (loading)
        header = QStringLiteral("catalog.loading.title");
    else if (m_model->deviceLoadError())
        header = QStringLiteral("premium.sidebar.attention");
    entries.append(StatusMenuEntry::text(L10n::tr(header)));
    entries.append(StatusMenuEntry::text(L10n::tr(
        QStringLiteral("statusbar.summary %@ %@ %@"),
        L10n::countText(QStringLiteral("statusbar.summary.models %lld"), qint64(m_model->distinctModelCount())),
        L10n::countText(QStringLiteral("statusbar.summary.devices %lld"), qint64(m_model->devices().size())),
        L10n::countText(QStringLiteral("statusbar.summary.files %lld"),
                        qint64(m_model->downloadedFirmware().size())))));

    const QStringList titles = m_model->transferSummary().activeTransferTitles();
    if (!titles.isEmpty()) {
        entries.append(StatusMenuEntry::separator());
        entries.append(StatusMenuEntry::text(L10n::tr(QStringLiteral("workspace.transfers"))));
        // The first five titles in the summary's order; with eight active transfers, three are not
        // listed.
        for (const QString& title : titles.mid(0, statusMenuListLimit))
            entries.append(StatusMenuEntry::text(QStringLiteral("   ") + title));
    }

    if (m_inputs.hub) {
        // Collected first so that the separator and heading appear only when at least one device
        // is attached.
        QList<ConnectedDeviceSession> attached;
        for (const ConnectedDeviceSession& session : m_inputs.hub->sessions())
            if (session.isAttached())
                attached.append(session);
        if (!attached.isEmpty()) {
            entries.append(StatusMenuEntry::separator());
            entries.append(StatusMenuEntry::text(L10n::tr(QStringLiteral("workspace.devices"))));
            for (const ConnectedDeviceSession& session : attached.mid(0, statusMenuListLimit)) {
                // Gives the same answer isEnabled() would for this selector, with the gate read
                // once for the whole menu.
                StatusMenuEntry entry = statusAction(QString(), openDeviceSelector, !loading);
                entry.title = QStringLiteral("   %1 \u2014 %2")
                                  .arg(m_inputs.hub->displayName(session), ConnectedDeviceModes::title(session.mode));
                // The session id comes back as the object argument of perform(), which passes it
                // on to the devices workspace.
                entry.object = session.id;
                entry.symbolName = session.symbolName();
                entries.append(entry);
            }
        }
    }

    entries.append(StatusMenuEntry::separator());
    // The order of the pairs is the order in the menu.
    for (const auto& [key, selector] :
         {std::pair{"settings.automation.run_now", checkUpdatesSelector}, std::pair{"menu.pause_all", pauseAllSelector},
          std::pair{"menu.resume_all", resumeAllSelector}, std::pair{"menu.retry_failed", retryFailedSelector},
          std::pair{"menu.open_folder", openFolderSelector}})
        entries.append(statusAction(QString::fromLatin1(key), selector, isEnabled(selector)));
    entries.append(StatusMenuEntry::separator());
    entries.append(statusAction(QStringLiteral("statusbar.show_window"), showWindowSelector, true));
    entries.append(
        statusAction(QStringLiteral("settings.menu.open"), openSettingsSelector, isEnabled(openSettingsSelector)));
    entries.append(StatusMenuEntry::separator());
    entries.append(statusAction(QStringLiteral("statusbar.quit"), quitSelector, true));
    return entries;
}

bool StatusBarController::isEnabled(const QString& selector) const
{
    if (selector.isEmpty())
        return false;
    // Tested before the gate, so the window can be shown and the application quit even during a
    // load.
    if (selector == showWindowSelector || selector == quitSelector)
        return true;
    if (m_inputs.gate.isLoading())
        return false;
    if (selector == pauseAllSelector || selector == resumeAllSelector || selector == retryFailedSelector) {
        if (!m_model)
            return false;
        if (selector == pauseAllSelector)
            return m_model->transferSummary().hasActiveTransfers();
        if (selector == resumeAllSelector)
            return m_model->transferSummary().hasPausedTransfers();
        DownloadQueue* queue = m_model->downloadQueue();
        // The queue may be null, in which case there is nothing to retry.
        return queue && queue->transfers().canRetryFailedDownloads();
    }
    // Reached by checking for updates, opening the folder, the settings and a device, none of
    // which depend on transfer state.
    return true;
}

void StatusBarController::showWindow()
{
    if (m_inputs.activate)
        m_inputs.activate(true);
    // A true result means a window was raised. If the callback is unset or returns false,
    // openMainWindow is tried instead.
    if (m_inputs.raiseMainWindow && m_inputs.raiseMainWindow())
        return;
    if (openMainWindow)
        openMainWindow();
}

void StatusBarController::perform(const QString& selector, const std::optional<QString>& object)
{
    if (selector == showWindowSelector) {
        showWindow();
        return;
    }
    if (selector == quitSelector) {
        if (m_inputs.quit)
            m_inputs.quit();
        return;
    }
    // Re-read here: a load may have started since the menu was built.
    if (m_inputs.gate.isLoading())
        return;
    if (selector == openDeviceSelector) {
        // The window is brought up before the notification is posted, so the request to open the
        // device follows its appearance.
        showWindow();
        if (m_inputs.notifications)
            m_inputs.notifications->post(AppNotifications::openDevicesWorkspace, object);
    } else if (selector == checkUpdatesSelector) {
        if (m_inputs.notifications)
            m_inputs.notifications->post(AppNotifications::runScheduledCheckNow);
    } else if (selector == openSettingsSelector) {
        if (m_inputs.activate)
            m_inputs.activate(true);
        // The gate is asked once more because activate is an outside callback that runs in
        // between.
        if (!m_inputs.gate.isLoading() && m_inputs.openSettings)
            m_inputs.openSettings();
    } else if (m_model) {
        // Opening the folder needs just the model, while the transfer commands also need a queue
        // and are dropped without one. An unknown selector falls through with no effect.
        DownloadQueue* queue = m_model->downloadQueue();
        if (selector == openFolderSelector)
            m_model->openDownloadFolder();
        else if (queue && selector == pauseAllSelector)
            queue->transfers().pauseAllTransfers();
        else if (queue && selector == resumeAllSelector)
            queue->transfers().resumeAllTransfers();
        else if (queue && selector == retryFailedSelector)
            queue->transfers().retryFailedDownloads();
    }
}

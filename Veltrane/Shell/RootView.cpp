/*
 * Runs the main window: a stack that shows either the content or the Full Disk Access gate, with
 * at most one onboarding, what's-new or update sheet over it. m_state, m_access and the settings
 * are the inputs; a handler changes them and calls sync(), which makes the page and the sheet
 * match. Sheets wait until the first show event, where appear() does the one-time wiring. When a
 * sheet closes, sheetClosed() updates the state and syncs again, which brings up the next sheet.
 * Two things are called gate here: showsGate() is about disk access, while content.gate tells
 * whether a catalogue load is running.
 */
#include "Shell/RootView.h"

#include "Platform/WorkspaceLoadGate.h"
#include "Settings/AppSettings.h"
#include "Shell/IncomingURLHandler.h"
#include "Shell/Kit/AppNotificationCenter.h"
#include "Shell/Kit/FullDiskAccessGateView.h"
#include "Shell/Kit/WorkspaceLoadShield.h"
#include "Shell/RootSheetFactory.h"
#include "Shell/StatusBarController.h"
#include "Support/Async/Spawn.h"
#include "Update/AppUpdateChecker.h"
#include "ViewModel/IPSWViewModel.h"

#include <QGuiApplication>
#include <QStackedWidget>

// The initializers after m_inputs read from it, as the parameter has been moved from by then, so
// the class must declare m_inputs before m_sheets and m_access. Without a probe the access starts
// as undetermined, which never shows the gate.
RootView::RootView(Inputs inputs, QWidget* parent)
    : QMainWindow(parent),
      m_inputs(std::move(inputs)),
      m_sheets(m_inputs.sheets),
      m_access(m_inputs.probeAccess ? m_inputs.probeAccess() : FullDiskAccessStatus::undetermined)
{
    // m_sheets points either to the caller's factory, which must outlive this window, or to the
    // placeholder one owned here.
    if (!m_sheets) {
        m_ownSheets = std::make_unique<PlaceholderRootSheets>();
        m_sheets = m_ownSheets.get();
    }
    AppSettings& settings = m_inputs.content.settings;
    // The values are positional and follow the field order of LaunchState::Inputs; the first three
    // are all bool, so a swap would compile unnoticed.
    m_state = LaunchState::initial({settings.showWelcomeOnStartup(), settings.hasCompletedInitialSetup(),
                                    settings.isInitialSetupInProgress(), settings.lastSeenReleaseVersion(),
                                    m_inputs.currentVersion, m_inputs.isAutoLaunch});
    m_inputs.content.model.setRunningUnattended(m_inputs.isAutoLaunch);

    setWindowTitle(QStringLiteral("Veltrane"));
    setObjectName(QStringLiteral("main"));
    m_stack = new QStackedWidget(this);
    setCentralWidget(m_stack);

    ContentView::Inputs content = m_inputs.content;
    // Set before the content is built, so the first load is already held if a sheet is due.
    content.holdsInitialLoad = holdsInitialLoad();
    content.onInitialLoadFinished = [this] { launchUpdateCheck(); };
    m_content = new ContentView(std::move(content), m_stack);
    // Clears any window type, so that the content stays a page of the stack and does not become a
    // window of its own.
    m_content->setWindowFlags(Qt::Widget);
    m_stack->addWidget(m_content);

    m_urlHandler = new IncomingURLHandler({m_inputs.content.model, m_inputs.content.gate,
                                           m_inputs.content.notifications, m_inputs.isAutoLaunch, m_inputs.activate},
                                          this);

    // Completing the setup or choosing a custom folder can change what showsGate() answers, so the
    // page has to be worked out again while the window is up.
    for (auto signal :
         {&AppSettings::showWelcomeOnStartupChanged, &AppSettings::hasCompletedInitialSetupChanged,
          &AppSettings::isInitialSetupInProgressChanged, &AppSettings::customDownloadDirectoryPathChanged})
        connect(&settings, signal, this, &RootView::sync);
    // Until the window has appeared the status bar is not attached, so this and the next two
    // handlers ignore earlier changes.
    connect(&settings, &AppSettings::presentationModeChanged, this, [this] {
        if (m_appeared && m_inputs.statusBar)
            m_inputs.statusBar->applyPresentationMode(m_inputs.content.settings.presentationMode(),
                                                      m_inputs.content.settings.statusBarIconStyle());
    });
    connect(&settings, &AppSettings::statusBarIconStyleChanged, this, [this] {
        if (!m_appeared || !m_inputs.statusBar)
            return;
        m_inputs.statusBar->iconStyle = m_inputs.content.settings.statusBarIconStyle();
        m_inputs.statusBar->lastRenderedIcon.reset();
        m_inputs.statusBar->renderIcon();
    });
    // Only the colored icon style follows the theme; with another style there is nothing to
    // redraw.
    connect(&settings, &AppSettings::selectedThemeChanged, this, [this] {
        if (!m_appeared || !m_inputs.statusBar || m_inputs.statusBar->iconStyle != StatusBarIconStyle::colored)
            return;
        m_inputs.statusBar->lastRenderedIcon.reset();
        m_inputs.statusBar->renderIcon();
    });
    // A change before the first show is not lost: appear() applies whatever icon is selected by
    // then.
    connect(&settings, &AppSettings::selectedAppIconChanged, this, [this] {
        if (m_appeared && m_inputs.applyAppIcon)
            m_inputs.applyAppIcon(m_inputs.content.settings.selectedAppIcon());
    });
    if (m_inputs.content.notifications)
        connect(m_inputs.content.notifications, &AppNotificationCenter::posted, this, &RootView::notificationPosted);
    // A pending update affects the sheets but not the page, so syncSheets() is enough.
    if (m_inputs.updateChecker)
        connect(m_inputs.updateChecker, &AppUpdateChecker::pendingUpdateChanged, this, &RootView::syncSheets);
    // The user may have changed the access in the system's settings while another application was
    // in front, so coming back probes again. The cast gives null, and no connection, when the
    // application is not a GUI one.
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(application, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                refreshAccess();
        });

    syncContent();
}

RootView::~RootView()
{
    // The sheet goes first, without running its close handlers.
    m_closingForReplacement = true;
    // Left to the base class, the sheet would be deleted as a child after this class's members are
    // gone, while its callbacks refer to them.
    delete m_sheet.data();
}

bool RootView::showsGate() const
{
    const AppSettings& settings = m_inputs.content.settings;
    return m_state.showsGate(settings.hasCompletedInitialSetup(), settings.hasCustomDownloadDirectory(), m_access);
}

bool RootView::holdsInitialLoad() const
{
    return m_state.holdsInitialLoad(m_inputs.content.settings.hasCompletedInitialSetup());
}

// A window can be shown many times; m_appeared limits the wiring to the first.
void RootView::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!m_appeared)
        appear();
}

void RootView::appear()
{
    // Set before anything below, because syncSheets() returns at once while it is false.
    m_appeared = true;
    AppSettings& settings = m_inputs.content.settings;
    // The wiring.
    if (m_inputs.applyAppIcon)
        m_inputs.applyAppIcon(settings.selectedAppIcon());
    if (StatusBarController* statusBar = m_inputs.statusBar) {
        // An opener set by the caller is kept. The QPointer makes the default one do nothing after
        // this window is destroyed.
        if (!statusBar->openMainWindow)
            statusBar->openMainWindow = [window = QPointer<RootView>(this)] {
                if (window) {
                    window->show();
                    window->raise();
                    window->activateWindow();
                }
            };
        statusBar->attach(&m_inputs.content.model);
    }
    if (m_inputs.wire)
        m_inputs.wire();
    // The crash-report offer.
    if (const auto submit = m_inputs.submitCrashReports)
        Async::spawn([submit] { return submit(); });
    // A first launch records the running version, so it never shows what's new.
    if (settings.lastSeenReleaseVersion().isEmpty())
        settings.setLastSeenReleaseVersion(m_inputs.currentVersion);
    // The constructor's syncContent() may have put up the gate, but it skips the update check
    // before the window appears. It is made up for here.
    if (showsGate())
        launchUpdateCheck();
    syncSheets();
}

// Reached from the end of the initial load, from appear() and from syncContent() when the gate is
// up; the flag lets the first of them through. An unattended start sets the flag too but starts no
// check.
void RootView::launchUpdateCheck()
{
    if (m_didRunLaunchUpdateCheck)
        return;
    m_didRunLaunchUpdateCheck = true;
    if (m_inputs.isAutoLaunch)
        return;
    if (m_inputs.startLaunchUpdateCheck)
        m_inputs.startLaunchUpdateCheck();
}

void RootView::handleIncomingURL(const QUrl& url)
{
    m_urlHandler->handle(url);
}

void RootView::refreshAccess()
{
    if (m_inputs.probeAccess)
        setFullDiskAccessStatus(m_inputs.probeAccess());
}

// The common entry for a new access status, whether from the probe, the setup sheet or the gate
// view. Going from denied to granted with setup complete and no custom folder turns showsGate()
// false, and sync() then brings the content back.
void RootView::setFullDiskAccessStatus(FullDiskAccessStatus status)
{
    if (status == m_access)
        return;
    const FullDiskAccessStatus previous = m_access;
    m_access = status;
    // Access granted in the system's settings while an interrupted setup waits: back to it.
    if (previous != FullDiskAccessStatus::granted && status == FullDiskAccessStatus::granted && !m_inputs.isAutoLaunch
        && m_inputs.content.settings.isInitialSetupInProgress() && !m_state.isShowingWelcome && !m_state.isShowingSetup)
        m_state.isShowingSetup = true;
    sync();
}

// The two onboarding requests are dropped in an unattended start or during a catalogue load. Both
// change the flags and let sync() swap the sheets.
void RootView::notificationPosted(const QString& name, const std::optional<QString>&)
{
    const bool ignored = m_inputs.isAutoLaunch || m_inputs.content.gate.isLoading();
    if (name == AppNotifications::showWelcomeFlow) {
        if (ignored)
            return;
        // Cleared so that closing a welcome asked for by hand does not lead on to the setup, even
        // if that is incomplete.
        m_state.shouldPresentSetupAfterWelcome = false;
        m_state.isShowingSetup = false;
        m_state.isShowingWelcome = true;
        sync();
    } else if (name == AppNotifications::showInitialSetupFlow) {
        if (ignored)
            return;
        // Probes first, so that the new setup sheet starts from the current status when it reads
        // m_access.
        refreshAccess();
        m_state.shouldPresentSetupAfterWelcome = false;
        m_state.isShowingWelcome = false;
        m_state.isShowingSetup = true;
        sync();
    } else if (name == AppNotifications::runScheduledCheckNow) {
        // Unlike the two requests above, this one also runs in an unattended start; a load already
        // under way makes it do nothing.
        if (m_inputs.content.gate.isLoading())
            return;
        if (m_inputs.activate)
            m_inputs.activate();
        Async::spawn([model = QPointer<IPSWViewModel>(&m_inputs.content.model)]() -> QCoro::Task<void> {
            if (model)
                co_await model->loadCatalog();
        });
    }
}

// Call this after changing m_state or m_access. It may be entered again from within itself, since
// closing a sheet ends in another sync().
void RootView::sync()
{
    syncContent();
    syncSheets();
}

void RootView::syncContent()
{
    const bool gate = showsGate();
    m_content->setHoldsInitialLoad(holdsInitialLoad());
    if (gate && !m_gate) {
        AppSettings& settings = m_inputs.content.settings;
        FullDiskAccessGateView::Actions actions;
        actions.probe = m_inputs.probeAccess
            ? m_inputs.probeAccess
            : std::function<FullDiskAccessStatus()>([] { return FullDiskAccessStatus::undetermined; });
        // Showing the setup makes showsGate() false, so this call removes the gate view it was
        // made from.
        actions.openSetup = [this] {
            m_state.isShowingSetup = true;
            sync();
        };
        actions.quit = m_inputs.quit;
        m_gate = new FullDiskAccessGateView(m_access, settings, std::move(actions), m_stack);
        connect(m_gate, &FullDiskAccessGateView::statusChanged, this,
                [this](FullDiskAccessStatus status) { setFullDiskAccessStatus(status); });
        m_stack->addWidget(m_gate);
    }
    if (gate) {
        m_stack->setCurrentWidget(m_gate);
    } else {
        m_stack->setCurrentWidget(m_content);
        // Deletion is deferred because the call may come from the gate view's own action or
        // signal, which must be able to return.
        if (m_gate)
            m_gate->deleteLater();
        m_gate = nullptr;
    }
    // Emitted on a switch only, with null while the gate is up. The flag is updated first, so a
    // nested call does not emit the same switch again.
    if (gate != m_showedGate) {
        m_showedGate = gate;
        Q_EMIT chromeChanged(gate ? nullptr : m_content);
    }
    // The update check normally follows the initial load; with the gate up it does not wait for
    // that.
    if (gate && m_appeared)
        launchUpdateCheck();
}

// Picks one sheet by priority. With both a what's-new version and a pending update, what's new
// comes first and the update follows once the version is cleared.
RootView::Sheet RootView::wantedSheet() const
{
    if (m_state.isShowingWelcome)
        return Sheet::welcome;
    if (m_state.isShowingSetup)
        return Sheet::setup;
    if (m_state.whatsNewVersion)
        return Sheet::whatsNew;
    if (m_inputs.updateChecker && m_inputs.updateChecker->pendingUpdate())
        return Sheet::update;
    return Sheet::none;
}

// Asks whether a sheet's own reason still stands, whatever its priority. This tells a sheet pushed
// aside by a more urgent one from a sheet that is finished. If the welcome is requested over
// what's new, whatsNewVersion is still set, so what's new returns after the welcome.
bool RootView::stillWants(Sheet kind) const
{
    switch (kind) {
    case Sheet::welcome: return m_state.isShowingWelcome;
    case Sheet::setup: return m_state.isShowingSetup;
    case Sheet::whatsNew: return m_state.whatsNewVersion.has_value();
    case Sheet::update: return m_inputs.updateChecker && m_inputs.updateChecker->pendingUpdate();
    case Sheet::none: break;
    }
    return false;
}

void RootView::syncSheets()
{
    // Sheets wait for the window; one change at a time.
    if (!m_appeared || m_closingForReplacement)
        return;
    const Sheet wanted = wantedSheet();
    // Nothing to do if the right sheet is up or none is wanted. The m_sheet test presents the
    // sheet again if its widget has gone while the kind is still recorded.
    if (wanted == m_sheetKind && (m_sheet || wanted == Sheet::none))
        return;
    if (m_sheet) {
        const Sheet current = m_sheetKind;
        const bool replaced = stillWants(current);
        // While a sheet is being replaced, the flag stops nested syncSheets() calls from
        // presenting another one before this close is done.
        m_closingForReplacement = replaced;
        QPointer<ShieldedSheet> closing = m_sheet;
        // Cleared before done(), so the finished handler sees that the sheet is no longer the
        // current one and leaves the bookkeeping to this method.
        m_sheet = nullptr;
        m_sheetKind = Sheet::none;
        closing->done(QDialog::Rejected);
        // The close may have been set off by a button inside this sheet, whose click handler is
        // still running, so it cannot be deleted on the spot.
        closing->deleteLater();
        m_closingForReplacement = false;
        // A finished sheet has its state ended here; a replaced one keeps it and so can come back.
        if (!replaced)
            sheetClosed(current, false);
    }
    // Asked afresh, because closing can change the state: ending the welcome may turn on the
    // setup. sheetClosed() may already have presented the next sheet through its own sync(), and
    // the m_sheet test then avoids a second one.
    if (!m_sheet && wantedSheet() != Sheet::none)
        presentSheet(wantedSheet());
}

// Builds the content with its callbacks and opens it in a shielded sheet. Expects that no sheet is
// up and that kind comes from wantedSheet(), since two cases read an optional without checking it.
// The buttons that end a sheet do nothing while a catalogue load runs.
void RootView::presentSheet(Sheet kind)
{
    AppSettings& settings = m_inputs.content.settings;
    WorkspaceLoadGate& gate = m_inputs.content.gate;
    QWidget* content = nullptr;
    switch (kind) {
    case Sheet::welcome:
        content = m_sheets->makeWelcome([this, &gate] {
            if (gate.isLoading())
                return;
            // Clearing the flag is enough: sync() finds the sheet no longer wanted, closes it, and
            // welcomeClosed() decides what follows.
            m_state.isShowingWelcome = false;
            sync();
        });
        break;
    case Sheet::setup: {
        RootSheetFactory::SetupActions actions;
        actions.onFinish = [this, &gate, &settings] {
            if (gate.isLoading())
                return;
            // The settings are written while isShowingSetup is still true, so a sync() set off by
            // one of these changes leaves the sheet up until all three are stored. setupClosed()
            // then finds the setup completed.
            settings.setHasCompletedInitialSetup(true);
            settings.setIsInitialSetupInProgress(false);
            settings.setInterruptedSetupStep(0);
            m_state.isShowingSetup = false;
            sync();
        };
        actions.chooseCustomDownloadDirectory = [&settings] { settings.chooseCustomDownloadDirectory(); };
        actions.resetCustomDownloadDirectory = [&settings] {
            settings.setCustomDownloadDirectoryPath(QString());
            settings.setCustomDownloadDirectoryWarning(std::nullopt);
        };
        actions.fullDiskAccessStatus = [this] { return m_access; };
        actions.setFullDiskAccessStatus = [this](FullDiskAccessStatus status) { setFullDiskAccessStatus(status); };
        content = m_sheets->makeSetup(std::move(actions));
        break;
    }
    case Sheet::whatsNew: {
        // A copy, because the callback still needs the version when the state's own value has been
        // reset.
        const QString version = *m_state.whatsNewVersion;
        content = m_sheets->makeWhatsNew(version, [this, &gate, &settings, version] {
            if (gate.isLoading())
                return;
            // Recorded on this button only. Closing with Escape clears the state without storing
            // the version, so a later start can show it again.
            settings.setLastSeenReleaseVersion(version);
            m_state.whatsNewVersion.reset();
            sync();
        });
        break;
    }
    case Sheet::update: {
        // Copied, so the buttons keep acting on the update the sheet was made for even if the
        // checker's pending one is cleared. The callbacks leave m_state alone: the sheet goes away
        // when pendingUpdate() is empty and its change signal runs syncSheets().
        const AppUpdateManifest manifest = *m_inputs.updateChecker->pendingUpdate();
        QPointer<AppUpdateChecker> checker = m_inputs.updateChecker;
        RootSheetFactory::UpdateActions actions;
        actions.onDownload = [checker, &gate, manifest] {
            if (checker && !gate.isLoading())
                checker->downloadAndInstall(manifest);
        };
        actions.onSkip = [checker, &gate, manifest] {
            if (checker && !gate.isLoading())
                checker->skipVersion(manifest);
        };
        actions.onLater = [checker, &gate] {
            if (checker && !gate.isLoading())
                checker->setPendingUpdate(std::nullopt);
        };
        content = m_sheets->makeUpdate(manifest, std::move(actions));
        break;
    }
    case Sheet::none: return;
    }
    auto* sheet = new ShieldedSheet(gate, content, this);
    sheet->setObjectName(QStringLiteral("rootSheet"));
    sheet->setWindowModality(Qt::WindowModal);
    // Recorded before open(), so that a sync during the opening sees this sheet and does not
    // present another.
    m_sheet = sheet;
    m_sheetKind = kind;
    // A close by the user (Escape, the window's close button) ends the sheet's state.
    connect(sheet, &QDialog::finished, this, [this, sheet, kind] {
        // Skips a close that syncSheets() started, which does its own bookkeeping.
        if (m_sheet != sheet || m_closingForReplacement)
            return;
        m_sheet = nullptr;
        m_sheetKind = Sheet::none;
        sheet->deleteLater();
        sheetClosed(kind, false);
    });
    // Returns at once, unlike exec(); the outcome arrives through the finished signal.
    sheet->open();
}

// Ends the state behind a closed sheet, whichever way it was closed, then syncs so the next one in
// line comes up. Dropping the state matters: left set, it would make the same sheet open again
// straight away.
void RootView::sheetClosed(Sheet kind, bool replaced)
{
    if (replaced)
        return;
    switch (kind) {
    case Sheet::welcome: welcomeClosed(); break;
    case Sheet::setup: setupClosed(); break;
    case Sheet::whatsNew: m_state.whatsNewVersion.reset(); break;
    // Closing the update sheet counts as choosing later.
    case Sheet::update:
        if (m_inputs.updateChecker)
            m_inputs.updateChecker->setPendingUpdate(std::nullopt);
        break;
    case Sheet::none: break;
    }
    sync();
}

// Leads on to the setup if one was planned and is still incomplete. A deferred what's new then
// stays deferred until setupClosed(); otherwise it is promoted now.
void RootView::welcomeClosed()
{
    // Already false after the continue button, but still true when the user closed the sheet with
    // Escape.
    m_state.isShowingWelcome = false;
    if (!m_inputs.isAutoLaunch && m_state.shouldPresentSetupAfterWelcome
        && !m_inputs.content.settings.hasCompletedInitialSetup()) {
        m_state.isShowingSetup = true;
        return;
    }
    m_state.promoteDeferredWhatsNew();
}

void RootView::setupClosed()
{
    m_state.isShowingSetup = false;
    AppSettings& settings = m_inputs.content.settings;
    // An unfinished setup keeps its progress marks, so that the next start can open it again; a
    // completed one clears them even when closed with Escape.
    if (settings.hasCompletedInitialSetup()) {
        settings.setIsInitialSetupInProgress(false);
        settings.setInterruptedSetupStep(0);
    }
    // Has no effect while the welcome is up, as when that was requested over the setup; the
    // version then waits for welcomeClosed().
    m_state.promoteDeferredWhatsNew();
}

#pragma once

#include "Downloads/FullDiskAccessStatus.h"
#include "Settings/AppIconVariant.h"
#include "Shell/ContentView.h"
#include "Shell/Kit/FullDiskAccessGateView.h"
#include "Shell/Kit/WorkspaceLoadShield.h"
#include "Shell/LaunchState.h"

#include <QMainWindow>
#include <QPointer>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class AppUpdateChecker;
class IncomingURLHandler;
class QStackedWidget;
class RootSheetFactory;
class StatusBarController;

// The window "main": it shows the Full Disk Access gate or the main window content, runs
// the launch tasks, presents the onboarding, what's-new and update sheets one at a time
// (welcome, then setup, then what's new; the update offer after them), takes the incoming
// links and the app notifications addressed to the window, and keeps the status item and
// the application icon in step with the settings. Main thread.
//
// Launch tasks, when the window first shows: the wiring (application icon, status item,
// device hub), the crash-report offer, recording the running version on a first launch,
// and the one launch update check, which starts when the gate stands in for the content
// or when the held first catalogue load has finished, whichever comes first, and never in
// an unattended instance.
class RootView : public QMainWindow
{
    Q_OBJECT

public:
    enum class Sheet { none, welcome, setup, whatsNew, update };

    struct Inputs
    {
        explicit Inputs(ContentView::Inputs theContent) : content(std::move(theContent)) {}

        // The main window content's inputs; the root view sets its hold and load end.
        ContentView::Inputs content;
        bool isAutoLaunch = false;
        // None: PlaceholderRootSheets.
        RootSheetFactory* sheets = nullptr;
        // None: no update sheet.
        AppUpdateChecker* updateChecker = nullptr;
        // None: the status item is not driven.
        StatusBarController* statusBar = nullptr;
        // The running version ("0" when the bundle has none).
        QString currentVersion;
        // A fresh Full Disk Access probe; none: undetermined.
        std::function<FullDiskAccessStatus()> probeAccess;
        // Starts the automatic update check when it is due.
        std::function<void()> startLaunchUpdateCheck;
        // Offers the crash reports of earlier runs (consent permitting).
        std::function<QCoro::Task<void>()> submitCrashReports;
        std::function<void(AppIconVariant)> applyAppIcon;
        // The rest of the wiring: the device hub, the settings routes.
        std::function<void()> wire;
        // Brings the application to the front.
        std::function<void()> activate;
        std::function<void()> quit;
    };

    explicit RootView(Inputs inputs, QWidget* parent = nullptr);
    ~RootView() override;

    // --- What is shown --------------------------------------------------------------------
    const LaunchState& launchState() const { return m_state; }
    FullDiskAccessStatus fullDiskAccessStatus() const { return m_access; }
    bool showsGate() const;
    bool holdsInitialLoad() const;
    ContentView* contentView() const { return m_content; }
    // Null while the content is shown.
    FullDiskAccessGateView* gateView() const { return m_gate; }
    Sheet presentedSheet() const { return m_sheetKind; }
    // The sheet that is up; null when none.
    ShieldedSheet* sheet() const { return m_sheet; }
    bool didRunLaunchUpdateCheck() const { return m_didRunLaunchUpdateCheck; }
    IncomingURLHandler& urlHandler() const { return *m_urlHandler; }

    // --- Events ---------------------------------------------------------------------------
    void handleIncomingURL(const QUrl& url);
    // Probes the access again, as when the application becomes active.
    void refreshAccess();
    void setFullDiskAccessStatus(FullDiskAccessStatus status);

Q_SIGNALS:
    // The content came or went (the View menu works on it); null while the gate shows.
    void chromeChanged(ContentView* chrome);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void appear();
    void launchUpdateCheck();
    void notificationPosted(const QString& name, const std::optional<QString>& object);
    void settingsChanged();
    void sync();
    void syncContent();
    void syncSheets();
    Sheet wantedSheet() const;
    bool stillWants(Sheet kind) const;
    void presentSheet(Sheet kind);
    void sheetClosed(Sheet kind, bool replaced);
    void welcomeClosed();
    void setupClosed();

    Inputs m_inputs;
    RootSheetFactory* m_sheets;
    std::unique_ptr<RootSheetFactory> m_ownSheets;
    LaunchState m_state;
    FullDiskAccessStatus m_access;
    bool m_didRunLaunchUpdateCheck = false;
    bool m_appeared = false;
    bool m_showedGate = false;

    QStackedWidget* m_stack;
    ContentView* m_content;
    QPointer<FullDiskAccessGateView> m_gate;
    QPointer<ShieldedSheet> m_sheet;
    Sheet m_sheetKind = Sheet::none;
    bool m_closingForReplacement = false;
    IncomingURLHandler* m_urlHandler;
};

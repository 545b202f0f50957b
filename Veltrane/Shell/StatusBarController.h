#pragma once

#include "Settings/AppPresentationMode.h"
#include "Settings/StatusBarIconStyle.h"
#include "Shell/Kit/MenuBarActivity.h"
#include "Shell/StatusItemHost.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class AppNotificationCenter;
class AppSettings;
class ConnectedDeviceHub;
class IPSWViewModel;
class WorkspaceLoadGate;

// Owns the application's tray item: its drawn icon, the number of running transfers, and
// the menu that opens from it (rebuilt each time: header, summary, at most five transfers
// and five attached devices, the bulk actions and the ways back in). It also applies the
// presence choice: Dock (the window), menu bar (the item) or both. While the load gate is
// set, everything but showing the window and quitting is refused, and an open menu closes
// when a load starts.
//
// Both outputs are guarded: the title is set only when the count differs from the last
// shown, the icon only when (style, activity, theme) differs from the last drawn; the
// progress moves in steps of 0.02, so a whole download draws at most 51 icons per style and
// theme. Main thread; the model is held weakly.
class StatusBarController : public QObject, public StatusMenuSource
{
    Q_OBJECT

public:
    struct RenderedIcon
    {
        StatusBarIconStyle style = StatusBarIconStyle::monochrome;
        MenuBarActivity activity;
        QString theme;

        friend bool operator==(const RenderedIcon&, const RenderedIcon&) = default;
    };

    struct Inputs
    {
        Inputs(StatusItemHost& theHost, AppSettings& theSettings, WorkspaceLoadGate& theGate)
            : host(theHost), settings(theSettings), gate(theGate)
        {
        }

        StatusItemHost& host;
        AppSettings& settings;
        WorkspaceLoadGate& gate;
        AppNotificationCenter* notifications = nullptr;
        // None: no devices listed.
        ConnectedDeviceHub* hub = nullptr;
        // Regular (the window shows) or accessory (menu bar only, the window hides).
        std::function<void(bool regular)> setActivationPolicy;
        // Brings the application forward; `force` puts it before other applications.
        std::function<void(bool force)> activate;
        // Raises the first window that can be the main one; false when there is none.
        std::function<bool()> raiseMainWindow;
        std::function<void()> openSettings;
        std::function<void()> quit;
    };

    explicit StatusBarController(Inputs inputs, QObject* parent = nullptr);
    ~StatusBarController() override;

    // Opens the main window when none is left; set by the root view.
    std::function<void()> openMainWindow;
    StatusBarIconStyle iconStyle = StatusBarIconStyle::monochrome;
    std::optional<RenderedIcon> lastRenderedIcon;

    // Keeps the model weakly, follows its changes, then applies the stored presence mode
    // and icon style.
    void attach(IPSWViewModel* model);
    // Without a tray, menu bar only keeps the window: the user would have no way in.
    void applyPresentationMode(AppPresentationMode mode, StatusBarIconStyle style);
    void updateCountTitle();
    void renderIcon();
    MenuBarActivity currentActivity() const;

    QList<StatusMenuEntry> menuEntries() const override;
    void perform(const QString& selector, const std::optional<QString>& object) override;

    bool hasStatusItem() const;

private:
    void installStatusItem();
    void removeStatusItem();
    bool isEnabled(const QString& selector) const;
    void showWindow();

    Inputs m_inputs;
    QPointer<IPSWViewModel> m_model;
    QMetaObject::Connection m_countObservation;
    std::optional<int> m_lastRenderedCount;
};

#pragma once

#include "SettingsWindow/SettingsPages.h"
#include "SettingsWindow/WindowActivationOrder.h"

#include <QMetaObject>
#include <QObject>
#include <QPalette>
#include <QPointer>
#include <QRect>
#include <QTimer>

#include <optional>

class AppNotificationCenter;
class QPropertyAnimation;
class ReduceMotionSource;
class SettingsNavigation;
class SettingsView;
class UserDefaults;

// The one settings window and the ways to open it. The window is made by the first
// show() and kept for the life of the process (closing only hides it).
//
// It follows the main window (the anchor): it is the anchor's transient child, stays
// centred on it and smaller than it by SettingsWindowFrame::inset on each side, is
// re-centred when the anchor is resized, moved (Qt does not carry a child window along),
// changes its state or its screen, and closes when the anchor closes. Without an anchor it
// is centred on its screen. Qt cannot forbid moving a window: after the user moves it, or
// ends resizing it, it glides back to the centre (jumps when motion is reduced). Maximising
// it is taken as a zoom to the anchor inset by the margin; it never goes full screen.
//
// Its content size is read from the user defaults when the window is made and written
// when the user has resized it and when it closes. Main thread only.
class SettingsWindowController : public QObject
{
    Q_OBJECT

public:
    struct Inputs
    {
        SettingsPageInputs pages;
        SettingsNavigation& navigation;
        UserDefaults& defaults;
        const ReduceMotionSource* reduceMotion = nullptr;
    };

    // How long after the user's last move or resize the window counts it as ended.
    static constexpr int settleMilliseconds = 250;
    static constexpr int glideMilliseconds = 200;

    explicit SettingsWindowController(Inputs inputs, QObject* parent = nullptr);
    ~SettingsWindowController() override;

    // Brings the window up, attached to the anchor there is now. Its callers check the
    // load gate (the menu command, the sidebar button, the status menu).
    void show();
    // Nothing while the load gate is set. Otherwise, given a page: the section (none: the
    // page's top), then the page; then show(). Without a page the navigation is left alone.
    void open(std::optional<SettingsDestination> destination, const std::optional<QString>& focusedSection = {});
    // Opens the window for every "openSettingsSection" posted on `center`: at the page the
    // object names, or at the page shown last. Later calls do nothing.
    void startObservingRoutes(AppNotificationCenter& center);

    // The window; null until the first show().
    QWidget* window() const { return m_window; }
    SettingsView* view() const { return m_view; }
    QWidget* anchor() const { return m_anchor; }
    // The frontmost visible plain window that is not the settings window, preferring one
    // whose object name begins with "main"; dialogs, tool windows and hidden windows never.
    QWidget* findAnchor() const;
    // Puts the window where the rules say (see SettingsWindowFrame::fit).
    void fit(bool animated);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void makeWindow();
    void applyLook();
    void attach(QWidget* anchor);
    void detach();
    void setFrame(const QRect& frame, bool animated);
    void saveSize();
    void zoom();
    void userMovedOrResized(bool resized);

    Inputs m_inputs;
    WindowActivationOrder m_order;
    QPalette m_systemPalette;
    QWidget* m_window = nullptr;
    SettingsView* m_view = nullptr;
    QPointer<QWidget> m_anchor;
    QMetaObject::Connection m_anchorScreen;
    QMetaObject::Connection m_route;
    QPropertyAnimation* m_glide = nullptr;
    // The frame last set by the rules: a move or resize to anything else is the user's.
    QRect m_placed;
    QTimer m_settle;
    bool m_resizedByUser = false;
};

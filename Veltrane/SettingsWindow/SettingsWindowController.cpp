/*
 * Makes the settings window on first use, then keeps it placed against an anchor, another plain
 * window of the application. attach makes the anchor the transient parent and watches it; its
 * moves and resizes lead to fit, which asks SettingsWindowFrame for a frame and hands it to
 * setFrame. m_placed holds the frame last asked for, which lets the event filter tell the user's
 * changes from the controller's own. A change by the user starts m_settle, and once it runs out a
 * new size is stored and the window glides back into place.
 */
#include "SettingsWindow/SettingsWindowController.h"

#include "Platform/ReduceMotion.h"
#include "Platform/UserDefaults.h"
#include "Platform/WorkspaceLoadGate.h"
#include "Settings/AppSettings.h"
#include "Settings/ThemePalette.h"
#include "SettingsWindow/SettingsNavigation.h"
#include "SettingsWindow/SettingsView.h"
#include "SettingsWindow/SettingsWindowFrame.h"
#include "Shell/Kit/AppNotificationCenter.h"
#include "Shell/Kit/KitEnvironment.h"
#include "Shell/Kit/KitPalette.h"
#include "Shell/Kit/UiContext.h"
#include "Support/L10n/L10n.h"

#include <QApplication>
#include <QEvent>
#include <QPropertyAnimation>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWindow>

SettingsWindowController::SettingsWindowController(Inputs inputs, QObject* parent)
    : QObject(parent), m_inputs(std::move(inputs)), m_systemPalette(QApplication::palette())
{
    m_settle.setSingleShot(true);
    m_settle.setInterval(settleMilliseconds);
    connect(&m_settle, &QTimer::timeout, this, [this] {
        if (!m_window)
            return;
        // The user has stopped: a new size is kept, and the window goes back to its place.
        if (m_resizedByUser)
            saveSize();
        m_resizedByUser = false;
        fit(true);
    });
}

SettingsWindowController::~SettingsWindowController()
{
    // Comes before the delete, since it still needs the window to clear its transient parent. The
    // view goes with the window, as its child.
    detach();
    delete m_window;
}

void SettingsWindowController::show()
{
    if (!m_window)
        makeWindow();
    // Attached before it is shown, so a hidden window has its transient parent by the time it is
    // mapped. The anchor is looked for afresh at each call.
    attach(findAnchor());
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void SettingsWindowController::open(std::optional<SettingsDestination> destination,
                                    const std::optional<QString>& focusedSection)
{
    if (m_inputs.pages.loadGate.isLoading())
        return;
    // Navigates first, so a view made by show() builds the right page straight away. Without a
    // destination the selection stays and the focused section goes unused.
    if (destination)
        m_inputs.navigation.navigate(*destination, focusedSection);
    show();
}

void SettingsWindowController::startObservingRoutes(AppNotificationCenter& center)
{
    if (m_route)
        return;
    m_route = connect(&center, &AppNotificationCenter::posted, this,
                      [this](const QString& name, const std::optional<QString>& object) {
                          if (name != AppNotifications::openSettingsSection)
                              return;
                          open(object ? SettingsDestinations::fromRawValue(*object) : std::nullopt);
                      });
}

// The first visible plain window whose object name starts with "main" wins, even behind others;
// failing that, the first plain one. An order of "editor", "main-1" gives "main-1", "editor" alone
// gives "editor", and no candidate gives null.
QWidget* SettingsWindowController::findAnchor() const
{
    QWidget* first = nullptr;
    for (QWidget* window : m_order.frontToBack()) {
        // A plain window only: no dialog, sheet, tool window or pop-up.
        if (window == m_window || !window->isVisible() || window->windowType() != Qt::Window)
            continue;
        if (window->objectName().startsWith(QLatin1String("main")))
            return window;
        if (!first)
            first = window;
    }
    return first;
}

void SettingsWindowController::makeWindow()
{
    // A dialog-type window: on X11 Qt gives only those a transient parent the window
    // manager sees (WM_TRANSIENT_FOR). Closable and zoomable, not minimisable.
    m_window = new QWidget(nullptr,
                           Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                               | Qt::WindowMaximizeButtonHint);
    m_window->setObjectName(QStringLiteral("settingsWindow"));
    m_window->setWindowTitle(L10n::tr(QStringLiteral("settings.window.title")));
    new UiContext(m_window, m_inputs.reduceMotion);
    m_view = new SettingsView(m_inputs.pages, m_inputs.navigation, m_window);
    auto* layout = new QVBoxLayout(m_window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    m_window->setMinimumSize(SettingsWindowFrame::minimumSize);
    m_window->resize(SettingsWindowFrame::storedSize(m_inputs.defaults.value(SettingsWindowFrame::storedSizeKey))
                         .value_or(SettingsWindowFrame::defaultSize));
    // The starting geometry counts as placed, so it is not taken for a change by the user.
    m_placed = m_window->geometry();
    m_window->installEventFilter(this);
    // The keyboard closes it as it closes any window (Ctrl+W).
    auto* close = new QShortcut(QKeySequence::Close, m_window);
    connect(close, &QShortcut::activated, m_window, &QWidget::close);

    AppSettings& settings = m_inputs.pages.settings;
    connect(&settings, &AppSettings::appearanceModeChanged, m_window, [this] { applyLook(); });
    connect(&settings, &AppSettings::selectedThemeChanged, m_window, [this] { applyLook(); });
    connect(&settings, &AppSettings::windowBackgroundChanged, m_window, [this] { applyLook(); });
    applyLook();
}

void SettingsWindowController::applyLook()
{
    // The appearance, accent and theme palette of the settings, as the main window has them.
    const AppSettings& settings = m_inputs.pages.settings;
    const ColorScheme scheme = resolveColorScheme(settings.appearanceMode(), m_systemPalette);
    const ThemePaletteValue palette = ThemePaletteValue::fromSettings(settings);
    m_window->setPalette(KitPalette::forScheme(scheme, ThemePalette::accentRGB(palette.theme).toColor()));
    KitEnvironment::set(m_window, {palette, scheme});
}

void SettingsWindowController::attach(QWidget* anchor)
{
    // The same anchor needs just a new fit; the full path would hide a visible window and map it
    // again. A null anchor goes on, so that an old one is let go.
    if (anchor && anchor == m_anchor) {
        fit(false);
        return;
    }
    detach();
    if (anchor) {
        m_anchor = anchor;
        m_anchor->installEventFilter(this);
        // Asking for the id creates the native window; before the first show windowHandle() would
        // otherwise be null.
        m_window->winId();
        if (QWindow* handle = m_window->windowHandle()) {
            // The window manager reads the transient parent when the window is mapped: a
            // window already up is mapped again to learn its new parent.
            const bool wasVisible = m_window->isVisible();
            if (wasVisible)
                m_window->hide();
            handle->setTransientParent(m_anchor->windowHandle());
            if (wasVisible)
                m_window->show();
        }
        if (QWindow* anchorHandle = m_anchor->windowHandle())
            m_anchorScreen = connect(anchorHandle, &QWindow::screenChanged, this, [this] { fit(false); });
    }
    fit(false);
}

void SettingsWindowController::detach()
{
    if (m_anchor)
        m_anchor->removeEventFilter(this);
    // Disconnecting an empty or already broken connection merely returns false, so detaching twice
    // does no harm.
    disconnect(m_anchorScreen);
    if (m_window && m_window->windowHandle())
        m_window->windowHandle()->setTransientParent(nullptr);
    m_anchor = nullptr;
}

void SettingsWindowController::fit(bool animated)
{
    if (!m_window)
        return;
    std::optional<QRect> anchor;
    if (m_anchor)
        anchor = m_anchor->geometry();
    std::optional<QRect> screen;
    if (QScreen* shown = m_window->screen() ? m_window->screen() : QGuiApplication::primaryScreen())
        screen = shown->availableGeometry();
    // During a glide the geometry is a point along the way, so the glide's target stands for the
    // current frame; otherwise a fit could settle on an in-between place.
    const QRect current = m_glide && m_glide->state() == QAbstractAnimation::Running ? m_placed : m_window->geometry();
    const SettingsWindowFrame::Fit fitted = SettingsWindowFrame::fit(anchor, screen, current, m_window->minimumSize());
    // The maximum goes first: a frame larger than the old maximum would be cut down to it by
    // setGeometry.
    m_window->setMaximumSize(fitted.maximumSize);
    setFrame(fitted.frame, animated);
}

void SettingsWindowController::setFrame(const QRect& frame, bool animated)
{
    const bool gliding = m_glide && m_glide->state() == QAbstractAnimation::Running;
    // Nothing to do when the window is already there, unless a glide is just passing through this
    // frame and has to be stopped or sent elsewhere.
    if (frame == m_window->geometry() && !gliding) {
        m_placed = frame;
        return;
    }
    // Recorded before the window moves, because the event filter compares the resulting events
    // with it.
    m_placed = frame;
    const bool reduce = m_inputs.reduceMotion && m_inputs.reduceMotion->reduceMotion();
    if (!animated || reduce || !m_window->isVisible()) {
        if (m_glide)
            m_glide->stop();
        m_window->setGeometry(frame);
        return;
    }
    if (!m_glide) {
        m_glide = new QPropertyAnimation(m_window, "geometry", this);
        m_glide->setDuration(glideMilliseconds);
        m_glide->setEasingCurve(QEasingCurve::OutCubic);
    }
    // Restarts from where the window is now, so a new target in the middle of a glide causes no
    // jump.
    m_glide->stop();
    m_glide->setStartValue(m_window->geometry());
    m_glide->setEndValue(frame);
    m_glide->start();
}

void SettingsWindowController::saveSize()
{
    m_inputs.defaults.setValue(SettingsWindowFrame::storedSizeKey, SettingsWindowFrame::storable(m_window->size()));
}

// Replaces maximising with a frame of its own: the maximised and full-screen states are cleared,
// then the zoom frame is worked out within the anchor, else the screen, else the window itself.
void SettingsWindowController::zoom()
{
    if (!m_window)
        return;
    m_window->setWindowState(m_window->windowState() & ~(Qt::WindowMaximized | Qt::WindowFullScreen));
    std::optional<QRect> anchor;
    if (m_anchor)
        anchor = m_anchor->geometry();
    std::optional<QRect> screen;
    if (QScreen* shown = m_window->screen() ? m_window->screen() : QGuiApplication::primaryScreen())
        screen = shown->availableGeometry();
    const QRect bounds = anchor ? *anchor : screen ? *screen : m_window->geometry();
    const SettingsWindowFrame::Fit fitted =
        SettingsWindowFrame::fit(anchor, screen, SettingsWindowFrame::zoomFrame(bounds), m_window->minimumSize());
    m_window->setMaximumSize(fitted.maximumSize);
    setFrame(fitted.frame, false);
}

void SettingsWindowController::userMovedOrResized(bool resized)
{
    // One resize is enough: the flag survives later moves until the timer or a close clears it, so
    // a Resize followed by a Move still saves the size.
    m_resizedByUser = m_resizedByUser || resized;
    // Starting a running timer begins its interval again, so a drag leads to one fit after its
    // last event.
    m_settle.start();
}

bool SettingsWindowController::eventFilter(QObject* watched, QEvent* event)
{
    if (m_anchor && watched == m_anchor) {
        switch (event->type()) {
        // Follows without animation, as each event of a drag would otherwise restart the glide.
        case QEvent::Resize:
        case QEvent::Move:
        case QEvent::WindowStateChange: fit(false); break;
        case QEvent::Close:
            if (m_window)
                m_window->close();
            break;
        default: break;
        }
    } else if (m_window && watched == m_window) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize: {
            const bool gliding = m_glide && m_glide->state() == QAbstractAnimation::Running;
            // A geometry equal to m_placed is the echo of setFrame, and the steps of a glide are
            // the controller's own; what remains counts as the user's change.
            if (!gliding && m_window->isVisible() && m_window->geometry() != m_placed)
                userMovedOrResized(event->type() == QEvent::Resize);
            break;
        }
        case QEvent::WindowStateChange:
            // Queued, so that this state change is finished before zoom alters the state again.
            if (m_window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
                QMetaObject::invokeMethod(this, &SettingsWindowController::zoom, Qt::QueuedConnection);
            break;
        case QEvent::Close:
            // A pending timer would otherwise fit the window after it has closed. The size is
            // saved here at once, even when no resize was noted.
            m_settle.stop();
            m_resizedByUser = false;
            saveSize();
            detach();
            break;
        default: break;
        }
    }
    return QObject::eventFilter(watched, event);
}

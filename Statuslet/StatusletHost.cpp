/*
 * Puts the widget on the desktop as a frameless window and keeps its content, place and settings
 * current. Data flows one way: a timer or a change on disk leads to reload(), which asks the
 * provider for a timeline, hands its entry to the view and sets the timer for the next round. User
 * actions change m_state, are saved to the state file, and syncMenu() then sets the menu's ticks
 * to match. The constructor needs its order: the size is applied before the placing that measures
 * it, and the first reload comes last.
 */
#include "Statuslet/StatusletHost.h"

#include "Statuslet/DesktopEntry.h"
#include "Statuslet/StatusWidgetView.h"
#include "Statuslet/X11WindowState.h"

#include "Support/L10n/L10n.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>

namespace Statuslet {

namespace {

constexpr int cornerRadius = 16;
constexpr int screenMargin = 24;

} // namespace

StatusletHost::StatusletHost(Provider& provider, QString program, QString stateFile, QWidget* parent)
    : QWidget(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnBottomHint | Qt::Tool),
      m_provider(provider),
      m_program(std::move(program)),
      m_stateFile(std::move(stateFile)),
      m_state(HostState::load(m_stateFile))
{
    setWindowTitle(L10n::tr(QStringLiteral("Veltrane")));
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Clicked, it takes the keyboard: the menu key and Shift+F10 open its menu.
    setFocusPolicy(Qt::ClickFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new StatusWidgetView(this);
    layout->addWidget(m_view);

    m_reloadTimer.setSingleShot(true);
    m_reloadTimer.setTimerType(Qt::VeryCoarseTimer);
    connect(&m_reloadTimer, &QTimer::timeout, this, &StatusletHost::reload);
    m_changeTimer.setSingleShot(true);
    m_changeTimer.setInterval(changeSettleMilliseconds);
    connect(&m_changeTimer, &QTimer::timeout, this, &StatusletHost::reload);
    // Each signal restarts the timer, so a burst of changes leads to one reload once they have
    // settled. The empty qOverload picks the start() without an interval, which keeps the one set
    // above.
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, &m_changeTimer, qOverload<>(&QTimer::start));
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, &m_changeTimer, qOverload<>(&QTimer::start));

    buildMenu();
    applyFamily();
    placeInitially();
    reload();
}

void StatusletHost::buildMenu()
{
    m_menu = new QMenu(this);
    // The group is exclusive by default, so ticking one size clears the other.
    auto* sizes = new QActionGroup(m_menu);
    m_small = m_menu->addAction(L10n::tr(QStringLiteral("statuslet.menu.small")));
    m_medium = m_menu->addAction(L10n::tr(QStringLiteral("statuslet.menu.medium")));
    for (QAction* action : {m_small, m_medium}) {
        action->setCheckable(true);
        sizes->addAction(action);
    }
    // The handlers hang on triggered, which setChecked() does not emit; syncMenu() can therefore
    // set the ticks without calling them.
    connect(m_small, &QAction::triggered, this, [this] { setFamily(Family::small); });
    connect(m_medium, &QAction::triggered, this, [this] { setFamily(Family::medium); });
    m_menu->addSeparator();
    m_lock = m_menu->addAction(L10n::tr(QStringLiteral("statuslet.menu.lock_position")));
    m_lock->setCheckable(true);
    connect(m_lock, &QAction::triggered, this, &StatusletHost::setLocked);
    m_login = m_menu->addAction(L10n::tr(QStringLiteral("statuslet.menu.start_at_login")));
    m_login->setCheckable(true);
    connect(m_login, &QAction::triggered, this, &StatusletHost::setStartAtLogin);
    m_menu->addSeparator();
    QAction* remove = m_menu->addAction(L10n::tr(QStringLiteral("statuslet.menu.remove")));
    connect(remove, &QAction::triggered, this, &StatusletHost::removeWidget);
    syncMenu();
}

void StatusletHost::syncMenu()
{
    m_small->setChecked(m_state.family == Family::small);
    m_medium->setChecked(m_state.family == Family::medium);
    m_lock->setChecked(m_state.locked);
    // This tick comes from the disk and not from m_state, so it also shows an entry added or
    // removed by another program.
    m_login->setChecked(Autostart::isEnabled());
}

void StatusletHost::applyFamily()
{
    setFixedSize(familySize(m_state.family));
}

void StatusletHost::placeInitially()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
    if (m_state.position) {
        // A position on a screen that is gone would leave the widget out of reach.
        const QRect frame(*m_state.position, size());
        // Only the centre has to be on a screen, so a widget partly over an edge keeps its place.
        if (QGuiApplication::screenAt(frame.center()) || (!screen && available.contains(frame.center()))) {
            move(*m_state.position);
            return;
        }
    }
    // QRect::right() is the last pixel inside, hence the + 1. With 1920 pixels available from 0
    // and the 170 wide size, x is 1919 + 1 - 170 - 24 = 1726. This default spot is not stored in
    // m_state.
    move(available.right() + 1 - width() - screenMargin, available.top() + screenMargin);
}

void StatusletHost::save()
{
    m_state.save(m_stateFile);
}

void StatusletHost::setFamily(Family family)
{
    if (m_state.family != family) {
        m_state.family = family;
        applyFamily();
        save();
    }
    // Done even when nothing changed, so the ticks match the state whoever the caller is.
    syncMenu();
}

void StatusletHost::setLocked(bool locked)
{
    if (m_state.locked != locked) {
        m_state.locked = locked;
        // Ends a drag in progress, since mouseMoveEvent() looks at the offset and not at the lock.
        m_dragOffset.reset();
        save();
    }
    syncMenu();
}

bool StatusletHost::setStartAtLogin(bool enabled)
{
    const bool done = Autostart::setEnabled(enabled, m_program);
    // If the entry could not be written or removed, this puts the tick back to what is on disk.
    syncMenu();
    return done;
}

void StatusletHost::removeWidget()
{
    // Comes before close(), or the widget would return at the next login. The state file stays, so
    // a later start finds the old size and place.
    setStartAtLogin(false);
    close(); // and quit
}

void StatusletHost::watchSnapshot()
{
    const QString file = m_provider.snapshotLocation();
    if (file.isEmpty())
        return;
    // A folder that does not exist yet is looked for again at every reload.
    const QString folder = QFileInfo(file).absolutePath();
    // Both are watched because QFileSystemWatcher drops a file that is deleted or replaced. The
    // folder still reports the new file, and the reload that follows adds it again.
    for (const QString& path : {folder, file}) {
        if (QFileInfo::exists(path) && !m_watcher.files().contains(path) && !m_watcher.directories().contains(path))
            m_watcher.addPath(path);
    }
}

void StatusletHost::reload()
{
    // This read covers any change still waiting to settle, so its reload is cancelled.
    m_changeTimer.stop();
    // Watching starts before the read, so a change made right after the read is still noticed.
    watchSnapshot();
    const Timeline timeline = m_provider.timeline();
    m_view->setEntry(timeline.entry);
    // A reload date already past gives 0 and not a negative interval; the cap below keeps the
    // milliseconds within the timer's int. A 900 s delay comes to just under 900000.
    const qint64 wait = qMax<qint64>(0, QDateTime::currentDateTimeUtc().msecsTo(timeline.reloadDate));
    m_reloadTimer.start(int(qMin<qint64>(wait, std::numeric_limits<int>::max())));
}

void StatusletHost::showMenu(QPoint global)
{
    syncMenu();
    m_menu->popup(global);
}

void StatusletHost::contextMenuEvent(QContextMenuEvent* event)
{
    // A menu opened from the keyboard has no useful pointer position, so it appears at the
    // widget's centre.
    showMenu(event->reason() == QContextMenuEvent::Mouse ? event->globalPos() : mapToGlobal(rect().center()));
}

void StatusletHost::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier) {
        showMenu(mapToGlobal(rect().center()));
        return;
    }
    QWidget::keyPressEvent(event);
}

void StatusletHost::closeEvent(QCloseEvent* event)
{
    // Closed by the window manager, the widget is gone: the program does not stay behind
    // invisible, holding the instance lock.
    QWidget::closeEvent(event);
    QCoreApplication::quit();
}

void StatusletHost::mousePressEvent(QMouseEvent* event)
{
    // The offset is the pointer's distance from the window's corner: a press at (1750, 60) on a
    // window at (1726, 24) stores (24, 36). Moving the pointer to (1700, 100) then puts the window
    // at (1676, 64).
    if (event->button() == Qt::LeftButton && !m_state.locked)
        m_dragOffset = event->globalPosition().toPoint() - pos();
    QWidget::mousePressEvent(event);
}

void StatusletHost::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragOffset && (event->buttons() & Qt::LeftButton))
        move(event->globalPosition().toPoint() - *m_dragOffset);
    QWidget::mouseMoveEvent(event);
}

void StatusletHost::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_dragOffset) {
        m_dragOffset.reset();
        // Saved once at the end of a drag, not at each move. While no position is stored the
        // comparison is always unequal, so even a plain click stores the present place.
        if (m_state.position != pos()) {
            m_state.position = pos();
            save();
        }
    }
    QWidget::mouseReleaseEvent(event);
}

void StatusletHost::resizeEvent(QResizeEvent* event)
{
    // Rounded corners without a compositor: the window's shape itself (a window that is
    // only drawn offscreen has none).
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        return QWidget::resizeEvent(event);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    // The mask is fixed to one size, so it is made anew at each resize, such as a switch from
    // small to medium.
    setMask(QRegion(shape.toFillPolygon().toPolygon()));
    QWidget::resizeEvent(event);
}

void StatusletHost::showEvent(QShowEvent* event)
{
    // The native window exists and is not mapped yet.
    keepOffTaskbar(this);
    QWidget::showEvent(event);
}

} // namespace Statuslet

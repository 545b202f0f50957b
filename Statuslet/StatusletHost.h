#pragma once

#include "Statuslet/HostState.h"
#include "Statuslet/Provider.h"

#include <QFileSystemWatcher>
#include <QTimer>
#include <QWidget>

class QAction;
class QActionGroup;
class QMenu;

namespace Statuslet {

class StatusWidgetView;

// The widget's place on the desktop: one frameless window below the others and off the
// task bar, sized small or medium, moved by dragging (unless locked). Its context menu
// sets the size, locks the position, switches "Start at login" and removes the widget.
// It asks the provider for a timeline and reloads once, at the timeline's reload date, and
// also as soon as the application replaces the snapshot file: it watches the file and its
// folder (the file is replaced by a rename, which a watch on the file alone loses) and
// reloads a moment after the last change, so a new snapshot shows within a second rather
// than at the next reload date.
// The size, position and lock are written to the host state file as they change.
class StatusletHost : public QWidget
{
    Q_OBJECT

public:
    // `program` is the absolute path an autostart entry starts; `stateFile` where the host
    // state lives.
    StatusletHost(Provider& provider, QString program, QString stateFile = HostState::path(),
                  QWidget* parent = nullptr);

    const HostState& state() const { return m_state; }
    StatusWidgetView* view() const { return m_view; }
    const QTimer& reloadTimer() const { return m_reloadTimer; }
    // How long after a change of the snapshot file (or its folder) the widget reloads.
    static constexpr int changeSettleMilliseconds = 150;

    void setFamily(Family family);
    void setLocked(bool locked);
    // False when the entry could not be written or removed (the menu then shows the truth).
    bool setStartAtLogin(bool enabled);
    // Turns "Start at login" off and quits the application.
    void removeWidget();
    // Reads a new timeline, shows its entry and schedules the next reload.
    void reload();

    // The menu as it is shown, for tests.
    QMenu* contextMenu() const { return m_menu; }

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildMenu();
    void syncMenu();
    void applyFamily();
    void placeInitially();
    void save();
    void showMenu(QPoint global);
    // Watches the snapshot file and its folder, those of them that exist now.
    void watchSnapshot();

    Provider& m_provider;
    QString m_program;
    QString m_stateFile;
    HostState m_state;
    StatusWidgetView* m_view = nullptr;
    QTimer m_reloadTimer;
    QFileSystemWatcher m_watcher;
    QTimer m_changeTimer; // coalesces the watcher's reports of one replacement
    QMenu* m_menu = nullptr;
    QAction* m_small = nullptr;
    QAction* m_medium = nullptr;
    QAction* m_lock = nullptr;
    QAction* m_login = nullptr;
    std::optional<QPoint> m_dragOffset; // from the window's corner to the pointer, while dragging
};

} // namespace Statuslet

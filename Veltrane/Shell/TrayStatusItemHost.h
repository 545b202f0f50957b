#pragma once

#include "Shell/StatusItemHost.h"

#include <QPointer>

#include <memory>

class QMenu;
class QSystemTrayIcon;

// The live status item: a tray icon (the StatusNotifierItem protocol on a desktop that
// hosts one) with a menu filled afresh each time it opens. Trays show no title, so a count
// is drawn into the lower right corner of the icon. Main thread.
class TrayStatusItemHost final : public StatusItemHost
{
public:
    TrayStatusItemHost();
    ~TrayStatusItemHost() override;

    bool isAvailable() const override;
    bool isInstalled() const override;
    void install(StatusMenuSource& source) override;
    void remove() override;
    void setToolTip(const QString& text) override;
    void setTitle(const QString& title) override;
    void setIcon(const QIcon& icon) override;
    void closeMenu() override;

    QMenu* menu() const { return m_menu.get(); }

    // Fills `menu` with `entries`; a chosen action calls `source`. Also used to draw the
    // menu for a look at it.
    static void fillMenu(QMenu* menu, const QList<StatusMenuEntry>& entries, StatusMenuSource* source);
    // The icon with `title` drawn into it; the icon itself when the title is empty.
    static QIcon titledIcon(const QIcon& icon, const QString& title);

private:
    void refreshIcon();

    std::unique_ptr<QMenu> m_menu;
    std::unique_ptr<QSystemTrayIcon> m_tray;
    StatusMenuSource* m_source = nullptr;
    QIcon m_icon;
    QString m_title;
};

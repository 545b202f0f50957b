/*
 * Keeps a system tray icon and its menu, and redraws the icon from a stored title and a stored
 * picture. The two setters store their value and then go through one shared redraw step, which
 * does nothing until there is both a tray object and a picture, so title, icon and install may
 * come in any order. Entries are pulled from the source at install and before each opening, and a
 * chosen action goes back to that source.
 */
#include "Shell/TrayStatusItemHost.h"

#include "Shell/Kit/SymbolCatalog.h"

#include <QAction>
#include <QFont>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QPalette>
#include <QSystemTrayIcon>

TrayStatusItemHost::TrayStatusItemHost() = default;

TrayStatusItemHost::~TrayStatusItemHost()
{
    remove();
}

bool TrayStatusItemHost::isAvailable() const
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

bool TrayStatusItemHost::isInstalled() const
{
    return m_tray != nullptr;
}

void TrayStatusItemHost::install(StatusMenuSource& source)
{
    // A second install keeps the first source; to change it, call remove() first.
    if (m_tray)
        return;
    // The source is not owned, so it has to outlive the installation.
    m_source = &source;
    m_menu = std::make_unique<QMenu>();
    QObject::connect(m_menu.get(), &QMenu::aboutToShow, m_menu.get(), [this] {
        if (m_source)
            fillMenu(m_menu.get(), m_source->menuEntries(), m_source);
    });
    // Some trays read the menu before it is first shown.
    fillMenu(m_menu.get(), source.menuEntries(), m_source);
    m_tray = std::make_unique<QSystemTrayIcon>();
    m_tray->setContextMenu(m_menu.get());
    // Shown with its first icon: a tray item without one is refused.
    refreshIcon();
}

void TrayStatusItemHost::remove()
{
    if (m_tray)
        m_tray->hide();
    // The tray icon goes before the menu because it does not own its context menu and would
    // otherwise point at a deleted one. The stored title and icon stay, so a later install shows
    // them again.
    m_tray.reset();
    m_menu.reset();
    m_source = nullptr;
}

void TrayStatusItemHost::setToolTip(const QString& text)
{
    // Unlike the title and the icon, a tool tip set before install is dropped.
    if (m_tray)
        m_tray->setToolTip(text);
}

void TrayStatusItemHost::setTitle(const QString& title)
{
    m_title = title;
    refreshIcon();
}

void TrayStatusItemHost::setIcon(const QIcon& icon)
{
    m_icon = icon;
    refreshIcon();
}

void TrayStatusItemHost::closeMenu()
{
    if (m_menu)
        m_menu->close();
}

void TrayStatusItemHost::refreshIcon()
{
    if (!m_tray || m_icon.isNull())
        return;
    m_tray->setIcon(titledIcon(m_icon, m_title));
    if (!m_tray->isVisible())
        m_tray->show();
}

void TrayStatusItemHost::fillMenu(QMenu* menu, const QList<StatusMenuEntry>& entries, StatusMenuSource* source)
{
    // Clearing deletes the menu's old actions together with their connections, so a refill does
    // not leave stale entries.
    menu->clear();
    const QColor symbolColor = menu->palette().color(QPalette::WindowText);
    for (const StatusMenuEntry& entry : entries) {
        if (entry.kind == StatusMenuEntry::Kind::separator) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(entry.title);
        // A text entry stays disabled even if its enabled flag is set.
        action->setEnabled(entry.kind == StatusMenuEntry::Kind::action && entry.enabled);
        if (!entry.symbolName.isEmpty())
            action->setIcon(QIcon(SymbolCatalog::pixmap(entry.symbolName, symbolColor, 16, menu->devicePixelRatioF())));
        if (entry.kind != StatusMenuEntry::Kind::action || !source)
            continue;
        // Selector and object are copied because the entry list may be gone when the user chooses.
        QObject::connect(action, &QAction::triggered, menu, [source, selector = entry.selector, object = entry.object] {
            source->perform(selector, object);
        });
    }
}

QIcon TrayStatusItemHost::titledIcon(const QIcon& icon, const QString& title)
{
    const QString text = title.trimmed();
    if (text.isEmpty())
        return icon;
    constexpr int side = 64;
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    icon.paint(&painter, QRect(0, 0, side, side));
    QFont font = painter.font();
    font.setBold(true);
    // Integer arithmetic: 64 * 9 / 20 gives 28 pixels.
    font.setPixelSize(side * 9 / 20);
    painter.setFont(font);
    const QRectF bounds = painter.fontMetrics().boundingRect(text).adjusted(-6, -2, 6, 2);
    // The badge is at least as wide as it is high, so a single digit sits in a circle: padded
    // bounds of 20 by 36 become 36 by 36, placed at (28, 28) with a corner radius of 18.
    const double width = std::max(bounds.width(), bounds.height());
    const QRectF badge(side - width, side - bounds.height(), width, bounds.height());
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xd7, 0x26, 0x3d));
    painter.drawRoundedRect(badge, badge.height() / 2, badge.height() / 2);
    painter.setPen(Qt::white);
    painter.drawText(badge, Qt::AlignCenter, text);
    painter.end();
    return QIcon(pixmap);
}

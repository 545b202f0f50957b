#pragma once

#include <QIcon>
#include <QList>
#include <QString>

#include <optional>

// One line of the status item's menu, as the controller builds it each time the menu
// opens: a disabled text, a separator, or an action named by its selector ("showWindow",
// "pauseAll", ...) with an optional object (a device session's id) and symbol.
struct StatusMenuEntry
{
    enum class Kind { text, separator, action };

    Kind kind = Kind::text;
    QString title;
    QString selector;
    std::optional<QString> object;
    QString symbolName;
    bool enabled = false;

    static StatusMenuEntry text(const QString& title) { return {Kind::text, title, {}, {}, {}, false}; }
    static StatusMenuEntry separator() { return {Kind::separator, {}, {}, {}, {}, false}; }

    friend bool operator==(const StatusMenuEntry&, const StatusMenuEntry&) = default;
};

// What fills the menu when it opens, and what an entry does when chosen.
class StatusMenuSource
{
public:
    virtual ~StatusMenuSource() = default;
    virtual QList<StatusMenuEntry> menuEntries() const = 0;
    virtual void perform(const QString& selector, const std::optional<QString>& object) = 0;
};

// The application's item in the desktop's tray. The live form is a tray icon with a menu
// (TrayStatusItemHost); tests record what the controller asks of it. A tray shows no text
// beside its icon, so the live host draws the title (the transfer count) into the icon.
class StatusItemHost
{
public:
    virtual ~StatusItemHost() = default;

    // Whether the desktop has a tray to put an item in.
    virtual bool isAvailable() const = 0;
    virtual bool isInstalled() const = 0;
    // Shows the item; its menu is filled from `source` each time it opens.
    virtual void install(StatusMenuSource& source) = 0;
    virtual void remove() = 0;
    virtual void setToolTip(const QString& text) = 0;
    // " 2" for two transfers; empty for none or one.
    virtual void setTitle(const QString& title) = 0;
    virtual void setIcon(const QIcon& icon) = 0;
    // Closes the menu when it is open.
    virtual void closeMenu() = 0;
};

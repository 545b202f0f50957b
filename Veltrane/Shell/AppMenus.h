#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <optional>

class AppNotificationCenter;
class ContentView;
class IPSWViewModel;
class QAction;
class QMenu;
class QMenuBar;
class WorkspaceLoadGate;

// The menu bar of the main window: the application menu ("Veltrane": update check,
// settings, quit), Edit (find), View (inspector and sidebar), Downloads and Help. Every
// action is named by its title key (objectName), so callers and tests find it by key.
//
// While the load gate is set every menu but View is disabled with all its actions, so
// their shortcuts stop too, and every action that could start work reads the gate again
// when it runs. Enabled states follow the gate and the model as they change; nothing is
// rebuilt. Main thread.
class AppMenus : public QObject
{
    Q_OBJECT

public:
    struct Inputs
    {
        Inputs(IPSWViewModel& theModel, WorkspaceLoadGate& theGate) : model(theModel), gate(theGate) {}

        IPSWViewModel& model;
        WorkspaceLoadGate& gate;
        AppNotificationCenter* notifications = nullptr;
        // A check for a new release that the user asked for.
        std::function<void()> checkForUpdates;
        std::function<void()> openSettings;
        // Closes the settings window when it is open.
        std::function<void()> closeSettings;
        std::function<void(const QUrl&)> openURL;
        // Composes the feedback mail; none: the item is left out.
        std::function<void()> composeFeedback;
        // The maker's pages; an absent one leaves its item out.
        std::optional<QUrl> supportProfile;
        std::optional<QUrl> paypalDonation;
        std::optional<QUrl> coffeeDonation;
        std::optional<QUrl> configuratorStore;
        std::function<void()> quit;
    };

    AppMenus(QMenuBar* bar, Inputs inputs, QObject* parent = nullptr);

    // The main window whose inspector and sidebar the View menu works; none while the
    // gate stands in for it.
    void setChrome(ContentView* chrome);

    // The action named `key`; null when there is none (a link left out).
    QAction* action(const QString& key) const { return m_actions.value(key); }
    QMenu* appMenu() const { return m_app; }
    QMenu* editMenu() const { return m_edit; }
    QMenu* viewMenu() const { return m_view; }
    QMenu* downloadsMenu() const { return m_downloads; }
    QMenu* helpMenu() const { return m_help; }

    // Applies the gate and the model to every enabled state and the inspector's title.
    void refresh();

private:
    // `title` replaces the key's text when given.
    QAction* add(QMenu* menu, const QString& key, const QKeySequence& shortcut, std::function<void()> run,
                 bool gated = true, const QString& title = {});
    QAction* addLink(QMenu* menu, const QString& key, const QString& title, const std::optional<QUrl>& url);
    void buildApplicationMenu(QMenuBar* bar);
    void buildEditMenu(QMenuBar* bar);
    void buildViewMenu(QMenuBar* bar);
    void buildDownloadsMenu(QMenuBar* bar);
    void buildHelpMenu(QMenuBar* bar);
    void openSettings();
    void post(const QString& name);

    Inputs m_inputs;
    QHash<QString, QAction*> m_actions;
    QPointer<ContentView> m_chrome;
    QMenu* m_app = nullptr;
    QMenu* m_edit = nullptr;
    QMenu* m_view = nullptr;
    QMenu* m_downloads = nullptr;
    QMenu* m_help = nullptr;
};

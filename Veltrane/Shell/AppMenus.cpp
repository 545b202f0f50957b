/*
 * Builds the menu bar once and from then on only switches its actions on and off. Items are made
 * through add, which wraps the callback in the gate test and files the action under its key in
 * m_actions, where refresh looks it up again. The build methods must therefore all have run before
 * the first refresh, which uses the actions it finds without a null test. The gate, the model, the
 * chrome and the opening of two menus all lead into that one method.
 */
#include "Shell/AppMenus.h"

#include "Platform/WorkspaceLoadGate.h"
#include "Shell/ContentView.h"
#include "Shell/Kit/AppNotificationCenter.h"
#include "Support/L10n/L10n.h"
#include "Transfers/DownloadFamilyOperations.h"
#include "Transfers/DownloadQueue.h"
#include "Transfers/TransferList.h"
#include "Transfers/TransferSummary.h"
#include "ViewModel/CatalogPresenter.h"
#include "ViewModel/IPSWViewModel.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

AppMenus::AppMenus(QMenuBar* bar, Inputs inputs, QObject* parent) : QObject(parent), m_inputs(std::move(inputs))
{
    buildApplicationMenu(bar);
    buildEditMenu(bar);
    buildViewMenu(bar);
    buildDownloadsMenu(bar);
    buildHelpMenu(bar);
    // Connected after the build methods, because the last two connections need m_downloads and
    // m_view to exist. Refreshing as a menu opens means its states are read at that moment and not
    // left from the last signal.
    connect(&m_inputs.gate, &WorkspaceLoadGate::loadingChanged, this, &AppMenus::refresh);
    connect(&m_inputs.model, &IPSWViewModel::publishedValueChanged, this, &AppMenus::refresh);
    connect(m_downloads, &QMenu::aboutToShow, this, &AppMenus::refresh);
    connect(m_view, &QMenu::aboutToShow, this, &AppMenus::refresh);
    refresh();
}

// The callback is wrapped and not connected directly, so the gate is tested at the moment of the
// trigger and an empty function does nothing.
QAction* AppMenus::add(QMenu* menu, const QString& key, const QKeySequence& shortcut, std::function<void()> run,
                       bool gated, const QString& title)
{
    QAction* action = menu->addAction(title.isEmpty() ? L10n::tr(key) : title);
    action->setObjectName(key);
    action->setShortcut(shortcut);
    // Without this, Qt on macOS may guess a role from the item's text and move it to the
    // application menu.
    action->setMenuRole(QAction::NoRole);
    connect(action, &QAction::triggered, this, [this, gated, run = std::move(run)] {
        // Read again: a load may have begun since the menu was drawn.
        if (gated && m_inputs.gate.isLoading())
            return;
        if (run)
            run();
    });
    // A key used twice would replace the earlier entry here, and refresh would then lose sight of
    // the first action.
    m_actions.insert(key, action);
    return action;
}

// Returns null and adds nothing when there is no URL. Otherwise the callback keeps its own copy of
// the URL and is gated like the other items.
QAction* AppMenus::addLink(QMenu* menu, const QString& key, const QString& title, const std::optional<QUrl>& url)
{
    if (!url)
        return nullptr;
    return add(
        menu, key, {},
        [this, url = *url] {
            if (m_inputs.openURL)
                m_inputs.openURL(url);
        },
        true, title);
}

void AppMenus::buildApplicationMenu(QMenuBar* bar)
{
    m_app = bar->addMenu(QStringLiteral("Veltrane"));
    m_app->setObjectName(QStringLiteral("Veltrane"));
    add(m_app, QStringLiteral("update.menu.check"), {}, [this] {
        if (m_inputs.checkForUpdates)
            m_inputs.checkForUpdates();
    });
    add(m_app, QStringLiteral("settings.menu.open"), QKeySequence(Qt::CTRL | Qt::Key_Comma),
        [this] { openSettings(); });
    m_app->addSeparator();
    // Not gated, so quitting works during a load; refresh leaves this action alone for the same
    // reason.
    add(
        m_app, QStringLiteral("menu.quit"), QKeySequence(Qt::CTRL | Qt::Key_Q),
        [this] {
            if (m_inputs.quit)
                m_inputs.quit();
        },
        false);
}

void AppMenus::buildEditMenu(QMenuBar* bar)
{
    m_edit = bar->addMenu(L10n::tr(QStringLiteral("menu.edit")));
    m_edit->setObjectName(QStringLiteral("menu.edit"));
    m_edit->addSeparator();
    add(m_edit, QStringLiteral("menu.find"), QKeySequence(Qt::CTRL | Qt::Key_F),
        [this] { post(AppNotifications::focusBrowserSearch); });
}

void AppMenus::buildViewMenu(QMenuBar* bar)
{
    m_view = bar->addMenu(L10n::tr(QStringLiteral("menu.view")));
    m_view->setObjectName(QStringLiteral("menu.view"));
    QAction* inspector = add(
        m_view, QStringLiteral("menu.inspector.show"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_I),
        [this] {
            if (m_chrome)
                m_chrome->toggleInspector();
        },
        false);
    // The key stays the same while the title says what the item will do.
    inspector->setObjectName(QStringLiteral("menu.inspector"));
    // add has already filed this action as menu.inspector.show. The second entry lets refresh find
    // it by its lasting name; both keys lead to the same action.
    m_actions.insert(QStringLiteral("menu.inspector"), inspector);
    m_view->addSeparator();
    add(
        m_view, QStringLiteral("menu.sidebar.toggle"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S),
        [this] {
            if (m_chrome)
                m_chrome->setSidebarShown(!m_chrome->isSidebarShown());
        },
        false);
}

void AppMenus::buildDownloadsMenu(QMenuBar* bar)
{
    m_downloads = bar->addMenu(L10n::tr(QStringLiteral("menu.downloads")));
    m_downloads->setObjectName(QStringLiteral("menu.downloads"));
    // The callbacks below hold the model by reference, so it must outlive this object, which is
    // the context of their connections.
    IPSWViewModel& model = m_inputs.model;
    add(m_downloads, QStringLiteral("menu.download_selected"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D),
        [&model] {
            const auto& downloads = model.dependencies().downloads;
            if (!downloads)
                return;
            // In name order; no build named: each device's newest signed build.
            for (const IPSWDevice& device : model.catalog().selectedDevices())
                downloads->enqueueDownload(device, std::nullopt);
        });
    add(m_downloads, QStringLiteral("menu.pause_all"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P), [&model] {
        if (DownloadQueue* queue = model.downloadQueue())
            queue->transfers().pauseAllTransfers();
    });
    add(m_downloads, QStringLiteral("menu.resume_all"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R), [&model] {
        if (DownloadQueue* queue = model.downloadQueue())
            queue->transfers().resumeAllTransfers();
    });
    add(m_downloads, QStringLiteral("menu.retry_failed"), {}, [&model] {
        if (DownloadQueue* queue = model.downloadQueue())
            queue->transfers().retryFailedDownloads();
    });
    add(m_downloads, QStringLiteral("menu.open_folder"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O),
        [&model] { model.openDownloadFolder(); });
    m_downloads->addSeparator();
    // A focused text field keeps Ctrl+A for its own text: it overrides the shortcut.
    add(m_downloads, QStringLiteral("menu.select_all"), QKeySequence(Qt::CTRL | Qt::Key_A),
        [&model] { model.catalog().selectAllVisibleDevices(); });
    add(m_downloads, QStringLiteral("menu.deselect_all"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A),
        [&model] { model.setSelectedDeviceIDs({}); });
    add(m_downloads, QStringLiteral("menu.invert_selection"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I),
        [&model] { model.catalog().invertVisibleSelection(); });
}

void AppMenus::buildHelpMenu(QMenuBar* bar)
{
    m_help = bar->addMenu(L10n::tr(QStringLiteral("menu.help")));
    m_help->setObjectName(QStringLiteral("menu.help"));
    // Makes a callback that closes the settings before it posts, so the flow does not start behind
    // an open settings window. The name is copied because the callback outlives this call.
    const auto closeSettingsThenPost = [this](const QString& name) {
        return [this, name] {
            if (m_inputs.closeSettings)
                m_inputs.closeSettings();
            post(name);
        };
    };
    add(m_help, QStringLiteral("help.welcome"), {}, closeSettingsThenPost(AppNotifications::showWelcomeFlow));
    add(m_help, QStringLiteral("help.setup"), {}, closeSettingsThenPost(AppNotifications::showInitialSetupFlow));
    add(m_help, QStringLiteral("help.open_settings"), {}, [this] { openSettings(); });
    // Tested while building, unlike the other callbacks, which are tested when triggered: whether
    // the item exists is settled here for good.
    if (m_inputs.composeFeedback) {
        m_help->addSeparator();
        add(m_help, QStringLiteral("feedback.action"), {}, m_inputs.composeFeedback);
    }
    m_help->addSeparator();
    // The same page is offered again in the support submenu under another key, so the two actions
    // do not displace each other in m_actions.
    addLink(m_help, QStringLiteral("help.github"), L10n::tr(QStringLiteral("help.github")), m_inputs.supportProfile);
    addLink(m_help, QStringLiteral("help.get_configurator"), L10n::tr(QStringLiteral("help.get_configurator")),
            m_inputs.configuratorStore);
    // One link is enough for the submenu; with none of the three, neither it nor its separator is
    // added.
    if (m_inputs.supportProfile || m_inputs.paypalDonation || m_inputs.coffeeDonation) {
        m_help->addSeparator();
        QMenu* support = m_help->addMenu(L10n::tr(QStringLiteral("support.section.title")));
        support->setObjectName(QStringLiteral("support.section.title"));
        addLink(support, QStringLiteral("support.github"), L10n::tr(QStringLiteral("GitHub")), m_inputs.supportProfile);
        addLink(support, QStringLiteral("support.paypal"), L10n::tr(QStringLiteral("PayPal")), m_inputs.paypalDonation);
        addLink(support, QStringLiteral("support.buymeacoffee"), L10n::tr(QStringLiteral("support.buymeacoffee")),
                m_inputs.coffeeDonation);
    }
}

void AppMenus::setChrome(ContentView* chrome)
{
    // Drops the old window's connection first, so a window that has been replaced no longer
    // triggers a refresh.
    if (m_chrome)
        disconnect(m_chrome, nullptr, this, nullptr);
    m_chrome = chrome;
    if (chrome)
        connect(chrome, &ContentView::inspectorStateChanged, this, &AppMenus::refresh);
    refresh();
}

void AppMenus::refresh()
{
    const bool loading = m_inputs.gate.isLoading();
    // The broad pass has to come first, since outside a load it enables everything and the model's
    // narrower answers then correct it. With no device selected, menu.download_selected is enabled
    // here and disabled again below. findChildren searches recursively, so the support submenu's
    // links are reached too.
    for (QMenu* gated : {m_edit, m_downloads, m_help}) {
        gated->setEnabled(!loading);
        for (QAction* action : gated->findChildren<QAction*>())
            action->setEnabled(!loading);
    }
    // The application menu itself stays enabled so that its quit item can be reached; just these
    // two actions follow the gate.
    for (const char* key : {"update.menu.check", "settings.menu.open"})
        m_actions.value(QString::fromLatin1(key))->setEnabled(!loading);

    // During a load the pass above has the last word, and the model is not consulted.
    if (!loading) {
        IPSWViewModel& model = m_inputs.model;
        const TransferSummary summary = model.transferSummary();
        DownloadQueue* queue = model.downloadQueue();
        action(QStringLiteral("menu.download_selected"))->setEnabled(!model.selectedDeviceIDs().isEmpty());
        action(QStringLiteral("menu.pause_all"))->setEnabled(summary.hasActiveTransfers());
        action(QStringLiteral("menu.resume_all"))->setEnabled(summary.hasPausedTransfers());
        action(QStringLiteral("menu.retry_failed"))->setEnabled(queue && queue->transfers().canRetryFailedDownloads());
    }

    QAction* inspector = action(QStringLiteral("menu.inspector"));
    // With no chrome set, or once it is destroyed and the guarded pointer is null, the title falls
    // back to the show text and both View actions are disabled.
    const bool presented = m_chrome && m_chrome->isInspectorPresented();
    inspector->setText(
        L10n::tr(presented ? QStringLiteral("menu.inspector.hide") : QStringLiteral("menu.inspector.show")));
    inspector->setEnabled(m_chrome && m_chrome->isInspectorAvailable());
    action(QStringLiteral("menu.sidebar.toggle"))->setEnabled(m_chrome != nullptr);
}

void AppMenus::openSettings()
{
    if (m_inputs.openSettings)
        m_inputs.openSettings();
}

void AppMenus::post(const QString& name)
{
    if (m_inputs.notifications)
        m_inputs.notifications->post(name);
}

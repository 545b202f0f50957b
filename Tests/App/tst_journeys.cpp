// Journeys through the application as its executable composes it: a person's first start,
// a download paused, resumed, cancelled and removed from each place that offers it, the
// library, the looks, the plans, a quit midway and the next start. Each journey runs in a
// fresh home against a local stand-in for the catalogue and firmware hosts (ComposedApp),
// drives the real widgets and checks what the user sees and what lands on disk; in the
// sanitizer build any memory fault on the way fails it.

#include "ComposedApp.h"

#include "Library/FirmwareLibraryAuditor.h"
#include "Model/ActivityLogEntry.h"
#include "Onboarding/InitialSetupView.h"
#include "Onboarding/WelcomeView.h"
#include "Settings/AppAppearanceMode.h"
#include "SettingsWindow/AppearanceSettingsCards.h"
#include "SettingsWindow/SegmentedPicker.h"
#include "SettingsWindow/SettingsDestination.h"
#include "SettingsWindow/SettingsView.h"
#include "SettingsWindow/SettingsWindowController.h"
#include "Shell/ContentView.h"
#include "Shell/DeviceInspectorView.h"
#include "Shell/Kit/SearchField.h"
#include "Shell/Kit/WorkspaceSection.h"
#include "Shell/RootView.h"
#include "Shell/SidebarView.h"
#include "Support/TestProgram/TestMain.h"
#include "ViewModel/IPSWViewModel.h"
#include "Workspaces/Catalog/CatalogDeviceModel.h"
#include "Workspaces/Catalog/CatalogDeviceView.h"
#include "Workspaces/Catalog/CatalogVersionPicker.h"
#include "Workspaces/Catalog/CatalogWorkspace.h"
#include "Workspaces/DownloadCardController.h"
#include "Workspaces/DownloadCardListModel.h"
#include "Workspaces/Library/FirmwareLibraryWorkspace.h"
#include "Workspaces/Library/LibraryAuditPanel.h"
#include "Workspaces/Library/LibraryStoragePanel.h"
#include "Workspaces/Plans/PlanCard.h"
#include "Workspaces/Plans/PlanEditorSheet.h"
#include "Workspaces/Plans/PlanTemplateCard.h"
#include "Workspaces/Plans/PlansWorkspace.h"
#include "Workspaces/TransfersWorkspace.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

const QString xs = QStringLiteral("iPhone11,2");

DownloadState::Kind stateOf(ComposedApp& app, const QString& identifier)
{
    const DownloadTaskMap& tasks = app.model().downloadTasks();
    return tasks.contains(identifier) ? tasks.value(identifier).state.kind() : DownloadState::Kind::idle;
}

bool waitForState(ComposedApp& app, const QString& identifier, DownloadState::Kind kind, int timeoutMs = 20000)
{
    return QTest::qWaitFor([&] { return stateOf(app, identifier) == kind; }, timeoutMs);
}

// A click on the workspace's row in the sidebar.
void visit(ComposedApp& app, WorkspaceSection section)
{
    SidebarListView* list = app.content().sidebar()->list();
    const auto* model = qobject_cast<const SidebarModel*>(list->model());
    QVERIFY(model);
    const QRect row = list->visualRect(model->indexOf(section));
    QVERIFY(row.isValid());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
    QTRY_COMPARE(app.content().selectedWorkspace(), section);
}

template<class Page>
Page* pageOf(ComposedApp& app, WorkspaceSection section)
{
    QWidget* page = app.content().page(section);
    if (auto* typed = qobject_cast<Page*>(page))
        return typed;
    return page ? page->findChild<Page*>() : nullptr;
}

// Types into the header's search field as a person would.
void search(ComposedApp& app, const QString& text)
{
    SearchField* field = app.content().searchField();
    QVERIFY(field);
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
}

// The newest build of the device through the catalogue: the device is made current with the
// keyboard, Return opens its inspector, Alt+Down its build chooser, and the chooser's first
// row starts the download.
void downloadNewestBuild(ComposedApp& app, const QString& identifier)
{
    visit(app, WorkspaceSection::catalog);
    auto* catalog = pageOf<CatalogWorkspace>(app, WorkspaceSection::catalog);
    QVERIFY(catalog);
    CatalogDeviceView* view = catalog->deviceView();
    QTRY_VERIFY(catalog->visibleIdentifiers().contains(identifier));
    const int row = int(catalog->visibleIdentifiers().indexOf(identifier));
    view->setFocus();
    view->setCurrentIndex(view->model()->index(row, 0));
    QTest::keyClick(view, Qt::Key_Return);
    QTRY_VERIFY(app.content().isInspectorPresented());
    QTRY_COMPARE(app.content().inspector()->device().value_or(IPSWDevice()).identifier, identifier);

    QTest::keyClick(view, Qt::Key_Down, Qt::AltModifier);
    QTRY_VERIFY(catalog->isVersionPickerOpen());
    CatalogVersionPicker* picker = catalog->versionPicker();
    QVERIFY(picker);
    QTRY_VERIFY(!picker->shownBuildRows().isEmpty());
    CatalogBuildRow* newest = picker->shownBuildRows().first();
    QTRY_VERIFY(newest->isEnabled());
    // Laid out in the open list, where a person can click it.
    QTRY_VERIFY(newest->isVisible() && newest->height() > 0);
    QTest::mouseClick(newest, Qt::LeftButton, {}, newest->rect().center());
    QTRY_VERIFY(stateOf(app, identifier) != DownloadState::Kind::idle);
}

// Scrolls the page that holds `widget` until it is in sight, as a person would before
// clicking it.
void scrollIntoView(QWidget* widget)
{
    for (QWidget* parent = widget->parentWidget(); parent; parent = parent->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(parent)) {
            area->ensureWidgetVisible(widget);
            QCoreApplication::processEvents();
        }
}

// A returning user's start (the setup done before), with the firmware sent at the given
// pace: true once the window shows the loaded catalogue.
bool startReturning(ComposedApp& app, qsizetype pieceSize, std::chrono::milliseconds interval)
{
    if (!app.isValid())
        return false;
    app.markSetupDone();
    app.setFirmwarePace(pieceSize, interval);
    app.start();
    return QTest::qWaitForWindowExposed(&app.root()) && app.waitForCatalogue();
}

// Answers the confirmation on screen with its destructive button; false when none shows.
bool confirmOnScreen()
{
    QMessageBox* shown = nullptr;
    const bool appeared = QTest::qWaitFor(
        [&shown] {
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
                    shown = box;
            return shown != nullptr;
        },
        3000);
    if (!appeared)
        return false;
    for (QAbstractButton* button : shown->buttons())
        if (shown->buttonRole(button) == QMessageBox::DestructiveRole) {
            QTest::mouseClick(button, Qt::LeftButton);
            return true;
        }
    return false;
}

// Runs the card's action from its "…" menu, and answers a confirmation with its
// destructive button.
void runFromCardMenu(DownloadCardController& controller, const QString& identifier, const QString& actionKey)
{
    QMenu* menu = controller.openMenu(identifier, QRect(QPoint(100, 100), QSize(1, 1)));
    QVERIFY(menu);
    QAction* chosen = nullptr;
    for (QAction* action : menu->actions())
        if (action->data().toString() == actionKey || action->objectName() == actionKey)
            chosen = action;
    QVERIFY2(chosen, qPrintable(actionKey));
    chosen->trigger();
    menu->close();
    QCoreApplication::processEvents();
    if (QMessageBox* box = controller.confirmation()) {
        QAbstractButton* destroy = nullptr;
        for (QAbstractButton* button : box->buttons())
            if (box->buttonRole(button) == QMessageBox::DestructiveRole
                || box->buttonRole(button) == QMessageBox::AcceptRole)
                destroy = button;
        QVERIFY(destroy);
        QTest::mouseClick(destroy, Qt::LeftButton);
    }
}

std::optional<ActivityLogEntry> newestEntryAbout(ComposedApp& app, const QString& identifier)
{
    for (const ActivityLogEntry& entry : app.model().activityLog())
        if (entry.deviceIdentifier == identifier)
            return entry;
    return std::nullopt;
}

// The saved entry with this id, or an empty object.
QJsonObject savedEntry(ComposedApp& app, const QUuid& id)
{
    const QString text = id.toString(QUuid::WithoutBraces).toUpper();
    for (const QJsonValue& entry : app.savedState().value(QStringLiteral("activityLog")).toArray())
        if (entry.toObject().value(QStringLiteral("id")).toString() == text)
            return entry.toObject();
    return {};
}

// The built application in the journey's home (the process environment TemporaryHome set).
void startApplication(QProcess& application, const QStringList& arguments)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    application.setProcessEnvironment(environment);
    application.setProcessChannelMode(QProcess::ForwardedChannels);
    application.start(QStringLiteral(VELTRANE_APPLICATION), arguments);
    QVERIFY(application.waitForStarted());
}

} // namespace

class JourneysTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QApplication::setStyle(QStringLiteral("Fusion")); }

    // A person's first start: the welcome, the four setup steps, then the catalogue with
    // its device count.
    void firstStart()
    {
        ComposedApp app;
        QVERIFY(app.isValid());
        app.start();
        QVERIFY(QTest::qWaitForWindowExposed(&app.root()));
        QTRY_COMPARE(app.root().presentedSheet(), RootView::Sheet::welcome);
        auto* welcome = qobject_cast<WelcomeView*>(app.root().sheet()->content());
        QVERIFY(welcome);
        QTest::mouseClick(welcome->startButton(), Qt::LeftButton);
        QTRY_COMPARE(app.root().presentedSheet(), RootView::Sheet::setup);
        auto* setup = qobject_cast<InitialSetupView*>(app.root().sheet()->content());
        QVERIFY(setup);
        for (int step = 0; step < 4 && app.root().presentedSheet() == RootView::Sheet::setup; ++step) {
            QTRY_VERIFY(setup->nextButton()->isEnabled());
            QTest::mouseClick(setup->nextButton(), Qt::LeftButton);
        }
        QTRY_COMPARE(app.root().presentedSheet(), RootView::Sheet::none);
        QVERIFY(app.services().settings().hasCompletedInitialSetup());

        QVERIFY(app.waitForCatalogue());
        auto* catalog = pageOf<CatalogWorkspace>(app, WorkspaceSection::catalog);
        QVERIFY(catalog);
        visit(app, WorkspaceSection::catalog);
        QTRY_COMPARE(catalog->visibleIdentifiers().size(), 5);
        QVERIFY2(catalog->countLabel()->text().contains(QLatin1Char('5')), qPrintable(catalog->countLabel()->text()));
        app.quit();
    }

    // The newest build of iPhone XS: paused and resumed from its card, cancelled from the
    // card, from the inspector and from the transfers page's bulk action, then finished and
    // removed. Every entry of the log keeps its title and device, in the window and on disk.
    void downloadPauseResumeCancelRemove()
    {
        ComposedApp app;
        QVERIFY(startReturning(app, 32 * 1024, std::chrono::milliseconds(30)));
        search(app, QStringLiteral("XS"));
        auto* catalog = pageOf<CatalogWorkspace>(app, WorkspaceSection::catalog);
        QVERIFY(catalog);
        QTRY_COMPARE(catalog->visibleIdentifiers().size(), 3);

        // Paused and resumed from the card.
        downloadNewestBuild(app, xs);
        QVERIFY(waitForState(app, xs, DownloadState::Kind::downloading));
        visit(app, WorkspaceSection::transfers);
        auto* transfers = pageOf<TransfersWorkspace>(app, WorkspaceSection::transfers);
        QVERIFY(transfers);
        DownloadCardController& cards = *transfers->cardController();
        cards.perform(xs, DownloadCardAction::pause);
        QVERIFY(waitForState(app, xs, DownloadState::Kind::paused));
        cards.perform(xs, DownloadCardAction::resume);
        QVERIFY(waitForState(app, xs, DownloadState::Kind::downloading));

        // Cancelled from the card's menu, confirmed.
        runFromCardMenu(cards, xs, QStringLiteral("download.cancel"));
        QVERIFY(waitForState(app, xs, DownloadState::Kind::idle));
        std::optional<ActivityLogEntry> cancelled = newestEntryAbout(app, xs);
        QVERIFY(cancelled);
        QCOMPARE(cancelled->title, QStringLiteral("iPhone XS"));
        QCOMPARE(savedEntry(app, cancelled->id).value(QStringLiteral("title")).toString(), QStringLiteral("iPhone XS"));
        QCOMPARE(savedEntry(app, cancelled->id).value(QStringLiteral("deviceIdentifier")).toString(), xs);

        // Cancelled from the inspector.
        downloadNewestBuild(app, xs);
        QVERIFY(waitForState(app, xs, DownloadState::Kind::downloading));
        DeviceInspectorView* inspector = app.content().inspector();
        QTRY_VERIFY(inspector->cancelButton()->isVisible());
        QTest::mouseClick(inspector->cancelButton(), Qt::LeftButton);
        if (QMessageBox* box = inspector->cancelConfirmation()) {
            for (QAbstractButton* button : box->buttons())
                if (box->buttonRole(button) == QMessageBox::DestructiveRole)
                    QTest::mouseClick(button, Qt::LeftButton);
        }
        QVERIFY(waitForState(app, xs, DownloadState::Kind::idle));
        cancelled = newestEntryAbout(app, xs);
        QVERIFY(cancelled);
        QCOMPARE(cancelled->title, QStringLiteral("iPhone XS"));

        // Cancelled with the transfers page's bulk action over a selection.
        downloadNewestBuild(app, xs);
        QVERIFY(waitForState(app, xs, DownloadState::Kind::downloading));
        visit(app, WorkspaceSection::transfers);
        cards.perform(xs, DownloadCardAction::toggleSelection);
        QTRY_VERIFY(transfers->cancelSelectedButton()->isVisible());
        QTest::mouseClick(transfers->cancelSelectedButton(), Qt::LeftButton);
        QVERIFY(confirmOnScreen());
        QVERIFY(waitForState(app, xs, DownloadState::Kind::idle));
        cancelled = newestEntryAbout(app, xs);
        QVERIFY(cancelled);
        QCOMPARE(cancelled->title, QStringLiteral("iPhone XS"));

        // Finished, then removed from its card.
        app.setFirmwarePace(1024 * 1024, std::chrono::milliseconds(0));
        downloadNewestBuild(app, xs);
        QVERIFY(waitForState(app, xs, DownloadState::Kind::completed, 30000));
        visit(app, WorkspaceSection::transfers);
        runFromCardMenu(cards, xs, QStringLiteral("download.remove"));
        QTRY_VERIFY(!app.model().downloadTasks().contains(xs));
        const std::optional<ActivityLogEntry> removed = newestEntryAbout(app, xs);
        QVERIFY(removed);
        QCOMPARE(removed->title, QStringLiteral("iPhone XS"));
        QCOMPARE(savedEntry(app, removed->id).value(QStringLiteral("deviceIdentifier")).toString(), xs);
        // No entry lost its title or device on the way.
        for (const ActivityLogEntry& entry : app.model().activityLog()) {
            QVERIFY2(!entry.title.isEmpty() && !entry.title.contains(QChar(0)), qPrintable(entry.title));
            if (entry.deviceIdentifier == xs)
                QCOMPARE(entry.title, QStringLiteral("iPhone XS"));
        }
        app.quit();
    }

    // Ctrl+Q while a download runs: the next start restores it and continues the file
    // with a ranged request, and the library gets the verified file.
    void quitDuringADownloadAndStartAgain_data()
    {
        QTest::addColumn<bool>("changeFolder");
        QTest::newRow("same folder") << false;
        // Another download folder chosen before the next start: the interrupted file is
        // still continued, and the finished file lands in the new folder.
        QTest::newRow("another folder chosen meanwhile") << true;
    }

    void quitDuringADownloadAndStartAgain()
    {
        QFETCH(bool, changeFolder);
        ComposedApp app;
        QVERIFY(startReturning(app, 32 * 1024, std::chrono::milliseconds(30)));
        downloadNewestBuild(app, xs);
        QVERIFY(waitForState(app, xs, DownloadState::Kind::downloading));
        // Some seconds in, so that a checkpoint stands.
        QTest::qWait(3500);
        QVERIFY(app.quitWithKeys());
        QVERIFY(app.savedState().value(QStringLiteral("downloadTasks")).toObject().contains(xs)
                || app.savedState().toVariantMap().value(QStringLiteral("downloadTasks")).isValid());

        const QString elsewhere = app.home().filePath(QStringLiteral("Elsewhere"));
        const QString firstFolder = app.home().filePath(QStringLiteral("Library/iTunes/iPhone Software Updates"));
        if (changeFolder) {
            QVERIFY(QDir().mkpath(elsewhere));
            app.setPreference(QStringLiteral("customDownloadDirectoryPath"), elsewhere);
        }
        app.setFirmwarePace(1024 * 1024, std::chrono::milliseconds(0));
        app.server().clearRequests();
        app.start();
        QVERIFY(QTest::qWaitForWindowExposed(&app.root()));
        QVERIFY(app.waitForCatalogue());
        QTRY_VERIFY(app.model().downloadTasks().contains(xs));
        if (stateOf(app, xs) == DownloadState::Kind::paused) {
            visit(app, WorkspaceSection::transfers);
            pageOf<TransfersWorkspace>(app, WorkspaceSection::transfers)
                ->cardController()
                ->perform(xs, DownloadCardAction::resume);
        }
        QVERIFY(waitForState(app, xs, DownloadState::Kind::completed, 30000));
        const QList<QByteArray> ranges = app.firmwareRanges();
        QVERIFY(!ranges.isEmpty());
        QVERIFY2(ranges.first().startsWith("bytes=") && !ranges.first().startsWith("bytes=0-"),
                 ranges.first().constData());
        const QString file = app.model().downloadTasks().value(xs).state.url().toLocalFile();
        QFile written(file);
        QVERIFY2(written.open(QIODevice::ReadOnly), qPrintable(file));
        QCOMPARE(written.readAll(), app.firmware(xs).bytes);
        QCOMPARE(file.startsWith(elsewhere + QLatin1Char('/')), changeFolder);
        // Nothing of the interrupted transfer is left behind, in either folder.
        for (const QString& folder : {firstFolder, QFileInfo(file).path()})
            QTRY_COMPARE(QDir(folder).entryList({QStringLiteral(".veltrane-*")}, QDir::Files | QDir::Hidden),
                         QStringList());
        app.quit();
    }

    // Ctrl+Q while the catalogue loads: the application quits, and the next start loads it.
    void quitDuringTheCatalogueLoad()
    {
        ComposedApp app;
        QVERIFY(app.isValid());
        app.markSetupDone();
        // The device list hangs until the journey lets it go.
        QList<LocalHttpsServer::Responder> held;
        app.server().onDeferred("GET", QStringLiteral("/v4/devices"),
                                [&held](const LocalHttpsServer::Request&, LocalHttpsServer::Responder responder) {
                                    held.append(responder);
                                });
        app.start();
        QVERIFY(QTest::qWaitForWindowExposed(&app.root()));
        QTRY_VERIFY(!held.isEmpty());
        QVERIFY(app.model().isLoadingDevices());
        QVERIFY(app.quitWithKeys());

        // The next start finds the service answering again.
        app.serveCatalogue();
        app.start();
        QVERIFY(app.waitForCatalogue());
        QCOMPARE(app.model().devices().size(), 5);
        app.quit();
    }

    // A scheduled start while the window is open hands its run to the open window and
    // exits at once; the window does the run and stays open.
    void aScheduledStartWhileTheWindowIsOpen()
    {
        ComposedApp app;
        QVERIFY(app.isValid());
        app.markSetupDone();
        app.setPreference(QStringLiteral("watchedDeviceIdentifiers"), QJsonArray{xs});
        app.start();
        QVERIFY(QTest::qWaitForWindowExposed(&app.root()));
        QVERIFY(app.waitForCatalogue());

        QProcess scheduled;
        startApplication(scheduled, {QStringLiteral("--auto-launch")});
        QTRY_COMPARE_WITH_TIMEOUT(scheduled.state(), QProcess::NotRunning, 30000);
        QCOMPARE(scheduled.exitStatus(), QProcess::NormalExit);
        QCOMPARE(scheduled.exitCode(), 0);
        // The open window ran it: the watched device's build lands in the library.
        QVERIFY(waitForState(app, xs, DownloadState::Kind::completed, 60000));
        QVERIFY(app.root().isVisible());
        app.quit();
    }

    // An ordinary start while a scheduled run is under way: the running copy shows its
    // window (the run goes on behind it) and the new one exits.
    void anOrdinaryStartDuringAScheduledRun()
    {
        ComposedApp app;
        QVERIFY(app.isValid());
        app.markSetupDone();
        app.setPreference(QStringLiteral("watchedDeviceIdentifiers"), QJsonArray{xs});
        app.setFirmwarePace(32 * 1024, std::chrono::milliseconds(30));
        app.start(true);
        QVERIFY(!app.composition().windows());
        QVERIFY(waitForState(app, xs, DownloadState::Kind::downloading, 30000));

        QProcess ordinary;
        startApplication(ordinary, {});
        QTRY_COMPARE_WITH_TIMEOUT(ordinary.state(), QProcess::NotRunning, 30000);
        QCOMPARE(ordinary.exitCode(), 0);
        QTRY_VERIFY(app.composition().windows());
        QVERIFY(QTest::qWaitForWindowExposed(&app.root()));
        // The run went on behind the window.
        QVERIFY(stateOf(app, xs) != DownloadState::Kind::idle);
        app.stop();
    }

    // Light, dark and automatic, back and forth, with every workspace and the settings
    // window open; then the language, which the next start takes.
    void appearanceAndLanguage()
    {
        ComposedApp app;
        QVERIFY(app.isValid());
        app.markSetupDone();
        app.start();
        QVERIFY(QTest::qWaitForWindowExposed(&app.root()));
        QVERIFY(app.waitForCatalogue());
        for (WorkspaceSection section : WorkspaceSections::allCases())
            visit(app, section);

        QTest::keyClick(&app.root(), Qt::Key_Comma, Qt::ControlModifier);
        SettingsWindowController& settings = app.composition().windows()->settingsWindow();
        QTRY_VERIFY(settings.window() && settings.window()->isVisible());
        settings.view()->select(SettingsDestination::appearance, std::nullopt);
        AppearanceSettingsCards* cards = nullptr;
        QTRY_VERIFY((cards = settings.window()->findChild<AppearanceSettingsCards*>()));
        const QList<QAbstractButton*> modes = cards->modePicker()->segments();
        QCOMPARE(modes.size(), 3);
        const QList<AppAppearanceMode> order{AppAppearanceMode::light, AppAppearanceMode::dark,
                                             AppAppearanceMode::system};
        for (int round = 0; round < 3; ++round) {
            for (AppAppearanceMode mode : order) {
                QAbstractButton* segment = modes.at(int(mode));
                QTest::mouseClick(segment, Qt::LeftButton);
                QTRY_COMPARE(app.services().settings().appearanceMode(), mode);
                // The main window under the new look, a workspace at a time.
                visit(app, WorkspaceSections::allCases().at((round * 3 + int(mode)) % 7));
                QCoreApplication::processEvents();
            }
        }
        for (WorkspaceSection section : WorkspaceSections::allCases())
            visit(app, section);
        const bool dark = app.root().palette().color(QPalette::Window).lightness() < 128;
        QTest::mouseClick(modes.at(int(AppAppearanceMode::dark)), Qt::LeftButton);
        QTRY_VERIFY(app.root().palette().color(QPalette::Window).lightness() < 128);
        QTest::mouseClick(modes.at(int(AppAppearanceMode::light)), Qt::LeftButton);
        QTRY_VERIFY(app.root().palette().color(QPalette::Window).lightness() >= 128);
        Q_UNUSED(dark);

        // The language: Italian from the next start on.
        app.services().userDefaults().setValue(QStringLiteral("AppleLanguages"), QVariantList{QStringLiteral("it")});
        app.quit();
        app.start();
        QVERIFY(QTest::qWaitForWindowExposed(&app.root()));
        QCOMPARE(WorkspaceSections::title(WorkspaceSection::library), QStringLiteral("Libreria"));
        app.quit();
    }

    // Two builds land in the library; the audit finds both intact; one goes to the Trash
    // with the data folder in place and one without it; then every workspace is visited.
    void libraryAuditTrashAndEveryWorkspace()
    {
        ComposedApp app;
        QVERIFY(app.isValid());
        app.markSetupDone();
        app.setFirmwarePace(1024 * 1024, std::chrono::milliseconds(0));
        // A start from a folder of its own: nothing may land beside the process.
        QTemporaryDir workingFolder;
        const QString previousFolder = QDir::currentPath();
        QVERIFY(QDir::setCurrent(workingFolder.path()));
        const auto restoreFolder = qScopeGuard([&previousFolder] { QDir::setCurrent(previousFolder); });
        app.start();
        QVERIFY(QTest::qWaitForWindowExposed(&app.root()));
        QVERIFY(app.waitForCatalogue());
        const QString pro = QStringLiteral("iPhone16,1");
        downloadNewestBuild(app, pro);
        QVERIFY(waitForState(app, pro, DownloadState::Kind::completed, 30000));
        downloadNewestBuild(app, xs);
        QVERIFY(waitForState(app, xs, DownloadState::Kind::completed, 30000));

        visit(app, WorkspaceSection::library);
        auto* library = pageOf<FirmwareLibraryWorkspace>(app, WorkspaceSection::library);
        QVERIFY(library);
        QTRY_COMPARE_WITH_TIMEOUT(library->filteredRecords().size(), 2, 20000);

        // The audit, in the storage disclosure, checks both files, the ones just downloaded
        // included.
        auto* storage = qobject_cast<LibraryStoragePanel*>(library->storagePanel());
        QVERIFY(storage);
        if (!storage->isExpanded())
            QTest::mouseClick(storage->disclosure(), Qt::LeftButton);
        auto* audit = library->findChild<LibraryAuditPanel*>();
        QVERIFY(audit);
        QTRY_VERIFY(audit->actionButton()->isVisible() && audit->actionButton()->isEnabled());
        QTest::mouseClick(audit->actionButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(library->auditor()->summary().has_value() && !library->auditor()->isRunning(), 30000);
        QCOMPARE(library->auditor()->summary()->verified, 2);
        QCOMPARE(library->auditor()->summary()->unverifiable, 0);
        QCOMPARE(library->auditor()->summary()->problems, 0);

        const QString trash = app.home().filePath(QStringLiteral(".local/share/Trash"));
        const auto moveToTrash = [&](const LocalFirmwareRecord& record) {
            QMenu* menu = library->makeContextMenu(record, library);
            QList<QAction*> actions = menu->actions();
            while (!actions.isEmpty() && actions.last()->isSeparator())
                actions.removeLast();
            QVERIFY(!actions.isEmpty());
            actions.last()->trigger();
            delete menu;
            QMessageBox* box = library->trashConfirmation();
            QVERIFY(box);
            for (QAbstractButton* button : box->buttons())
                if (box->buttonRole(button) == QMessageBox::DestructiveRole) {
                    QTest::mouseClick(button, Qt::LeftButton);
                    break;
                }
        };

        // With ~/.local/share in place.
        LocalFirmwareRecord first = library->filteredRecords().first();
        const QString firstName = QFileInfo(first.location.toLocalFile()).fileName();
        moveToTrash(first);
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(first.location.toLocalFile()), 10000);
        QTRY_VERIFY(QFileInfo::exists(trash + QStringLiteral("/files/") + firstName));
        QTRY_COMPARE(library->filteredRecords().size(), 1);

        // Without it: the Trash is made where it belongs, never beside the process.
        QVERIFY(QDir(app.home().filePath(QStringLiteral(".local/share"))).removeRecursively());
        LocalFirmwareRecord second = library->filteredRecords().first();
        const QString secondName = QFileInfo(second.location.toLocalFile()).fileName();
        moveToTrash(second);
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(second.location.toLocalFile()), 10000);
        QVERIFY(QFileInfo::exists(trash + QStringLiteral("/files/") + secondName));
        QVERIFY(QDir(workingFolder.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
        QTRY_COMPARE(library->filteredRecords().size(), 0);

        // Every workspace after the removals, the overview first.
        visit(app, WorkspaceSection::overview);
        for (WorkspaceSection section : WorkspaceSections::allCases())
            visit(app, section);
        QVERIFY(app.root().isVisible());
        // A file the user removed is no failed transfer.
        for (const DeviceDownloadTask& task : app.model().downloadTasks())
            QVERIFY2(!task.state.is(DownloadState::Kind::failed), qPrintable(task.state.error()));
        app.quit();
    }

    // A plan from a template in two clicks, run from its card, renamed in its editor and
    // deleted from its menu.
    void planFromATemplateRunEditDelete()
    {
        ComposedApp app;
        QVERIFY(startReturning(app, 1024 * 1024, std::chrono::milliseconds(0)));
        visit(app, WorkspaceSection::plans);
        auto* plans = pageOf<PlansWorkspace>(app, WorkspaceSection::plans);
        QVERIFY(plans);
        QTRY_VERIFY(!plans->templateCards().isEmpty());
        PlanTemplateCard* templateCard = plans->templateCards().first();
        QTRY_VERIFY(templateCard->createButton()->isEnabled());
        QTest::mouseClick(templateCard->createButton(), Qt::LeftButton);
        QTRY_COMPARE(app.services().settings().downloadPlans().size(), 1);
        const QUuid id = app.services().settings().downloadPlans().first().id;
        QTRY_VERIFY(plans->card(id));
        PlanCard* card = plans->card(id);

        // Run: the plan's files land in the library and its ledger records them.
        QTRY_VERIFY(plans->card(id)->downloadButton()->isVisible() && plans->card(id)->downloadButton()->isEnabled());
        card = plans->card(id);
        scrollIntoView(card->downloadButton());
        QTest::mouseClick(card->downloadButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!app.model().downloadTasks().isEmpty(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!app.services().settings().downloadPlans().first().ledger.isEmpty(), 60000);

        // Edit: a new name, saved onto the plan as it is now (its ledger stays).
        const qsizetype ledger = app.services().settings().downloadPlans().first().ledger.size();
        scrollIntoView(card->menuButton());
        QTest::mouseClick(card->menuButton(), Qt::LeftButton);
        QMenu* menu = card->menuButton()->findChild<QMenu*>();
        QTRY_VERIFY(menu && menu->isVisible());
        menu->actions().first()->trigger();
        QTRY_VERIFY(plans->editorSheet());
        QLineEdit* name = plans->editorSheet()->nameField();
        name->selectAll();
        QTest::keyClicks(name, QStringLiteral("Phones"));
        QTest::mouseClick(plans->editorSheet()->saveButton(), Qt::LeftButton);
        QTRY_COMPARE(app.services().settings().downloadPlans().first().name, QStringLiteral("Phones"));
        QCOMPARE(app.services().settings().downloadPlans().first().ledger.size(), ledger);

        // Delete, confirmed.
        card = plans->card(id);
        QVERIFY(card);
        scrollIntoView(card->menuButton());
        QTest::mouseClick(card->menuButton(), Qt::LeftButton);
        menu = card->menuButton()->findChild<QMenu*>();
        QTRY_VERIFY(menu && menu->isVisible());
        menu->actions().last()->trigger();
        QTRY_VERIFY(plans->deleteConfirmation());
        for (QAbstractButton* button : plans->deleteConfirmation()->buttons())
            if (plans->deleteConfirmation()->buttonRole(button) == QMessageBox::DestructiveRole) {
                QTest::mouseClick(button, Qt::LeftButton);
                break;
            }
        QTRY_VERIFY(app.services().settings().downloadPlans().isEmpty());
        for (WorkspaceSection section : WorkspaceSections::allCases())
            visit(app, section);
        app.quit();
    }
};

VELTRANE_TEST_MAIN(JourneysTest)
#include "tst_journeys.moc"

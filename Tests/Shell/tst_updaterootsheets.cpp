/*
 * Runs the root view with its update sheets on screen and checks what Escape leaves behind. The
 * bench chains a checker, a view source and the sheets into one RootView that believes it is
 * version 2.0. A test either hands the checker a pending update or starts with an older last-seen
 * version, sends the key to the open sheet, and reads the result from the root view, the checker
 * and the settings.
 */
#include "../Update/UpdateFakes.h"
#include "MainWindowFixture.h"
#include "Support/Fixtures/RecordingProblemReporting.h"

#include "Shell/Kit/WorkspaceLoadShield.h"
#include "Shell/RootView.h"
#include "Shell/UpdateRootSheets.h"
#include "Support/Doubles/RecordingURLOpening.h"
#include "Support/L10n/L10n.h"
#include "Support/TestProgram/TestMain.h"
#include "Update/AppUpdateChecker.h"
#include "Update/Views/UpdateAvailableSheet.h"
#include "Update/Views/UpdateViewSource.h"
#include "Update/Views/WhatsNewSheet.h"

#include <QApplication>
#include <QTest>

#include <memory>

namespace {

// The main window's root view with the real update sheets over an update checker whose
// services are stand-ins.
struct UpdateSheetsBench
{
    // lastSeen is compared with the running version 2.0: "1.0" opens the what's-new sheet at
    // start, while with "2.0" the update offer is what the test gets to see.
    explicit UpdateSheetsBench(const QString& lastSeen)
        : window({{QStringLiteral("showWelcomeOnStartup"), false},
                  {QStringLiteral("hasCompletedInitialSetup"), true},
                  {QStringLiteral("lastSeenReleaseVersion"), lastSeen}})
    {
        checker = std::make_unique<AppUpdateChecker>(
            AppUpdateChecker::Dependencies{settings, problems, installer, revealer, quitter, browser});
        views = std::make_unique<CheckerUpdateViewSource>(*checker);
        sheets = std::make_unique<UpdateRootSheets>(placeholders, *views, revealer);
        RootView::Inputs inputs(window.inputs(false));
        inputs.currentVersion = QStringLiteral("2.0");
        inputs.probeAccess = [] { return FullDiskAccessStatus::granted; };
        // The inputs carry plain pointers here and for the sheets; the bench keeps the ownership.
        inputs.updateChecker = checker.get();
        inputs.sheets = sheets.get();
        root = std::make_unique<RootView>(std::move(inputs));
        root->resize(1280, 820);
        root->show();
        QVERIFY(QTest::qWaitForWindowExposed(root.get()));
        // Lets queued work run, so a sheet due at start is up before the test looks for it.
        QCoreApplication::processEvents();
    }

    // Escape where the keyboard is: in the sheet.
    void pressEscape()
    {
        // focusWidget() is null when nothing in the sheet has taken the focus; the key then goes
        // to the sheet itself.
        QWidget* focus = root->sheet()->focusWidget();
        QTest::keyClick(focus ? focus : root->sheet(), Qt::Key_Escape);
        QCoreApplication::processEvents();
    }

    // The order of the members matters: they are destroyed from the bottom up, so the root view
    // goes before the sheets, the view source and the checker it was built on.
    MainWindowFixture window;
    MemoryUpdateCheckSettings settings;
    std::shared_ptr<RecordingProblemReporting> problems = std::make_shared<RecordingProblemReporting>();
    FakeUpdateInstaller installer;
    RecordingFileRevealer revealer;
    RecordingQuitter quitter;
    RecordingURLOpening browser;
    std::unique_ptr<AppUpdateChecker> checker;
    std::unique_ptr<CheckerUpdateViewSource> views;
    PlaceholderRootSheets placeholders;
    std::unique_ptr<UpdateRootSheets> sheets;
    std::unique_ptr<RootView> root;
};

// Version 2.1 is one step above the bench's 2.0.
AppUpdateManifest release()
{
    AppUpdateManifest manifest;
    manifest.version = QStringLiteral("2.1");
    manifest.downloadURL = QUrl(QStringLiteral("https://updates.example.org/Veltrane-2.1.dmg"));
    return manifest;
}

} // namespace

class tst_UpdateRootSheets : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { L10n::setKeyEchoMode(true); }

    void escapeOnTheOfferIsLater()
    {
        UpdateSheetsBench bench(QStringLiteral("2.0"));
        // The update is set directly, so no check has to run first.
        bench.checker->setPendingUpdate(release());
        QCoreApplication::processEvents();
        QCOMPARE(bench.root->presentedSheet(), RootView::Sheet::update);
        QVERIFY(qobject_cast<UpdateAvailableSheet*>(bench.root->sheet()->content()));
        bench.pressEscape();
        QCOMPARE(bench.checker->pendingUpdate(), std::optional<AppUpdateManifest>());
        QCOMPARE(bench.root->presentedSheet(), RootView::Sheet::none);
        // Later is not the same as skipping: the offer is gone, but 2.1 is not noted as a version
        // to pass over.
        QCOMPARE(bench.settings.skipped, QString());
    }

    // The sheet's own Escape is its button: the version counts as seen.
    void escapeOnWhatsNewDismissesIt()
    {
        UpdateSheetsBench bench(QStringLiteral("1.0"));
        QCOMPARE(bench.root->presentedSheet(), RootView::Sheet::whatsNew);
        QVERIFY(qobject_cast<WhatsNewSheet*>(bench.root->sheet()->content()));
        bench.pressEscape();
        QCOMPARE(bench.root->presentedSheet(), RootView::Sheet::none);
        // The value started as 1.0 and has to move to the running version.
        QCOMPARE(bench.window.settings().lastSeenReleaseVersion(), QStringLiteral("2.0"));
    }
};

VELTRANE_TEST_MAIN(tst_UpdateRootSheets)
#include "tst_updaterootsheets.moc"

/*
 * Draws the main window, the disk access gate and a shielded sheet in the states a test sets up,
 * and checks the problems the harness finds. Each test prepares one MainWindowFixture, seeds its
 * model or gate, and then hands renderEveryLook a factory that makes a new widget over that same
 * fixture for each look. All looks of a picture thus share their data, and the seeding has to come
 * before the rendering. Where a test has rows, size, workspace or group goes into the picture's
 * name, which keeps the rows' pictures apart.
 */
#include "MainWindowFixture.h"

#include "Shell/Kit/FullDiskAccessGateView.h"
#include "Shell/Kit/WorkspaceLoadShield.h"
#include "Support/TestProgram/TestMain.h"
#include "Support/Window/WindowHarness.h"

#include <QApplication>
#include <QFormLayout>
#include <QLineEdit>
#include <QTest>

// The main window's screens in every look and at the sizes a person uses, written to the
// gallery folder and probed for cut, overlapping and untranslated text.
class MainWindowGalleryTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void mainWindow_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("workspace");
        // The second column does double duty: it is stored as the startupWorkspace setting and
        // becomes part of the picture's name.
        QTest::newRow("1040x680 overview") << QSize(1040, 680) << "overview";
        QTest::newRow("1440x900 overview") << QSize(1440, 900) << "overview";
        QTest::newRow("1440x900 catalog") << QSize(1440, 900) << "catalog";
        QTest::newRow("1040x680 library") << QSize(1040, 680) << "library";
    }

    void mainWindow()
    {
        QFETCH(QSize, size);
        QFETCH(QString, workspace);
        // The settings go in through the constructor, so they are already in place when the first
        // window is made.
        MainWindowFixture fixture(
            {{QStringLiteral("startupWorkspace"), workspace}, {QStringLiteral("showSidebarMetrics"), true}});
        fixture.seedDevices(30);
        fixture.seedTransfers(3);
        fixture.model().setSelectedDeviceIDs({"iPhone10,1", "iPad10,2"});
        // Each arg() fills the lowest marker left, so the first row gives
        // "main-window-overview-1040x680".
        const QString name = QStringLiteral("main-window-%1-%2x%3").arg(workspace).arg(size.width()).arg(size.height());
        VERIFY_NO_PROBLEMS(WindowHarness::renderEveryLook(
            name, size, [&](const WindowHarness::Look&) { return fixture.makeWindow(); }));
    }

    // The install progress strip along the bottom, in each of its three groups.
    void installStrip_data()
    {
        QTest::addColumn<QString>("group");
        QTest::newRow("cancellable") << "cancellable";
        QTest::newRow("critical") << "critical";
        QTest::newRow("ended") << "ended";
    }

    void installStrip()
    {
        QFETCH(QString, group);
        MainWindowFixture fixture({{QStringLiteral("startupWorkspace"), QStringLiteral("overview")}});
        fixture.seedDevices(30);
        // The name holds a typographic apostrophe, written as an escape so that the source stays
        // plain ASCII.
        fixture.model().setInstallingDeviceName(QStringLiteral("Anna\u2019s iPhone"));
        // Whatever is neither "cancellable" nor "critical" falls through to completed, which is
        // how the "ended" row gets its state. A new row needs its own branch here, or it would
        // draw the completed strip under another name.
        fixture.model().setInstallProgress(group == u"cancellable"    ? InstallProgress::preparing()
                                               : group == u"critical" ? InstallProgress::restoring(0.456)
                                                                      : InstallProgress::completed(312));
        const QString name = QStringLiteral("main-window-install-%1-1040x680").arg(group);
        VERIFY_NO_PROBLEMS(WindowHarness::renderEveryLook(
            name, QSize(1040, 680), [&](const WindowHarness::Look&) { return fixture.makeWindow(false); }));
    }

    void loadingWindow()
    {
        MainWindowFixture fixture;
        fixture.seedDevices(30);
        // Set before rendering, so each window is built while loading is already on, rather than
        // switching to it later.
        fixture.setLoading(true);
        VERIFY_NO_PROBLEMS(
            WindowHarness::renderEveryLook(QStringLiteral("main-window-loading-1280x820"), QSize(1280, 820),
                                           [&](const WindowHarness::Look&) { return fixture.makeWindow(); }));
    }

    void accessGate_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("900x600") << QSize(900, 600);
        QTest::newRow("1280x820") << QSize(1280, 820);
    }

    void accessGate()
    {
        QFETCH(QSize, size);
        MainWindowFixture fixture;
        // The first row gives "access-gate-900x600".
        const QString name = QStringLiteral("access-gate-%1x%2").arg(size.width()).arg(size.height());
        VERIFY_NO_PROBLEMS(WindowHarness::renderEveryLook(name, size, [&](const WindowHarness::Look&) {
            FullDiskAccessGateView::Actions actions;
            // A fixed answer keeps the picture independent of the machine's real permission: a
            // check made by the view gets the same denied status it was opened with.
            actions.probe = [] { return FullDiskAccessStatus::denied; };
            return new FullDiskAccessGateView(FullDiskAccessStatus::denied, fixture.settings(), actions);
        }));
    }

    void shieldedSheet()
    {
        MainWindowFixture fixture;
        // The gate is switched on before any sheet exists, so every look is built with loading
        // under way.
        fixture.gate.setLoading(true);
        VERIFY_NO_PROBLEMS(WindowHarness::renderEveryLook(
            QStringLiteral("shielded-sheet-640x480"), QSize(640, 480), [&](const WindowHarness::Look&) {
                // Built again for each look, since a widget can sit in only one parent at a time.
                auto* form = new QWidget;
                auto* layout = new QFormLayout(form);
                // A row given a single widget has no label and spans both columns of the form.
                layout->addRow(new QLineEdit(QStringLiteral("Nightly iPhones")));
                return new ShieldedSheet(fixture.gate, form);
            }));
    }
};

// Supplies the program's entry point for this class; the moc include after it is needed because
// the Q_OBJECT class is declared in a source file.
VELTRANE_TEST_MAIN(MainWindowGalleryTest)
#include "tst_mainwindowgallery.moc"

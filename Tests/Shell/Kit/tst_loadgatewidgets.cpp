/*
 * Exercises the gate that keeps dialogs and input out of the way while a workspace loads, together
 * with the widgets that depend on it. File dialog tests block inside the dialog's own event loop,
 * so a timer started beforehand does the clicking from within. Other tests use a scripted panel
 * runner and switch loading on and off directly, then look at focus, shielding and visibility. The
 * access gate view is driven through its buttons and a probe function whose answer the test
 * controls.
 */
#include "Platform/WorkspaceLoadGate.h"
#include "Shell/Kit/FileDialogPanelRunner.h"
#include "Shell/Kit/FullDiskAccessGateView.h"
#include "Shell/Kit/WorkspaceLoadShield.h"
#include "Support/Doubles/ScriptedModalPanelRunner.h"
#include "Support/L10n/L10n.h"
#include "Support/TestProgram/TestMain.h"
#include "Support/Window/SettingsFixture.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>
#include <memory>

namespace {

// Runs `step` once the file dialog is up, from inside its modal loop, for as long as the
// returned timer lives.
std::unique_ptr<QTimer> whenDialogIsUp(FileDialogPanelRunner& runner, std::function<void(QFileDialog&)> step)
{
    auto timer = std::make_unique<QTimer>();
    timer->setInterval(5);
    // The returned pointer owns the timer, and the callback needs one too, so it captures this
    // plain pointer. The runner is captured by reference and must outlive the timer.
    QTimer* watch = timer.get();
    QObject::connect(watch, &QTimer::timeout, watch, [watch, &runner, step] {
        if (QFileDialog* dialog = runner.openDialog(); dialog && dialog->isVisible()) {
            // Stopped before the step runs, so the step happens once even if it keeps the event
            // loop turning.
            watch->stop();
            step(*dialog);
        }
    });
    watch->start();
    return timer;
}

OpenPanelRequest folderRequest(const QString& directory)
{
    OpenPanelRequest request;
    request.canChooseDirectories = true;
    request.canChooseFiles = false;
    request.directory = directory;
    return request;
}

} // namespace

class LoadGateWidgetsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Texts come back as their keys, so the button titles below can be compared without depending
    // on a language.
    void initTestCase() { L10n::setKeyEchoMode(true); }

    // Each script is a list of words that the test looks for while the dialog is open. Only an
    // accepted dialog with no load in between gives a result. A load that has already ended again
    // still cancels the choice.
    void runModal_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<bool>("chosen");
        QTest::newRow("confirmed") << "accept" << true;
        QTest::newRow("cancelled") << "reject" << false;
        QTest::newRow("load starts, accepted that turn") << "load accept" << false;
        QTest::newRow("load starts and ends") << "load unload" << false;
    }

    void runModal()
    {
        QFETCH(QString, script);
        QFETCH(bool, chosen);
        QTemporaryDir folder;
        FileDialogPanelRunner runner;
        WorkspaceLoadGate gate(runner);
        const auto watch = whenDialogIsUp(runner, [&gate, &folder, script](QFileDialog& dialog) {
            QVERIFY(dialog.testOption(QFileDialog::DontUseNativeDialog));
            dialog.setDirectory(folder.path());
            dialog.selectFile(folder.path());
            // The words are found by substring, and "unload" also contains "load". The script
            // "load unload" therefore runs both branches in this order, while "accept" and
            // "reject" match neither.
            if (script.contains(QLatin1String("load")))
                gate.setLoading(true);
            if (script.contains(QLatin1String("unload")))
                gate.setLoading(false);
            // QFileDialog makes its accept() protected, while the base class has it public. The
            // call is virtual, so the file dialog's own version still runs.
            if (script.contains(QLatin1String("accept")))
                static_cast<QDialog&>(dialog).accept();
            if (script == QLatin1String("reject"))
                dialog.reject();
        });
        // Blocks until the dialog closes. The script "load unload" never closes it itself, so this
        // returns only because the gate takes the dialog down when loading starts.
        const std::optional<QUrl> result = gate.runModal(folderRequest(folder.path()));
        QCOMPARE(result.has_value(), chosen);
        // Both paths are cleaned first, so a trailing slash does not count as a difference.
        if (chosen)
            QCOMPARE(QDir::cleanPath(result->toLocalFile()), QDir::cleanPath(folder.path()));
        QVERIFY(!runner.openDialog());
    }

    void runModalWhileLoadingShowsNothing()
    {
        FileDialogPanelRunner runner;
        WorkspaceLoadGate gate(runner);
        gate.setLoading(true);
        bool shown = false;
        // The rejection matters only if a dialog does appear: it lets the blocked call return so
        // that the test can fail instead of hanging.
        const auto watch = whenDialogIsUp(runner, [&shown](QFileDialog& dialog) {
            shown = true;
            dialog.reject();
        });
        QVERIFY(!gate.runModal(folderRequest(QDir::tempPath())));
        // Several times the timer's 5 ms interval, so a dialog that opened late would still be
        // noticed.
        QTest::qWait(20);
        QVERIFY(!shown);
    }

    void loadingClearsKeyboardFocusOnce()
    {
        ScriptedModalPanelRunner panels;
        WorkspaceLoadGate gate(panels);
        int clears = 0;
        gate.setFocusClearer([&clears] {
            ++clears;
            clearWindowFocus();
        });
        QWidget editing;
        auto* field = new QLineEdit(&editing);
        QLineEdit other;
        editing.show();
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editing));
        QApplication::setActiveWindow(&editing);
        field->setFocus();
        // Focus arrives with window activation, which may take a few turns of the event loop, so
        // the test waits for it.
        QTRY_VERIFY(field->hasFocus());
        gate.setLoading(true);
        // Repeating the same state must not clear focus again. Only the change from idle to
        // loading does, and the end of loading leaves the count at 1.
        gate.setLoading(true);
        QCOMPARE(clears, 1);
        QVERIFY(!field->hasFocus());
        // The window must also forget which child had focus, or it would hand focus back to the
        // field on its next activation.
        QCOMPARE(editing.focusWidget(), nullptr);
        gate.setLoading(false);
        QCOMPARE(clears, 1);
    }

    void gateLayoutAndButtons()
    {
        SettingsFixture settings;
        int setups = 0;
        int quits = 0;
        FullDiskAccessGateView::Actions actions;
        actions.probe = [] { return FullDiskAccessStatus::denied; };
        actions.openSetup = [&setups] { ++setups; };
        actions.quit = [&quits] { ++quits; };
        FullDiskAccessGateView gate(FullDiskAccessStatus::denied, settings.settings(), actions);
        QVERIFY(gate.minimumSizeHint().width() >= 900);
        QVERIFY(gate.minimumSizeHint().height() >= 600);
        // The later clicks address the buttons by position, so their order is settled here first:
        // quit, setup, choose folder, re-check.
        QStringList titles;
        for (QPushButton* button : gate.buttons())
            titles << button->text();
        QCOMPARE(
            titles,
            (QStringList{"fda.required.quit", "setup.open", "settings.general.folders.choose", "welcome.fda.recheck"}));
        gate.buttons().at(0)->click();
        gate.buttons().at(1)->click();
        QCOMPARE(quits, 1);
        QCOMPARE(setups, 1);

        // Choosing a folder goes through the settings' gated panel: cancelled, nothing changes.
        settings.panels().answers = {std::nullopt};
        gate.buttons().at(2)->click();
        QCOMPARE(settings.panels().requests.size(), 1);
        QCOMPARE(settings.settings().customDownloadDirectoryPath(), QString());
    }

    void gateWritesEveryStatusItReads()
    {
        SettingsFixture settings;
        FullDiskAccessStatus probed = FullDiskAccessStatus::denied;
        FullDiskAccessGateView::Actions actions;
        // Captured by reference, so assigning to the variable later changes what the view reads on
        // its next probe.
        actions.probe = [&probed] { return probed; };
        FullDiskAccessGateView gate(FullDiskAccessStatus::undetermined, settings.settings(), actions);
        QSignalSpy written(&gate, &FullDiskAccessGateView::statusChanged);
        // The re-check button with access still denied writes denied again.
        gate.buttons().at(3)->click();
        QCOMPARE(written.size(), 1);
        QCOMPARE(gate.status(), FullDiskAccessStatus::denied);
        // Granted in the system's settings: the banner's own re-check sees it, no click.
        probed = FullDiskAccessStatus::granted;
        // Three intervals leave room for a late timer.
        QTRY_COMPARE_WITH_TIMEOUT(gate.status(), FullDiskAccessStatus::granted,
                                  FullDiskAccessGateView::recheckIntervalMs * 3);
        QCOMPARE(written.last().at(0).value<FullDiskAccessStatus>(), FullDiskAccessStatus::granted);
    }

    void shieldedSheetIgnoresEscapeWhileLoading()
    {
        ScriptedModalPanelRunner panels;
        WorkspaceLoadGate gate(panels);
        auto* content = new QWidget;
        auto* field = new QLineEdit(QStringLiteral("Nightly"), content);
        (new QVBoxLayout(content))->addWidget(field);
        ShieldedSheet sheet(gate, content);
        sheet.resize(480, 320);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));

        gate.setLoading(true);
        QVERIFY(sheet.isShielded());
        QVERIFY(!content->isEnabled());
        QVERIFY(sheet.cover()->isVisible());
        QCOMPARE(sheet.cover()->geometry(), sheet.rect());
        // Three ways to close a dialog are tried during the load: the Escape key, reject() and
        // close(). The sheet has to withstand them all.
        QTest::keyClick(&sheet, Qt::Key_Escape);
        sheet.reject();
        sheet.close();
        QVERIFY(sheet.isVisible());

        gate.setLoading(false);
        QVERIFY(content->isEnabled());
        QVERIFY(!sheet.cover()->isVisible());
        // Shielding disables the content but must not rebuild it, so the text in the field
        // survives the load.
        QCOMPARE(field->text(), QStringLiteral("Nightly"));
        QTest::keyClick(&sheet, Qt::Key_Escape);
        QVERIFY(!sheet.isVisible());
        QCOMPARE(sheet.result(), int(QDialog::Rejected));
    }

    void sheetOpenedDuringALoadStartsShielded()
    {
        ScriptedModalPanelRunner panels;
        WorkspaceLoadGate gate(panels);
        // Loading starts before the sheet exists, so the sheet has to read the gate's current
        // state when it is built. Waiting for the next change would leave it open to input.
        gate.setLoading(true);
        ShieldedSheet sheet(gate, new QWidget);
        QVERIFY(sheet.isShielded());
        QVERIFY(!sheet.content()->isEnabled());
    }
};

VELTRANE_TEST_MAIN(LoadGateWidgetsTest)
#include "tst_loadgatewidgets.moc"

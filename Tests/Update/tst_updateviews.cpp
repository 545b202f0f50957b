/*
 * Drives the update sheet, the What's New sheet, the manual-check alert, the feedback mail and the
 * support links through fakes and recorders. Most sheet tests put an installer state into a fake
 * source, press a button or key, or hide the widget, and compare the ordered list of recorded
 * calls. Expected texts are mostly localization keys, because init() turns on key echo before each
 * test. The mail tests run a fake xdg-email and check whether the draft went through it or through
 * a mailto link. The last test renders the widgets in many looks and gathers the problems into one
 * list.
 */
#include "FakeUpdateViewSource.h"
#include "Support/Fixtures/FakeTool.h"
#include "Support/Window/WindowHarness.h"
#include "UpdateFakes.h"

#include "Platform/WorkspaceLoadGate.h"
#include "Platform/XdgEmailComposer.h"
#include "Settings/LinkConstants.h"
#include "Shell/Kit/WorkspaceLoadShield.h"
#include "Support/Doubles/RecordingURLOpening.h"
#include "Support/Doubles/ScriptedModalPanelRunner.h"
#include "Support/L10n/L10n.h"
#include "Support/TestProgram/TestMain.h"
#include "Update/Views/FeedbackButton.h"
#include "Update/Views/FeedbackMailComposer.h"
#include "Update/Views/ManualCheckAlert.h"
#include "Update/Views/SupportBrandIcon.h"
#include "Update/Views/SupportLinks.h"
#include "Update/Views/UpdateAvailableSheet.h"
#include "Update/Views/WhatsNewSheet.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

using namespace WindowHarness;

namespace {

// Absent and empty notes are different inputs. std::nullopt leaves manifest.notes unset, while an
// engaged but empty QString still produces a map with an "en" entry whose text is empty.
// notesBlockOnlyWithNotes depends on being able to build both.
AppUpdateManifest offer(std::optional<QString> notes = QStringLiteral("Faster downloads.\nFixes."))
{
    AppUpdateManifest manifest;
    manifest.version = QStringLiteral("1.6.0");
    manifest.downloadURL = QUrl(QStringLiteral("https://updates.example.org/Veltrane-1.6.0.dmg"));
    if (notes)
        manifest.notes = QMap<QString, QString>{{QStringLiteral("en"), *notes}};
    return manifest;
}

// "downloading:0.5", "downloading", "ready", "failed", ...
UpdateInstallerState installerState(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    const QString kind = parts.first();
    if (kind == QLatin1String("downloading"))
        return UpdateInstallerState::downloading(parts.size() > 1 ? std::optional<double>(parts[1].toDouble())
                                                                  : std::nullopt);
    if (kind == QLatin1String("verifying"))
        return UpdateInstallerState::verifying();
    if (kind == QLatin1String("installing"))
        return UpdateInstallerState::installing();
    // The path is repeated in keysFollowTheState, which expects exactly this file to be revealed,
    // so change both together.
    if (kind == QLatin1String("ready"))
        return UpdateInstallerState::ready(QStringLiteral("/home/ada/Downloads/Veltrane-1.6.0.dmg"), true);
    // The message carries markup on purpose, so that a label which interpreted it would differ
    // from one showing plain text.
    if (kind == QLatin1String("failed"))
        return UpdateInstallerState::failed(QStringLiteral("The <b>download</b> failed."));
    // Every unrecognized word ends here as well as "idle", so a misspelled state in a data row
    // tests the idle sheet without any warning.
    return UpdateInstallerState::idle();
}

// Names come out in the order visibleButtons() gives them, so comparisons check order as well as
// presence. A disabled button gets a suffix: during installation the list is "cancel(off)", which
// tells a greyed-out button apart from a missing one.
QStringList buttonNames(const UpdateAvailableSheet& sheet)
{
    QStringList names;
    for (QPushButton* button : sheet.visibleButtons())
        names.append(button->objectName() + (button->isEnabled() ? QString() : QStringLiteral("(off)")));
    return names;
}

// A sheet over a fake source, with the presenter's actions recorded into the same list.
struct SheetBench
{
    // One list holds calls from two sides: entries starting with "on" come from the presenter's
    // actions below, the others, such as "cancel", "reset" or "download(1.6.0)", from the fake
    // source itself. Sharing the list is what lets a test check the order between them, as in
    // "reset" followed by "onLater".
    FakeUpdateViewSource source;
    RecordingFileRevealer revealer;
    // Declared last so that it is destroyed first: members go in reverse order, and the sheet is
    // built on the source and revealer above it.
    std::unique_ptr<UpdateAvailableSheet> sheet;

    explicit SheetBench(const AppUpdateManifest& manifest = offer())
    {
        UpdateAvailableSheet::Actions actions;
        // The actions capture this, so a bench has to stay where it was constructed for as long as
        // its sheet can call them.
        actions.onDownload = [this] { source.calls.append(QStringLiteral("onDownload")); };
        actions.onSkip = [this] { source.calls.append(QStringLiteral("onSkip")); };
        actions.onLater = [this] { source.calls.append(QStringLiteral("onLater")); };
        sheet = std::make_unique<UpdateAvailableSheet>(manifest, std::move(actions), source, revealer);
    }
};

// Fixed link targets for the mail and support tests. The expected URLs and the recipient address
// are written out again there, so a change here has to be made in both places.
LinkDeployment deployment()
{
    LinkDeployment links;
    links.supportProfileURL = QStringLiteral("https://github.com/brenhold");
    links.paypalDonationURL = QStringLiteral("https://paypal.me/brenhold");
    links.coffeeDonationURL = QStringLiteral("https://buymeacoffee.com/brenhold");
    links.supportEmail = QStringLiteral("support@example.org");
    return links;
}

FeedbackMailComposer::Facts facts()
{
    SystemInfo system;
    system.systemName = QStringLiteral("Debian GNU/Linux");
    system.majorVersion = 14;
    system.minorVersion = 5;
    system.patchVersion = 0;
    system.architecture = QStringLiteral("x86_64");
    // The second field is left without a value, which is what makes the mail body read "Veltrane
    // 1.5.0 (?)". The three version numbers come out joined as 14.5.0.
    return {QStringLiteral("1.5.0"), std::nullopt, system, QStringLiteral("it_IT")};
}

} // namespace

// Each test builds its own source, recorders and widgets, so no recorded call carries over from
// one data row to the next. Qt Test pairs a test with its rows by name: the function ending in
// _data fills the table, and QFETCH needs a variable with the column's exact name and type.
class tst_UpdateViews : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls init() before every test function and again for each data row. With keys
    // echoed, comparisons such as "whatsnew.fallback" hold whatever the language of the machine.
    void init() { L10n::setKeyEchoMode(true); }

    void sheetFollowsTheInstaller_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<QString>("percent"); // empty: none shown
        QTest::addColumn<bool>("indeterminate");
        const QStringList cancel{QStringLiteral("cancel")};
        QTest::newRow("idle") << "idle" << QStringList{"skip", "later", "download"} << "" << false;
        QTest::newRow("no fraction") << "downloading" << cancel << "" << true;
        // The percentage is cut, not rounded: 0.999 is 99.9 percent and must read 99%, so 100%
        // does not appear before the fraction reaches 1.
        QTest::newRow("0.999") << "downloading:0.999" << cancel << "99%" << false;
        QTest::newRow("1.0") << "downloading:1.0" << cancel << "100%" << false;
        // A fraction above 1 is clamped, so 1.7 reads 100% and not 170%.
        QTest::newRow("past the end") << "downloading:1.7" << cancel << "100%" << false;
        QTest::newRow("verifying") << "verifying" << cancel << "" << true;
        // Cancel stays on the sheet during installation but is disabled, since that step must not
        // be interrupted from here.
        QTest::newRow("installing") << "installing" << QStringList{"cancel(off)"} << "" << true;
        QTest::newRow("ready") << "ready" << QStringList{"close", "reveal"} << "" << false;
        QTest::newRow("failed") << "failed" << QStringList{"browser", "retry"} << "" << false;
    }

    void sheetFollowsTheInstaller()
    {
        QFETCH(QString, state);
        QFETCH(QStringList, buttons);
        QFETCH(QString, percent);
        QFETCH(bool, indeterminate);
        SheetBench bench;
        // The sheet is made once and follows every change.
        bench.source.setInstaller(installerState(state));
        // The sheet has to be shown before the checks below: QWidget::isVisible() is false for a
        // child of a hidden window, whatever the child's own setting.
        bench.sheet->show();
        QCOMPARE(buttonNames(*bench.sheet), buttons);
        QCOMPARE(bench.sheet->percentLabel()->isVisible(), !percent.isEmpty());
        if (!percent.isEmpty())
            QCOMPARE(bench.sheet->percentLabel()->text(), percent);
        const bool progressing = bench.sheet->progressBar()->isVisible();
        // The bar belongs to the three working states only; idle, ready and failed must hide it.
        QCOMPARE(progressing,
                 state.startsWith(QLatin1String("downloading")) || state == QLatin1String("verifying")
                     || state == QLatin1String("installing"));
        // A QProgressBar whose maximum is 0 draws a busy indicator instead of a share, so the
        // maximum tells whether the bar is indeterminate. The check is skipped while the bar is
        // hidden, where its range has no meaning.
        if (progressing)
            QCOMPARE(bench.sheet->progressBar()->maximum() == 0, indeterminate);
        if (state == QLatin1String("failed")) {
            // Shown verbatim, never as markup or a key.
            QCOMPARE(bench.sheet->outcomeLabel()->text(), QStringLiteral("The <b>download</b> failed."));
            QCOMPARE(bench.sheet->outcomeLabel()->textFormat(), Qt::PlainText);
        }
    }

    void notesBlockOnlyWithNotes_data()
    {
        QTest::addColumn<std::optional<QString>>("notes");
        QTest::addColumn<bool>("block");
        QTest::newRow("absent") << std::optional<QString>() << false;
        // This value is engaged but holds an empty string, so the manifest does have an "en"
        // entry. The sheet must look at the text, not just at whether notes exist.
        QTest::newRow("empty") << std::optional<QString>(QString()) << false;
        QTest::newRow("present") << std::optional<QString>(QStringLiteral("Fixes.")) << true;
    }

    void notesBlockOnlyWithNotes()
    {
        QFETCH(std::optional<QString>, notes);
        QFETCH(bool, block);
        SheetBench bench(offer(notes));
        QCOMPARE(bench.sheet->hasNotesBlock(), block);
    }

    void keysFollowTheState_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<int>("key");
        QTest::addColumn<QStringList>("calls");
        // Idle shows skip, later, download in that order, so the test's focus is on skip, yet
        // Return must call onDownload. Return therefore belongs to the state's main action and not
        // to the focused button.
        QTest::newRow("idle Return") << "idle" << int(Qt::Key_Return) << QStringList{"onDownload"};
        QTest::newRow("idle Escape") << "idle" << int(Qt::Key_Escape) << QStringList{"onLater"};
        QTest::newRow("downloading Escape") << "downloading:0.2" << int(Qt::Key_Escape) << QStringList{"cancel"};
        QTest::newRow("downloading Return") << "downloading:0.2" << int(Qt::Key_Return) << QStringList{};
        QTest::newRow("verifying Escape") << "verifying" << int(Qt::Key_Escape) << QStringList{"cancel"};
        QTest::newRow("installing Escape") << "installing" << int(Qt::Key_Escape) << QStringList{};
        // Escape in the ready state first puts the installer back and only then reports Later; the
        // comparison fails if the two are swapped.
        QTest::newRow("ready Escape") << "ready" << int(Qt::Key_Escape) << QStringList{"reset", "onLater"};
        // The empty list is only half of the expectation. Return here reveals the downloaded file,
        // which is recorded by the revealer and checked at the end of the test.
        QTest::newRow("ready Return") << "ready" << int(Qt::Key_Return) << QStringList{};
        // Retry asks the source for the download directly, hence "download(1.6.0)", whereas the
        // idle button goes through the presenter's onDownload.
        QTest::newRow("failed Return") << "failed" << int(Qt::Key_Return) << QStringList{"download(1.6.0)"};
        // A failure offers browser and retry but no dismissal, so Escape must leave it alone.
        QTest::newRow("failed Escape") << "failed" << int(Qt::Key_Escape) << QStringList{};
    }

    void keysFollowTheState()
    {
        QFETCH(QString, state);
        QFETCH(int, key);
        QFETCH(QStringList, calls);
        SheetBench bench;
        bench.source.setInstaller(installerState(state));
        bench.sheet->show();
        QVERIFY(QTest::qWaitForWindowExposed(bench.sheet.get()));
        // From whichever button has focus, as a user would press it.
        QWidget* focus = bench.sheet.get();
        // Takes the first enabled button. While installing, the only button is disabled, so the
        // loop finds none and the key goes to the sheet itself.
        for (QPushButton* button : bench.sheet->visibleButtons()) {
            if (button->isEnabled()) {
                focus = button;
                break;
            }
        }
        focus->setFocus();
        QTest::keyClick(focus, Qt::Key(key));
        QCOMPARE(bench.source.calls, calls);
        if (state == QLatin1String("ready") && key == Qt::Key_Return)
            QCOMPARE(bench.revealer.revealed, QStringList{QStringLiteral("/home/ada/Downloads/Veltrane-1.6.0.dmg")});
    }

    void closeInReadyOffersTheChoicesAgain()
    {
        // The sheet is never shown in this test, so its list of visible buttons has to follow the
        // state and cannot rest on what is on screen.
        SheetBench bench;
        bench.source.setInstaller(installerState(QStringLiteral("ready")));
        bench.sheet->button(QStringLiteral("close"))->click();
        QCOMPARE(bench.source.installer(), UpdateInstallerState::idle());
        QCOMPARE(buttonNames(*bench.sheet), (QStringList{"skip", "later", "download"}));
        // Open in browser also starts from the choices, then hands the release over.
        bench.source.calls.clear();
        bench.source.setInstaller(installerState(QStringLiteral("failed")));
        bench.sheet->button(QStringLiteral("browser"))->click();
        // The order matters: the failed state is reset before the release is passed to the
        // browser.
        QCOMPARE(bench.source.calls, (QStringList{"reset", "browser(1.6.0)"}));
    }

    void hidingCancelsOnlyARunningDownload_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("downloading") << "downloading:0.4" << QStringList{"cancel"};
        QTest::newRow("verifying") << "verifying" << QStringList{"cancel"};
        // Hiding must neither cancel an installation nor, in the ready and failed rows below,
        // discard an outcome; only downloading and verifying count as running.
        QTest::newRow("installing") << "installing" << QStringList{};
        QTest::newRow("ready") << "ready" << QStringList{};
        QTest::newRow("failed") << "failed" << QStringList{};
        QTest::newRow("idle") << "idle" << QStringList{};
    }

    void hidingCancelsOnlyARunningDownload()
    {
        QFETCH(QString, state);
        QFETCH(QStringList, calls);
        SheetBench bench;
        bench.source.setInstaller(installerState(state));
        bench.sheet->show();
        bench.sheet->hide();
        // hide() is the only action taken after the state is set, so the list shows what hiding
        // alone causes.
        QCOMPARE(bench.source.calls, calls);
        if (state == QLatin1String("installing"))
            QCOMPARE(bench.source.installer(), UpdateInstallerState::installing());
    }

    // In the main window's sheet dialog the sheet, not the dialog, answers Escape: a running
    // installation is never hidden by it, and the presenter decides what Later does.
    void escapeInsideTheSheetDialog_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("idle") << "idle" << QStringList{"onLater"};
        QTest::newRow("installing") << "installing" << QStringList{};
        QTest::newRow("failed") << "failed" << QStringList{};
    }

    void escapeInsideTheSheetDialog()
    {
        QFETCH(QString, state);
        QFETCH(QStringList, calls);
        FakeUpdateViewSource source;
        RecordingFileRevealer revealer;
        ScriptedModalPanelRunner panels;
        WorkspaceLoadGate gate(panels);
        source.setInstaller(installerState(state));
        UpdateAvailableSheet::Actions actions;
        actions.onLater = [&source] { source.calls.append(QStringLiteral("onLater")); };
        ShieldedSheet dialog(gate, new UpdateAvailableSheet(offer(), std::move(actions), source, revealer));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // focusWidget() is null when no widget of the application has keyboard focus, so the
        // dialog serves as the target then.
        QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : &dialog;
        QTest::keyClick(focus, Qt::Key_Escape);
        QCOMPARE(source.calls, calls);
        // The call list alone would not reveal a closed dialog: hiding the sheet while installing
        // or failed records nothing, as hidingCancelsOnlyARunningDownload shows. In the idle row
        // onLater only records, so the dialog stays open there too.
        QVERIFY(dialog.isVisible());
    }

    void whatsNewNotes_data()
    {
        QTest::addColumn<QByteArray>("file"); // "-": no file
        QTest::addColumn<QString>("shown");
        // Leading spaces, the inner blank line and the final newline must all survive. Trimming
        // may serve to detect a blank file, as in the next row, but not to change the text shown.
        QTest::newRow("text as written") << QByteArray("  Line one\n\nLine two\n") << "  Line one\n\nLine two\n";
        QTest::newRow("blank lines") << QByteArray(" \n\n\t\n") << "whatsnew.fallback";
        // The byte 0xE9 opens a three-byte sequence in UTF-8, but a newline follows it, so the
        // file is invalid. The whole text gives way to the fallback instead of showing replacement
        // characters.
        QTest::newRow("not UTF-8") << QByteArray("caf\xe9\n") << "whatsnew.fallback";
        QTest::newRow("no file") << QByteArray("-") << "whatsnew.fallback";
    }

    void whatsNewNotes()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, shown);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("WhatsNew.md"));
        if (file != "-") {
            // The file object lives only inside this block, so it is closed and its data written
            // out before loadNotes() opens the same path.
            QFile out(path);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(file);
        }
        QCOMPARE(WhatsNewSheet::loadNotes(path), shown);
        // The sheet reads them once it is on screen.
        WhatsNewSheet sheet(QStringLiteral("1.6.0"), [] {}, path);
        // Directly after construction the notes are still empty. The comparison after show()
        // polls, because the text need not be there when show() returns.
        QVERIFY(sheet.notes().isEmpty());
        sheet.show();
        QTRY_COMPARE(sheet.notes(), shown);
    }

    void whatsNewKeysDismiss_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Escape") << int(Qt::Key_Escape);
    }

    void whatsNewKeysDismiss()
    {
        QFETCH(int, key);
        int dismissed = 0;
        WhatsNewSheet sheet(QStringLiteral("1.6.0"), [&dismissed] { ++dismissed; });
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        // From the notes too, where a reader's focus may be.
        sheet.notesView()->setFocus();
        QTest::keyClick(sheet.notesView(), Qt::Key(key));
        // One key press must dismiss exactly once, even though the key first arrives at the notes
        // view and not at the sheet.
        QCOMPARE(dismissed, 1);
        sheet.continueButton()->click();
        // The callback only counts, so the sheet is still usable, and the button must call it
        // again. The sheet keeps no guard that would swallow a second dismissal.
        QCOMPARE(dismissed, 2);
    }

    void manualCheckAlertFollowsTheReport()
    {
        FakeUpdateViewSource source;
        QWidget window;
        window.show();
        ManualCheckAlert alert(source, &window);
        QVERIFY(!alert.box());
        source.setReport(ManualCheckReport::failed(QStringLiteral("<i>offline</i>")));
        // The box must exist as soon as the report is set, but it may become visible a little
        // later, so only the visibility is polled.
        QVERIFY(alert.box());
        QTRY_VERIFY(alert.box()->isVisible());
        QCOMPARE(alert.box()->text(), QStringLiteral("update.check.failed.title"));
        QCOMPARE(alert.box()->informativeText(), QStringLiteral("<i>offline</i>"));
        // Closed by the user: the report goes.
        alert.box()->buttons().first()->click();
        QCOMPARE(source.manualCheckReport(), std::optional<ManualCheckReport>());
        QCOMPARE(source.calls, QStringList{QStringLiteral("clearReport")});
        QVERIFY(!alert.box());

        // Cleared elsewhere: the alert goes without clearing again.
        source.setReport(ManualCheckReport::upToDate(QStringLiteral("1.5.0")));
        // The pointer is tested inside the polled condition, so a box that is not there yet means
        // another round and not a null dereference.
        QTRY_VERIFY(alert.box() && alert.box()->isVisible());
        source.calls.clear();
        source.setReport(std::nullopt);
        QVERIFY(!alert.box());
        QVERIFY(source.calls.isEmpty());
    }

    void feedbackMailBody()
    {
        // Splitting at newlines checks the exact layout: the prompt, two empty lines for the
        // user's text, a dash as separator, then the technical facts with the log note last.
        const QStringList attached = FeedbackMailComposer::mailBody(true, facts()).split(QLatin1Char('\n'));
        QCOMPARE(attached,
                 (QStringList{"feedback.body.prompt", "", "", QStringLiteral("\u2014"), "Veltrane 1.5.0 (?)",
                              QStringLiteral("Debian GNU/Linux 14.5.0 \u2014 Intel (x86_64)"),
                              "feedback.body.language: it_IT", "feedback.body.log_attached"}));
        QVERIFY(FeedbackMailComposer::mailBody(false, facts()).endsWith(QLatin1String("\nfeedback.body.log_saved")));
        QCOMPARE(FeedbackMailComposer::mailSubject(QStringLiteral("1.5.0")), QStringLiteral("feedback.subject 1.5.0"));
    }

    void feedbackMailRoutes_data()
    {
        QTest::addColumn<QString>("tool"); // "ok", "failing", "missing"
        QTest::addColumn<bool>("logWritten");
        QTest::addColumn<bool>("attached");
        QTest::newRow("tool attaches the log") << "ok" << true << true;
        QTest::newRow("failing tool") << "failing" << true << false;
        QTest::newRow("no tool") << "missing" << true << false;
        // The tool works in this row, yet it must not be used: with no log to attach, the draft
        // goes straight to the mail link.
        QTest::newRow("failed export") << "ok" << false << false;
    }

    void feedbackMailRoutes()
    {
        QFETCH(QString, tool);
        QFETCH(bool, logWritten);
        QFETCH(bool, attached);
        FakeTool xdgEmail(QStringLiteral("xdg-email"));
        // The last argument is the fake's exit status; the nonzero 3 stands for a tool that ran
        // but did not take the draft.
        QVERIFY(xdgEmail.respond({}, {}, tool == QLatin1String("failing") ? 3 : 0));
        const QString toolPath =
            tool == QLatin1String("missing") ? xdgEmail.path() + QStringLiteral(".absent") : xdgEmail.path();
        XdgEmailComposer mail(toolPath);
        RecordingURLOpening opener;
        RecordingFileRevealer revealer;
        const LinkConstants links(deployment());
        const QString log = QStringLiteral("/tmp/diagnostics-1/Veltrane-log.txt");
        int exports = 0;
        FeedbackMailComposer composer({[&]() -> std::optional<QString> {
                                           ++exports;
                                           return logWritten ? std::optional<QString>(log) : std::nullopt;
                                       },
                                       links, mail, opener, revealer, facts()});
        composer.compose();
        // Compared without polling, so the log has to be exported within compose() itself, and
        // once only, whichever route the mail then takes.
        QCOMPARE(exports, 1);
        if (attached) {
            QTRY_COMPARE(xdgEmail.invocations().size(), 1);
            const QStringList arguments = xdgEmail.invocations().first();
            // Seven arguments: subject and body as flag and value pairs, the attachment as another
            // pair, and the recipient last without a flag.
            QCOMPARE(arguments.size(), 7);
            QCOMPARE(arguments.mid(0, 2), (QStringList{"--subject", "feedback.subject 1.5.0"}));
            QCOMPARE(arguments[2], QStringLiteral("--body"));
            QVERIFY(arguments[3].endsWith(QLatin1String("\nfeedback.body.log_attached")));
            QCOMPARE(arguments.mid(4), (QStringList{"--attach", log, "support@example.org"}));
            // Something that must not happen cannot be polled for. The short wait gives a mistaken
            // fallback time to open a link or reveal a file before the lists are checked.
            QTest::qWait(50);
            QVERIFY(opener.opened.isEmpty());
            QVERIFY(revealer.revealed.isEmpty());
            return;
        }
        // The link is polled for because a failing tool has to run and exit before the fallback
        // can start.
        QTRY_COMPARE(opener.opened.size(), 1);
        const QUrl mailto = opener.opened.first();
        QCOMPARE(mailto.scheme(), QStringLiteral("mailto"));
        QVERIFY(QUrlQuery(mailto)
                    .queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded)
                    .endsWith(QLatin1String("feedback.body.log_saved")));
        // A mailto link carries no attachment here, so the written log is revealed for the user to
        // add by hand. Without an export there is nothing to reveal.
        QCOMPARE(revealer.revealed, logWritten ? QStringList{log} : QStringList{});
        if (!logWritten)
            QVERIFY(xdgEmail.invocations().isEmpty());
    }

    // A helper that waits for the mail program has handed the draft over: no second draft
    // through the mail link.
    void slowMailHelperCountsAsHandedOver()
    {
        FakeTool xdgEmail(QStringLiteral("xdg-email"));
        QVERIFY(xdgEmail.respond({}, {}, 0, 3000));
        // The helper is set to take 3000 and the composer is given 100, so the composer's wait is
        // over long before the helper finishes.
        XdgEmailComposer mail(xdgEmail.path(), 100);
        std::optional<bool> handedOver;
        mail.compose({QStringLiteral("support@example.org"), QStringLiteral("s"), QStringLiteral("b"), QString()},
                     [&handedOver](bool answer) {
                         // Tests whether an answer has arrived, not what it was, so a second
                         // callback fails even if it repeats the first or says false.
                         QVERIFY(!handedOver);
                         handedOver = answer;
                     });
        QTRY_COMPARE(handedOver, std::optional<bool>(true));
        QTRY_COMPARE(xdgEmail.invocations().size(), 1);
        // The empty attachment path leaves out the --attach pair altogether; no empty argument is
        // passed.
        QCOMPARE(xdgEmail.invocations().first(), (QStringList{"--subject", "s", "--body", "b", "support@example.org"}));
    }

    void supportLinks()
    {
        const LinkConstants links(deployment());
        RecordingURLOpening opener;
        SupportLinksCard card(links, opener);
        SupportLinksCompact compact(links, opener);
        QCOMPARE(card.links().size(), 3);
        // Dividers stand between links and not after the last, so three links have two. The
        // compact form has none.
        QCOMPARE(card.dividers().size(), 2);
        QCOMPARE(compact.findChildren<QWidget*>(QStringLiteral("supportDivider")).size(), 0);
        // The card puts the subtitle into the accessible name and needs no tooltip; the compact
        // form has the title alone as its name and moves the subtitle to the tooltip.
        QCOMPARE(card.links()[0]->accessibleName(), QStringLiteral("GitHub, support.github.subtitle"));
        QCOMPARE(compact.links()[2]->accessibleName(), QStringLiteral("support.buymeacoffee"));
        QCOMPARE(compact.links()[2]->toolTip(), QStringLiteral("support.buymeacoffee.subtitle"));
        QVERIFY(card.links()[0]->toolTip().isEmpty());
        // Clicking index 1 on one widget and index 2 on the other also fixes the link order:
        // GitHub, PayPal, then the coffee page.
        card.links()[1]->click();
        compact.links()[2]->click();
        QCOMPARE(opener.opened,
                 (QList<QUrl>{QUrl(QStringLiteral("https://paypal.me/brenhold")),
                              QUrl(QStringLiteral("https://buymeacoffee.com/brenhold"))}));
        // A badge of 34: artwork inset by 9.52, the fallback symbol 15.64 across.
        QCOMPARE(SupportBrandIcon::glyphRect(34, true), QRectF(9.52, 9.52, 14.96, 14.96));
        QCOMPARE(SupportBrandIcon::glyphRect(34, false).width(), 15.64);
        QCOMPARE(SupportBrandIcon::glyphRect(34, false).center(), QPointF(17, 17));
        QCOMPARE(SupportDestinations::fromRawValue(QStringLiteral("buyMeCoffee")), SupportDestination::buyMeCoffee);
        // Raw values match exactly: a trailing space or different capitals gives no destination,
        // with no trimming or case folding.
        QCOMPARE(SupportDestinations::fromRawValue(QStringLiteral("github ")), std::nullopt);
        QCOMPARE(SupportDestinations::fromRawValue(QStringLiteral("GitHub")), std::nullopt);
    }

    void gallery()
    {
        RecordingFileRevealer revealer;
        const QStringList states{"idle",  "downloading", "downloading:0.42", "verifying", "installing",
                                 "ready", "failed"};
        QStringList problems;
        for (const QString& state : states) {
            FakeUpdateViewSource source;
            source.setInstaller(installerState(state));
            // The colon in a state becomes a dash in the name, so "downloading:0.42" is rendered
            // as "update-sheet-downloading-0.42". Each state has its own source, and the factory
            // builds a new sheet for every look.
            problems += renderEveryLook(
                QStringLiteral("update-sheet-") + QString(state).replace(QLatin1Char(':'), QLatin1Char('-')),
                QSize(UpdateAvailableSheet::sheetWidth, 470),
                [&](const Look&) { return new UpdateAvailableSheet(offer(), {}, source, revealer); });
        }
        problems += renderEveryLook(QStringLiteral("update-sheet-no-notes"),
                                    QSize(UpdateAvailableSheet::sheetWidth, 220), [&](const Look&) {
                                        // Static, so one idle source serves every look and
                                        // outlives all the sheets built on it.
                                        static FakeUpdateViewSource idle;
                                        return new UpdateAvailableSheet(offer(std::nullopt), {}, idle, revealer);
                                    });
        problems += renderEveryLook(QStringLiteral("whats-new-sheet"), QSize(WhatsNewSheet::sheetWidth, 440),
                                    [&](const Look&) { return new WhatsNewSheet(QStringLiteral("1.6.0"), [] {}); });
        const LinkConstants links(deployment());
        RecordingURLOpening opener;
        problems += renderEveryLook(QStringLiteral("support-links-compact"), QSize(420, 40),
                                    [&](const Look&) { return new SupportLinksCompact(links, opener); });
        XdgEmailComposer mail(QStringLiteral("/nonexistent/xdg-email"));
        RecordingFileRevealer logs;
        // The export callback is null because the buttons are only drawn here; calling compose()
        // on this composer would need a real one.
        FeedbackMailComposer composer({nullptr, links, mail, opener, logs, facts()});
        for (const auto style : {FeedbackButton::Style::compact, FeedbackButton::Style::prominent}) {
            problems +=
                renderEveryLook(style == FeedbackButton::Style::compact ? QStringLiteral("feedback-button-compact")
                                                                        : QStringLiteral("feedback-button-prominent"),
                                QSize(220, 36), [&](const Look&) { return new FeedbackButton(style, composer); });
        }
        // Checked once after all the renderings, so a single run reports the problems of every
        // widget instead of stopping at the first.
        VERIFY_NO_PROBLEMS(problems);
    }
};

// The Q_OBJECT class is defined in a .cpp file, so the moc output has to be included after it,
// under the name of this source file.
VELTRANE_TEST_MAIN(tst_UpdateViews)
#include "tst_updateviews.moc"

/*
 * Checks the overlay that covers the catalog while a load runs: bar, count line, checklist, click
 * blocking, theme colours and the offer to report a stalled load. Each test builds a LoadingRig,
 * marks a load as started on its model, then makes the overlay and compares what it shows. Time
 * comes from a manual clock, so the waiting rules are checked by moving the clock and not by
 * sleeping. Reports end in the rig's own reporter, which records the approval flag it was given
 * and returns the answer the test chose.
 */
#include "ViewModel/ViewModelHarness.h"

#include "Platform/ReduceMotion.h"
#include "Settings/ThemePalette.h"
#include "Shell/Kit/FittedText.h"
#include "Support/Async/ManualClock.h"
#include "Support/L10n/L10n.h"
#include "Support/TestProgram/TestMain.h"
#include "Support/Window/WindowHarness.h"
#include "Workspaces/Catalog/CatalogLoadingOverlay.h"
#include "Workspaces/Catalog/CatalogStallReportOffer.h"

#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <list>

using namespace std::chrono_literals;
using Phase = CatalogLoadProgress::Phase;

namespace {

// A model on a manual clock whose stall reports are recorded and answered as told.
struct LoadingRig
{
    LoadingRig()
    {
        // Set before make(), so that the changed dependencies go into the model being built. The
        // lambda keeps the address of this rig, so a rig must stay where it was constructed.
        harness.configure = [this](IPSWViewModel::Dependencies& dependencies) {
            dependencies.clock = clock;
            // The coroutine awaits nothing, so its answer is ready when the call returns. The
            // report tests read the model's report state directly after the request.
            dependencies.catalogLoading.stallReporter = [this](QString, bool approved) -> QCoro::Task<bool> {
                reports.append(approved);
                co_return answer;
            };
        };
        harness.make(std::make_shared<ScriptedStateStore>());
    }

    IPSWViewModel& model() { return *harness.model; }
    AppSettings& settings() { return *harness.settings; }

    // A load that started at `startedAt` on the clock, in its first phase.
    void startLoad(Async::Clock::Duration startedAt)
    {
        // The progress goes in last, so whatever reacts to it already finds the new start time and
        // an idle report.
        model().setCatalogLoadStartedAt(startedAt);
        model().setCatalogStallReport(CatalogStallReportState::idle);
        model().setCatalogLoadProgress(CatalogLoadProgress{});
    }

    // The rig owns the overlay and the caller only borrows it. A second call destroys the earlier
    // one.
    CatalogLoadingOverlay* makeOverlay()
    {
        overlay = std::make_unique<CatalogLoadingOverlay>(model(), settings(), &noMotion);
        overlay->resize(900, 900);
        return overlay.get();
    }

    ViewModelHarness harness;
    std::shared_ptr<Async::ManualClock> clock = std::make_shared<Async::ManualClock>();
    FixedReduceMotion noMotion{true};
    QList<bool> reports;
    bool answer = true;
    // Declared last so that it is destroyed first: the overlay was built on the model, the
    // settings and noMotion above.
    std::unique_ptr<CatalogLoadingOverlay> overlay;
};

// With `initial` true the overlay words the load as a start, with false as a refresh.
CatalogLoadProgress loadingAt(Phase phase, qint64 completed, qint64 total, bool initial = true)
{
    return CatalogLoadProgress{phase, completed, total, initial};
}

} // namespace

class TestCatalogLoadingOverlay : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Key echo turns a text into its key followed by its arguments, such as "catalog.loading.step
    // 2 7", so the checks do not hang on a translation.
    void initTestCase() { L10n::setKeyEchoMode(true); }

    void barAndCount_data();
    void barAndCount();
    void kindOfLoadAndChecklist();
    void swallowsClicksAndRecoloursWithTheTheme();
    void offerWaitsFifteenSecondsFromTheLoadStart();
    void reportWithConsentOnRecordSendsAtOnce();
    void reportWithoutConsentAsksFirst();
    void failedReportCanBeSentAgain();
    void gallery_data();
    void gallery();
};

// The bar is the number of finished phases plus the done share of the current one, divided by
// seven. For 30 of 120 units in the third phase that is (2 + 0.25) / 7. The count names the step
// while the total is 0, and the units otherwise.
void TestCatalogLoadingOverlay::barAndCount_data()
{
    QTest::addColumn<CatalogLoadProgress>("progress");
    QTest::addColumn<double>("bar");
    QTest::addColumn<QString>("count");
    QTest::newRow("first phase, no units") << loadingAt(Phase::devices, 0, 0) << 0.0 << "catalog.loading.step 1 7";
    QTest::newRow("second phase, no units")
        << loadingAt(Phase::latestVersion, 0, 0) << 1.0 / 7 << "catalog.loading.step 2 7";
    QTest::newRow("30 of 120 in step 3") << loadingAt(Phase::firmwares, 30, 120) << 2.25 / 7
                                         << "catalog.loading.units 30 120";
    // 130 of 120 counts as one full phase, (2 + 1) / 7. Only the bar is capped; the text keeps the
    // raw 130.
    QTest::newRow("units beyond the total are capped")
        << loadingAt(Phase::firmwares, 130, 120) << 3.0 / 7 << "catalog.loading.units 130 120";
    QTest::newRow("negative units count as none")
        << loadingAt(Phase::histories, -5, 10) << 3.0 / 7 << "catalog.loading.units -5 10";
    // The largest qint64 must neither overflow nor pass the phase's share: four finished phases
    // plus one full one give 5 / 7.
    QTest::newRow("huge counts stay in range")
        << loadingAt(Phase::betas, std::numeric_limits<qint64>::max(), 3) << 5.0 / 7
        << QStringLiteral("catalog.loading.units %1 3").arg(std::numeric_limits<qint64>::max());
    // All seven phases full would give 1.0, but the bar is held at 0.98 while the overlay is up.
    QTest::newRow("last phase done is never complete")
        << loadingAt(Phase::updates, 5, 5) << 0.98 << "catalog.loading.units 5 5";
}

void TestCatalogLoadingOverlay::barAndCount()
{
    QFETCH(CatalogLoadProgress, progress);
    QFETCH(double, bar);
    QFETCH(QString, count);
    // Compared with a tolerance, because sevenths have no exact value as a double.
    QVERIFY(qAbs(CatalogLoadingOverlay::barValue(progress) - bar) < 1e-9);
    QCOMPARE(CatalogLoadingOverlay::countText(progress), count);

    LoadingRig rig;
    rig.startLoad(0s);
    CatalogLoadingOverlay* overlay = rig.makeOverlay();
    overlay->setProgress(progress);
    // The widget holds whole numbers, so the fraction is multiplied by barScale and rounded before
    // comparing.
    QCOMPARE(overlay->bar()->value(), qRound(bar * CatalogLoadingOverlay::barScale));
    QCOMPARE(overlay->countLabel()->text(), count);
    QCOMPARE(overlay->bar()->accessibleName(), CatalogLoadProgress::title(progress.phase));
}

void TestCatalogLoadingOverlay::kindOfLoadAndChecklist()
{
    LoadingRig rig;
    rig.startLoad(0s);
    CatalogLoadingOverlay* overlay = rig.makeOverlay();
    QCOMPARE(overlay->kindLabel()->text(), QStringLiteral("redesign.loading.start"));
    QCOMPARE(overlay->stepSymbols().first(), QStringLiteral("circle.inset.filled"));
    // Seven steps in all: the current one is filled and the other six are open.
    QCOMPARE(overlay->stepSymbols().count(QStringLiteral("circle")), 6);

    // Histories is the fourth phase, so three steps are ticked, index 3 is current and bold, and
    // three stay open.
    overlay->setProgress(loadingAt(Phase::histories, 2, 9, false));
    QCOMPARE(overlay->kindLabel()->text(), QStringLiteral("redesign.loading.refresh"));
    QCOMPARE(overlay->stepSymbols(),
             (QStringList{"checkmark", "checkmark", "checkmark", "circle.inset.filled", "circle", "circle", "circle"}));
    QCOMPARE(overlay->stepTitles().at(3)->font().weight(), QFont::DemiBold);
    QCOMPARE(overlay->stepTitles().at(4)->font().weight(), QFont::Normal);
    QCOMPARE(overlay->objectName(), QStringLiteral("catalog-loading-overlay"));
    QCOMPARE(overlay->accessibleName(), QStringLiteral("catalog-loading-overlay"));
}

void TestCatalogLoadingOverlay::swallowsClicksAndRecoloursWithTheTheme()
{
    LoadingRig rig;
    rig.startLoad(0s);
    QWidget window;
    window.resize(900, 800);
    auto* beneath = new QPushButton(QStringLiteral("beneath"), &window);
    beneath->setGeometry(0, 0, 200, 40);
    int clicks = 0;
    connect(beneath, &QPushButton::clicked, [&clicks] { ++clicks; });
    // The window is the parent and so deletes the overlay. It was declared after the rig, so it
    // goes first, while the model still exists.
    auto* overlay = new CatalogLoadingOverlay(rig.model(), rig.settings(), &rig.noMotion, nullptr, &window);
    overlay->setGeometry(window.rect());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(20, 20));
    QCOMPARE(window.childAt(QPoint(20, 20))->window(), &window);
    // The point lies inside the button's 200 by 40 area, and childAt returns the topmost child
    // there. Any other widget than the button means that the overlay is on top.
    QVERIFY(window.childAt(QPoint(20, 20)) != beneath);
    QCOMPARE(clicks, 0);
    // The title shrinks to fit the card by measuring, and is never cut.
    const FittedText fitted = overlay->titleLabel()->fitted();
    QVERIFY(fitted.font.pointSizeF() < 76);
    QCOMPARE(fitted.text, overlay->titleLabel()->text());

    const QColor before = overlay->accent();
    // Picks a theme that differs from the current one, whichever that is; otherwise the accent
    // would not change and the check below would fail.
    const AppTheme other = rig.settings().selectedTheme() == AppTheme::ruby ? AppTheme::forest : AppTheme::ruby;
    rig.settings().setSelectedTheme(other);
    QCOMPARE(overlay->accent(), ThemePalette::accentRGB(other).toColor());
    QVERIFY(overlay->accent() != before);
    QVERIFY(overlay->bar()->styleSheet().contains(overlay->accent().name()));
}

void TestCatalogLoadingOverlay::offerWaitsFifteenSecondsFromTheLoadStart()
{
    LoadingRig rig;
    rig.startLoad(0s);
    CatalogStallReportOffer* offer = rig.makeOverlay()->offer();
    // Runs the work queued while the overlay was built before the clock jumps, so that it happens
    // at the old time.
    QCoreApplication::processEvents();
    // The limit is inclusive: nothing is offered at 14.9 s, and the offer is there at exactly 15
    // s.
    rig.clock->advanceTo(14900ms);
    QVERIFY(!offer->isOffered());
    rig.clock->advanceTo(15s);
    QVERIFY(offer->isOffered());
    QCOMPARE(offer->reportButton()->objectName(), QStringLiteral("catalog-loading-report"));

    // A new load hides it and waits again from its own start.
    rig.startLoad(20s);
    QVERIFY(!offer->isOffered());
    QCoreApplication::processEvents();
    rig.clock->advanceTo(34s);
    QVERIFY(!offer->isOffered());
    rig.clock->advanceTo(35s);
    QVERIFY(offer->isOffered());

    // An overlay made 20 s into a load shows the offer at once.
    LoadingRig late;
    // The clock is moved before the load is set up, so 20 s have already passed when the overlay
    // first looks.
    late.clock->advanceTo(20s);
    late.startLoad(0s);
    CatalogStallReportOffer* lateOffer = late.makeOverlay()->offer();
    QCoreApplication::processEvents();
    QVERIFY(lateOffer->isOffered());
}

void TestCatalogLoadingOverlay::reportWithConsentOnRecordSendsAtOnce()
{
    LoadingRig rig;
    rig.settings().setDiagnosticsConsent(true);
    rig.startLoad(0s);
    CatalogStallReportOffer* offer = rig.makeOverlay()->offer();
    QTest::mouseClick(offer->reportButton(), Qt::LeftButton);
    // The recorded false is the approval flag: with consent already on record, nobody was asked
    // for this report.
    QCOMPARE(rig.reports, QList<bool>{false});
    QCOMPARE(offer->consentDialog(), nullptr);
    QCOMPARE(rig.model().catalogStallReport(), CatalogStallReportState::sent);
    QCOMPARE(offer->currentStatePage(), offer->sentLabel()->parentWidget());
    // Sent is final for the load.
    offer->requestReport();
    QCOMPARE(rig.reports.size(), 1);
}

void TestCatalogLoadingOverlay::reportWithoutConsentAsksFirst()
{
    LoadingRig rig;
    rig.settings().setDiagnosticsConsent(false);
    rig.startLoad(0s);
    CatalogStallReportOffer* offer = rig.makeOverlay()->offer();
    offer->requestReport();
    QMessageBox* consent = offer->consentDialog();
    QVERIFY(consent);
    QCOMPARE(consent->text(), QStringLiteral("catalog.loading.report.consent.message"));
    // Refusing sends nothing and leaves the report idle, so the next request may ask again.
    consent->escapeButton()->click();
    QCoreApplication::processEvents();
    QVERIFY(rig.reports.isEmpty());
    QCOMPARE(rig.model().catalogStallReport(), CatalogStallReportState::idle);

    offer->requestReport();
    QTRY_VERIFY(offer->consentDialog());
    offer->consentDialog()->defaultButton()->click();
    // Here the flag is true, because the approval came from the dialog and not from the settings.
    QCOMPARE(rig.reports, QList<bool>{true});
    QCOMPARE(rig.model().catalogStallReport(), CatalogStallReportState::sent);
}

void TestCatalogLoadingOverlay::failedReportCanBeSentAgain()
{
    LoadingRig rig;
    rig.settings().setDiagnosticsConsent(true);
    rig.answer = false;
    rig.startLoad(0s);
    CatalogStallReportOffer* offer = rig.makeOverlay()->offer();
    offer->requestReport();
    QCOMPARE(rig.model().catalogStallReport(), CatalogStallReportState::failed);
    QCOMPARE(offer->messageLabel()->text(), QStringLiteral("catalog.loading.report.failed"));
    // After a failure the page with the button is current again, which makes the second click
    // possible.
    QCOMPARE(offer->currentStatePage(), offer->reportButton()->parentWidget());
    rig.answer = true;
    QTest::mouseClick(offer->reportButton(), Qt::LeftButton);
    // The failed attempt is in the list too, hence two entries, both false since consent was on
    // record.
    QCOMPARE(rig.reports, (QList<bool>{false, false}));
    QCOMPARE(rig.model().catalogStallReport(), CatalogStallReportState::sent);
}

// The row names are passed on to the renderer as the names of the pictures.
void TestCatalogLoadingOverlay::gallery_data()
{
    QTest::addColumn<CatalogLoadProgress>("progress");
    QTest::addColumn<bool>("offered");
    QTest::addColumn<QSize>("size");
    QTest::newRow("loading-overlay-step1") << loadingAt(Phase::devices, 0, 0) << false << QSize(1040, 900);
    QTest::newRow("loading-overlay-step3") << loadingAt(Phase::firmwares, 30, 120) << false << QSize(1040, 900);
    QTest::newRow("loading-overlay-step7-offer") << loadingAt(Phase::updates, 4, 9, false) << true << QSize(1040, 1000);
    QTest::newRow("loading-overlay-short-window") << loadingAt(Phase::betas, 1, 4) << true << QSize(1040, 680);
}

void TestCatalogLoadingOverlay::gallery()
{
    QFETCH(CatalogLoadProgress, progress);
    QFETCH(bool, offered);
    QFETCH(QSize, size);
    // A list never moves its elements, which the rigs need because their lambdas hold their
    // address. It also keeps each model alive until all looks are rendered.
    std::list<LoadingRig> rigs;
    VERIFY_NO_PROBLEMS(WindowHarness::renderEveryLook(
        QString::fromLatin1(QTest::currentDataTag()), size, [&](const WindowHarness::Look&) -> QWidget* {
            LoadingRig& rig = rigs.emplace_back();
            // The clock moves to 30 s before the load is dated to 0 s, so the overlay is past the
            // 15 s limit from the start.
            if (offered)
                rig.clock->advanceTo(30s);
            rig.startLoad(0s);
            rig.model().setCatalogLoadProgress(progress);
            auto* overlay = new CatalogLoadingOverlay(rig.model(), rig.settings(), &rig.noMotion);
            QCoreApplication::processEvents();
            return overlay;
        }));
}

// The moc output is included below because the Q_OBJECT class is declared in a .cpp file.
VELTRANE_TEST_MAIN(TestCatalogLoadingOverlay)
#include "tst_catalogloadingoverlay.moc"

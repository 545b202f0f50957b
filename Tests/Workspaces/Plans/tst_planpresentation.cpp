/*
 * Checks the functions that turn plans, statuses and previews into the texts, tones and button
 * states of the plans page, working on plain values and making no widget. Small builders assemble
 * the input, and the returned value is compared with an expected text or state. Key echo mode is
 * turned on before the first test, so an expected text is a translation key followed by its
 * arguments, separated by spaces. A test with a partner named _data runs once per row of that
 * table. The editor tests go through a fixed order: build the state from a draft, load it, change
 * it, then ask for the plan.
 */
#include "PlansFixture.h"

#include "Model/LockedByteCountFormatter.h"
#include "Support/L10n/L10n.h"
#include "Support/TestProgram/TestMain.h"
#include "Workspaces/PlanReleaseLabel.h"
#include "Workspaces/Plans/PlanPresentation.h"

#include <QTest>

using namespace PlanPresentation;
using PlanFixtures::file;

namespace {

// Expected sizes go through the program's shared formatter, so a test checks which byte count is
// shown and stays independent of how the formatter words it.
QString bytes(qint64 count)
{
    return FirmwareStorage::byteCountFormatter().string(count);
}

// Devices and both byte counts are fixed, while version and file counts vary. The missing bytes
// therefore stay at 8 GB even when all files are present, so a card that expects nothing left to
// fetch has to conclude that from the file counts.
PlanPreview preview(std::optional<QString> version, int files, int present)
{
    PlanPreview made;
    made.releaseVersion = std::move(version);
    made.devices = 4;
    made.files = files;
    made.totalBytes = 20'000'000'000;
    made.presentFiles = present;
    made.missingBytes = 8'000'000'000;
    return made;
}

// A status over `files` with the named ones present, transferring or failed.
PlanStatus status(const QList<PlanFile>& files, const QStringList& present, const QStringList& transferring = {},
                  const QStringList& failed = {})
{
    // The lists are taken as given. A name may stand in several of them or in none, which is how
    // the tests reach the precedence between states and the state of a file that is still missing.
    PlanStatus made;
    made.files = files;
    made.present = {present.cbegin(), present.cend()};
    made.transferring = {transferring.cbegin(), transferring.cend()};
    made.failed = {failed.cbegin(), failed.cend()};
    return made;
}

// The identifier is derived from the name, so exclusions with different names count as different
// devices.
PlanExclusion exclusion(const QString& name, PlanExclusion::Reason reason)
{
    return {name + QStringLiteral(",1"), name, reason};
}

} // namespace

class PlanPresentationTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { L10n::setKeyEchoMode(true); }

    // Several families can share one system name, and a QSet has no order of its own. The label
    // therefore has to drop repeated names and put the rest into a fixed family order itself.
    void releaseLinesNameEachSystemOnce_data()
    {
        QTest::addColumn<QSet<PlanFamily>>("families");
        QTest::addColumn<bool>("upTo");
        QTest::addColumn<std::optional<QString>>("version");
        QTest::addColumn<QString>("expected");
        // Without a version the whole line becomes the unknown text; the system name is left out
        // as well.
        QTest::newRow("no version") << QSet<PlanFamily>{PlanFamily::iPhone} << false << std::optional<QString>()
                                    << "plans.release.unknown";
        QTest::newRow("iPhone and iPod are iOS once") << QSet<PlanFamily>{PlanFamily::iPod, PlanFamily::iPhone} << false
                                                      << std::optional<QString>("18.2") << "iOS 18.2";
        // The families are inserted as TV, Mac, iPad and come out as iPad, Mac, TV, so the order
        // in the text can't come from the order of insertion.
        QTest::newRow("family order, joined as a list")
            << QSet<PlanFamily>{PlanFamily::appleTV, PlanFamily::mac, PlanFamily::iPad} << false
            << std::optional<QString>("18.2") << "iPadOS, macOS, and tvOS 18.2";
        QTest::newRow("up to") << QSet<PlanFamily>{PlanFamily::iPhone, PlanFamily::iPad} << true
                               << std::optional<QString>("18.2") << "plans.release.up_to iOS and iPadOS 18.2";
    }
    void releaseLinesNameEachSystemOnce()
    {
        QFETCH(QSet<PlanFamily>, families);
        QFETCH(bool, upTo);
        QFETCH(std::optional<QString>, version);
        QFETCH(QString, expected);
        QCOMPARE(planReleaseLabel(families, upTo, version), expected);
    }

    void templateCardTakesItsForm_data()
    {
        QTest::addColumn<std::optional<PlanPreview>>("preview");
        QTest::addColumn<bool>("existing");
        QTest::addColumn<bool>("loading");
        QTest::addColumn<QString>("expected"); // loading|release|present line|create,select

        // Qt Test wants the streamed value to have exactly the column's type, so the preview is
        // wrapped in the optional here and not left to an implicit conversion.
        const auto some = [](std::optional<QString> v, int files, int present) {
            return std::optional<PlanPreview>(preview(std::move(v), files, present));
        };
        // Loading wins over a preview that is already there: the card shows no release line and
        // both buttons are off.
        QTest::newRow("loading with a preview") << some("18.2", 5, 0) << false << true << "loading||-|off,off";
        QTest::newRow("no preview, not loading")
            << std::optional<PlanPreview>() << false << false << "loading||-|off,off";
        // An unknown version changes the release line only. The plan can still be created and its
        // files selected, and with no file present the present line is left out.
        QTest::newRow("no version") << some(std::nullopt, 5, 0) << false << false
                                    << "preview|plans.release.unknown|-|on,on";
        QTest::newRow("3 of 5 present") << some("18.2", 5, 3) << false << false
                                        << "preview|iOS and iPadOS 18.2|3|on,on";
        // With 5 of 5 files present there is nothing left to select, so select goes off while
        // create stays on. The next row reaches the same button states with 0 of 0 files, but
        // without a present line.
        QTest::newRow("all present") << some("18.2", 5, 5) << false << false << "preview|iOS and iPadOS 18.2|5|on,off";
        QTest::newRow("no files") << some("18.2", 0, 0) << false << false << "preview|iOS and iPadOS 18.2|-|on,off";
        // An existing plan replaces the create button by its active mark. Selecting stays possible
        // because 2 of the 5 files are still to come.
        QTest::newRow("existing plan") << some("18.2", 5, 3) << true << false
                                       << "preview|iOS and iPadOS 18.2|3|active,on";
    }
    void templateCardTakesItsForm()
    {
        QFETCH(std::optional<PlanPreview>, preview);
        QFETCH(bool, existing);
        QFETCH(bool, loading);
        QFETCH(QString, expected);
        const TemplateCardForm form = templateCardForm(PlanTemplate::latestMobile, preview, existing, loading);
        // In echo mode the second word of the line is its first argument, so this picks out the
        // count of present files, for example 3. A dash stands for a line that the form leaves
        // out.
        const QString present =
            form.presentLine ? form.presentLine->section(QLatin1Char(' '), 1, 1) : QStringLiteral("-");
        // A hidden create button reads as active whatever its enabled flag says, so that flag is
        // not checked for an existing plan.
        const QString create = !form.showsCreate ? QStringLiteral("active")
            : form.createEnabled                 ? QStringLiteral("on")
                                                 : QStringLiteral("off");
        const QString actual = QStringLiteral("%1|%2|%3|%4,%5")
                                   .arg(form.loading ? "loading" : "preview", form.releaseLine, present, create,
                                        form.selectEnabled ? "on" : "off");
        QCOMPARE(actual, expected);
        // One row has no preview at all. That row expects the loading form, and the QCOMPARE above
        // leaves the function on a mismatch, so the preview holds a value wherever it is
        // dereferenced below.
        if (!form.loading)
            QCOMPARE(form.summary,
                     QStringLiteral("plans.template.summary plans.template.summary.devices 4 "
                                    "plans.template.summary.files %1 %2")
                         .arg(preview->files)
                         .arg(bytes(20'000'000'000)));
    }

    // The wording depends on the template as well as on the preview: the restorable template puts
    // the up-to text before the version, while the Mac template names its version plainly and
    // brings its own system name.
    void restoreKitUsesTheUpToForm()
    {
        const TemplateCardForm form =
            templateCardForm(PlanTemplate::restorableMobile, preview(QStringLiteral("18.2"), 5, 0), false, false);
        QCOMPARE(form.releaseLine, QStringLiteral("plans.release.up_to iOS and iPadOS 18.2"));
        QCOMPARE(
            templateCardForm(PlanTemplate::latestMac, preview(QStringLiteral("15.2"), 1, 0), false, false).releaseLine,
            QStringLiteral("macOS 15.2"));
    }

    // A draft saved without any input still has to give a complete plan. The two kinds of draft
    // differ in scope, default name and rule: a new plan follows families and the current release,
    // a plan from devices keeps its list and takes the newest signed release.
    void untouchedEditorsMakeTheirDefaultPlans()
    {
        PlanEditorState fresh(PlanEditorDraft::newPlan());
        fresh.load();
        const Date now = Date::fromUnixSeconds(1'750'000'000);
        const DownloadPlan made = fresh.makePlan(now);
        QCOMPARE(made.name, QStringLiteral("iOS and iPadOS"));
        QCOMPARE(made.families, (QSet<PlanFamily>{PlanFamily::iPhone, PlanFamily::iPad}));
        // A plan scoped by families has no device list, which is not the same as an empty list:
        // saveNeedsAScope shows that an empty list can't be saved.
        QVERIFY(!made.devices);
        QCOMPARE(made.rule, PlanRule::currentRelease);
        QCOMPARE(made.cleanup, PlanCleanup::deletePermanently);
        QVERIFY(made.keepsUpToDate);
        QVERIFY(!made.planTemplate);
        QVERIFY(made.ledger.isEmpty());
        QCOMPARE(made.createdAt, now);
        QCOMPARE(fresh.makePlan(now).id, made.id); // one id per editor

        // Two iPhones stand around an iPad, so the comparison below also proves that the list
        // keeps its order, while the families derived from it hold each family once.
        const QStringList devices{QStringLiteral("iPhone17,1"), QStringLiteral("iPad16,3"),
                                  QStringLiteral("iPhone17,2")};
        PlanEditorState fromDevices(PlanEditorDraft::fromDevices(devices));
        fromDevices.load();
        const DownloadPlan listed = fromDevices.makePlan(now);
        QCOMPARE(listed.name, QStringLiteral("plans.editor.default_name.devices 3"));
        QCOMPARE(listed.devices, std::optional<QStringList>(devices));
        QCOMPARE(listed.families, (QSet<PlanFamily>{PlanFamily::iPhone, PlanFamily::iPad}));
        QCOMPARE(listed.rule, PlanRule::newestSigned);
    }

    // Only the ends are trimmed; the space inside the name stays. A name of nothing but white
    // space counts as no name and falls back to the default made from the families.
    void namesAreTrimmed_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::newRow("padded") << "  My plan \n" << "My plan";
        QTest::newRow("blank") << " \n\t " << "iOS and iPadOS";
    }
    void namesAreTrimmed()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        PlanEditorState state(PlanEditorDraft::newPlan());
        state.load();
        state.name = typed;
        QCOMPARE(state.makePlan(Date::now()).name, stored);
    }

    // A plan can be saved when it names at least one device or one family, depending on which of
    // the two scopes is in use. The rows walk through both scopes and the change from one to the
    // other.
    void saveNeedsAScope_data()
    {
        QTest::addColumn<std::optional<QStringList>>("draftDevices");
        QTest::addColumn<QString>("steps"); // "use" = use families, "-<family>"/"+<family>" = toggle
        QTest::addColumn<bool>("canSave");
        QTest::newRow("new") << std::optional<QStringList>() << "" << true;
        // A new draft starts with iPhone and iPad on, so toggling these two leaves no family and
        // nothing to save.
        QTest::newRow("every family off") << std::optional<QStringList>() << "-iPhone -iPad" << false;
        QTest::newRow("one back on") << std::optional<QStringList>() << "-iPhone -iPad +mac" << true;
        QTest::newRow("empty device list") << std::optional<QStringList>(QStringList()) << "" << false;
        QTest::newRow("bridge devices as a list")
            << std::optional<QStringList>(QStringList{"iBridge2,1", "Widget9,9"}) << "" << true;
        // Neither identifier belongs to a family the plan can hold. As a list they are a valid
        // scope, but after the change to families the set is empty, and saving needs a family to
        // be switched on first, as the next row does.
        QTest::newRow("bridge devices as families")
            << std::optional<QStringList>(QStringList{"iBridge2,1", "Widget9,9"}) << "use" << false;
        QTest::newRow("then a chip") << std::optional<QStringList>(QStringList{"iBridge2,1"}) << "use +iPad" << true;
    }
    void saveNeedsAScope()
    {
        QFETCH(std::optional<QStringList>, draftDevices);
        QFETCH(QString, steps);
        QFETCH(bool, canSave);
        PlanEditorState state(draftDevices ? PlanEditorDraft::fromDevices(*draftDevices) : PlanEditorDraft::newPlan());
        state.load();
        // Splitting an empty text gives one empty part. Skipping it keeps rows without steps from
        // parsing an empty family name.
        for (const QString& step : steps.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            // The sign is there for the reader: mid(1) drops it, and both signs call the same
            // toggle. A row has to be written with the state left by its earlier steps in mind.
            if (step == u"use")
                state.useFamilies();
            else
                state.toggleFamily(RawValues::parse<PlanFamily>(step.mid(1)).value());
        }
        QCOMPARE(state.canSave(), canSave);
    }

    // Editing may change what the form offers and nothing else. The expected plan is a copy of the
    // stored one with three fields changed, so a lost ledger, run record, known version or id
    // makes the comparison fail.
    void anEditKeepsTheBookkeeping()
    {
        DownloadPlan stored = DownloadPlan::make(PlanTemplate::latestMobile, Date::fromUnixSeconds(1'700'000'000));
        stored.name = QStringLiteral(" Phones ");
        stored.ledger << PlanLedgerEntry{};
        stored.lastRun =
            PlanRunRecord{Date::fromUnixSeconds(1'710'000'000), PlanTrigger::manual, QStringLiteral("18.1"), 2};
        stored.knownReleaseVersion = QStringLiteral("18.1");
        stored.releaseChangedAt = Date::fromUnixSeconds(1'705'000'000);
        PlanEditorState state(PlanEditorDraft::editing(stored));
        state.load();
        state.toggleFamily(PlanFamily::mac);
        state.rule = PlanRule::newestSigned;
        // The current time is handed over but must leave no trace in an edited plan, since the
        // expected plan keeps the times of the stored one.
        const DownloadPlan edited = state.makePlan(Date::now());
        DownloadPlan expected = stored;
        // The name was not touched in the editor, yet its stored padding is trimmed when the plan
        // is made.
        expected.name = QStringLiteral("Phones");
        expected.families.insert(PlanFamily::mac);
        expected.rule = PlanRule::newestSigned;
        QCOMPARE(edited, expected);
    }

    // A file can stand in several state lists at once; the row then shows present before
    // transferring, transferring before failed, and missing when it is in none.
    void fileRowsSayWhoAndWhere_data()
    {
        QTest::addColumn<PlanFile>("planned");
        QTest::addColumn<QString>("state"); // present|transferring|failed by name lists
        QTest::addColumn<QString>("devices");
        QTest::addColumn<QString>("tip");
        QTest::addColumn<QString>("build");
        QTest::addColumn<QString>("stateText");
        const QStringList two{"iPhone 16", "iPhone 16 Plus"};
        const QStringList three{"iPhone 16", "iPhone 16 Plus", "iPhone 16 Pro"};
        QTest::newRow("two names, missing")
            << file("a.ipsw", two) << "" << "iPhone 16, iPhone 16 Plus"
            << "iPhone 16\niPhone 16 Plus"
            << QStringLiteral("plans.file.build 18.2 22C152 %1").arg(bytes(5'000'000'000)) << "plans.file.missing";
        // Two names are spelled out, but from three on the row names the first and counts the
        // others, here 2. The tool tip still lists each name on its own line.
        QTest::newRow("three names shared")
            << file("a.ipsw", three) << "" << "plans.file.shared iPhone 16 2"
            << "iPhone 16\niPhone 16 Plus\niPhone 16 Pro"
            << QStringLiteral("plans.file.build 18.2 22C152 %1").arg(bytes(5'000'000'000)) << "plans.file.missing";
        QTest::newRow("present beats transferring")
            << file("a.ipsw") << "present transferring" << "iPhone 16"
            << "iPhone 16" << QStringLiteral("plans.file.build 18.2 22C152 %1").arg(bytes(5'000'000'000))
            << "plans.file.present";
        QTest::newRow("transferring beats failed")
            << file("a.ipsw") << "transferring failed" << "iPhone 16"
            << "iPhone 16" << QStringLiteral("plans.file.build 18.2 22C152 %1").arg(bytes(5'000'000'000))
            << "plans.file.transferring";
        // A file without a known size is shown with the text for 0 bytes, and the rest of its
        // build line stays as it is.
        QTest::newRow("unknown size") << file("a.ipsw", {"iPhone 16"}, std::nullopt) << "failed" << "iPhone 16"
                                      << "iPhone 16" << QStringLiteral("plans.file.build 18.2 22C152 %1").arg(bytes(0))
                                      << "plans.file.failed";
    }
    void fileRowsSayWhoAndWhere()
    {
        QFETCH(PlanFile, planned);
        QFETCH(QString, state);
        QFETCH(QString, devices);
        QFETCH(QString, tip);
        QFETCH(QString, build);
        QFETCH(QString, stateText);
        const QStringList sets = state.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // Turns a word of the state column into the list for that state: the planned file's own
        // name if the word is there, otherwise nothing. With "present transferring" the file lands
        // in both lists.
        const auto in = [&](const char* set) {
            return sets.contains(QLatin1String(set)) ? QStringList{planned.fileName} : QStringList();
        };
        const PlanFileRow row =
            planFileRow(planned, status({planned}, in("present"), in("transferring"), in("failed")));
        QCOMPARE(row.devices, devices);
        QCOMPARE(row.toolTip, tip);
        QCOMPARE(row.build, build);
        QCOMPARE(row.stateText, stateText);
    }

    void exclusionsAreGroupedByReason()
    {
        QVERIFY(!planExclusionBlock({}));
        // The iPad stands between the two iPhones, so grouping has to gather entries that are not
        // neighbours. Releases 16 and 15 still share one line, because the group is the kind of
        // reason and not its number. The title counts the 3 devices, not the 2 lines.
        const std::optional<PlanExclusionBlock> block = planExclusionBlock({
            exclusion("iPhone X", PlanExclusion::Reason::olderRelease(16)),
            exclusion("iPad Air", PlanExclusion::Reason::unknown()),
            exclusion("iPhone 8", PlanExclusion::Reason::olderRelease(15)),
        });
        QVERIFY(block);
        QCOMPARE(block->title, QStringLiteral("plans.excluded.title 3"));
        QCOMPARE(block->lines,
                 (QStringList{"plans.excluded.line plans.excluded.older iPhone X, iPhone 8",
                              "plans.excluded.line plans.excluded.unknown iPad Air"}));
    }

    // The limit itself is outside: 14 days are 14 * 86400 = 1'209'600 seconds and no longer show
    // the capsule, while the first row is one hour short of that and does.
    void newReleaseCapsuleLastsFourteenDays_data()
    {
        QTest::addColumn<double>("age");
        QTest::addColumn<bool>("shows");
        QTest::newRow("13 d 23 h") << (13 * 86400.0 + 23 * 3600.0) << true;
        QTest::newRow("14 d") << 1'209'600.0 << false;
        // A negative age puts the change one hour after now, as a clock set back would. It counts
        // as new.
        QTest::newRow("in the future") << -3600.0 << true;
    }
    void newReleaseCapsuleLastsFourteenDays()
    {
        QFETCH(double, age);
        QFETCH(bool, shows);
        const Date now = Date::fromUnixSeconds(1'750'000'000);
        QCOMPARE(showsNewReleaseCapsule(now.addingSeconds(-age), now), shows);
        // A plan without a recorded release change shows no capsule, whatever the time.
        QVERIFY(!showsNewReleaseCapsule(std::nullopt, now));
    }

    void progressSplitsTheBar()
    {
        QList<PlanFile> files;
        for (int i = 0; i < 10; ++i)
            files << file(QStringLiteral("f%1.ipsw").arg(i));
        const PlanStatus partly =
            status(files, {"f0.ipsw", "f1.ipsw", "f2.ipsw", "f3.ipsw"}, {"f4.ipsw", "f5.ipsw", "f6.ipsw"});
        // Blue grows with what the transfers fetched, never past their share.
        const PlanProgress progress = planProgress(partly, 1.5);
        // Of 10 files 4 are present, which gives 0.4. The fetched amount is counted in files, so
        // 1.5 files' worth gives 1.5 / 10 = 0.15. QCOMPARE allows doubles a small tolerance, so
        // the division need not be exact to the last bit.
        QCOMPARE(progress.presentFraction, 0.4);
        QCOMPARE(progress.transferringFraction, 0.15);
        QCOMPARE(progress.text, QStringLiteral("plans.card.progress 4 10"));
        QCOMPARE(planProgress(partly).transferringFraction, 0.0);
        // The amount is clamped to the range from 0 to the number of transferring files: 7.0 is
        // cut to 3 and gives 0.3, and -1.0 gives 0.
        QCOMPARE(planProgress(partly, 7.0).transferringFraction, 0.3);
        QCOMPARE(planProgress(partly, -1.0).transferringFraction, 0.0);
        // A plan without files must give 0 and not the result of dividing by zero.
        const PlanProgress none = planProgress(PlanStatus::empty());
        QCOMPARE(none.presentFraction, 0.0);
        QCOMPARE(none.text, QStringLiteral("plans.card.progress 0 0"));
    }

    void figuresAndTheRunButtonCountWhatIsMissing()
    {
        // 2 GB transferring and 3 GB still to fetch.
        const PlanStatus partly =
            status({file("t.ipsw", {"iPhone 16"}, 2.0), file("m.ipsw", {"iPhone 15"}, 3.0)}, {}, {"t.ipsw"});
        const QList<PlanMetric> metrics = planMetrics(partly, 4'000'000'000);
        QCOMPARE(metrics.size(), 5);
        // The fourth figure is all that is not yet present, 2 GB + 3 GB, including the file
        // already transferring. The download button below counts only the file nobody has started,
        // so it says 1 file and 3 GB.
        QCOMPARE(metrics.at(3).value, bytes(5'000'000'000));
        QCOMPARE(metrics.at(3).tone, Tone::orange);
        // Free space is judged against the full 5 GB. The 4 GB would cover the 3 GB still to be
        // started, but not the transfer that is under way as well.
        QCOMPARE(metrics.at(4).tone, Tone::red);
        const PlanDownloadLine line = planDownloadLine(partly);
        QVERIFY(line.showsButton);
        QCOMPARE(line.text, QStringLiteral("plans.card.download 1 %1").arg(bytes(3'000'000'000)));

        QCOMPARE(planMetrics(partly, 5'000'000'000).at(4).tone, Tone::primary); // equal is enough
        // If the free space is unknown its figure is dropped and not shown as zero, so the list
        // has 4 entries and index 4 must not be read.
        QCOMPARE(planMetrics(partly, std::nullopt).size(), 4);
        // With nothing left to fetch, the fourth figure goes back to the primary tone even though
        // the free space is 0.
        const PlanStatus done = status({file("t.ipsw")}, {"t.ipsw"});
        QCOMPARE(planMetrics(done, 0).at(3).tone, Tone::primary);
    }

    void downloadLineWithoutAnythingToFetch_data()
    {
        QTest::addColumn<PlanStatus>("planned");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("tone");
        // There are three different reasons for having no button. A running transfer is enough to
        // say that the rest is on the way, and a plan without files gets its own text, although 0
        // of 0 files would also pass for all present.
        QTest::newRow("on the way") << status({file("a.ipsw"), file("b.ipsw")}, {"a.ipsw"}, {"b.ipsw"})
                                    << "plans.card.on_the_way" << int(Tone::secondary);
        QTest::newRow("no files") << PlanStatus::empty() << "plans.card.nothing" << int(Tone::secondary);
        QTest::newRow("all present") << status({file("a.ipsw")}, {"a.ipsw"}) << "plans.card.all_present"
                                     << int(Tone::green);
    }
    void downloadLineWithoutAnythingToFetch()
    {
        QFETCH(PlanStatus, planned);
        QFETCH(QString, text);
        QFETCH(int, tone);
        const PlanDownloadLine line = planDownloadLine(planned);
        QVERIFY(!line.showsButton);
        QCOMPARE(line.text, text);
        QCOMPARE(int(line.tone), tone);
    }

    // The row needs both conditions: a plan set to keep old files and at least one removable
    // entry. Empty entries will do, since no detail of them is shown here.
    void keptRowOnlyForPlansThatKeep()
    {
        PlanStatus kept;
        kept.removable << PlanLedgerEntry{} << PlanLedgerEntry{};
        DownloadPlan plan = PlanFixtures::plan(QStringLiteral("p"));
        plan.cleanup = PlanCleanup::keep;
        QVERIFY(showsKeptRow(plan, kept));
        QVERIFY(!showsKeptRow(plan, PlanStatus::empty()));
        plan.cleanup = PlanCleanup::moveToTrash;
        QVERIFY(!showsKeptRow(plan, kept));
    }

    void scopeAndLastRunLines()
    {
        DownloadPlan plan = PlanFixtures::plan(QStringLiteral("p"), {PlanFamily::homePod, PlanFamily::iPhone});
        QCOMPARE(planScopeLine(plan), QStringLiteral("plan.rule.current_release \u00B7 iPhone and HomePod"));
        // The device list takes over the scope text even though the families are still set on the
        // plan.
        plan.devices = QStringList{"a", "b", "c"};
        QCOMPARE(planScopeLine(plan), QStringLiteral("plan.rule.current_release \u00B7 plans.card.scope.devices 3"));

        QCOMPARE(planLastRunLine(plan), QStringLiteral("plans.card.never_run \u00B7 plans.card.automatic.first_run"));
        QCOMPARE(planAutomaticHelp(plan), QStringLiteral("plans.card.automatic.first_run"));
        // The second half of the line belongs to automatic plans, so switching that off leaves the
        // first half without a separator.
        plan.keepsUpToDate = false;
        QCOMPARE(planLastRunLine(plan), QStringLiteral("plans.card.never_run"));
        // The rest of this line depends on the time of the run, so only its key is compared.
        plan.lastRun = PlanRunRecord{Date::now(), PlanTrigger::manual, std::nullopt, 0};
        QVERIFY(planLastRunLine(plan).startsWith(QStringLiteral("plans.card.last_run ")));
        QCOMPARE(planAutomaticHelp(plan), QStringLiteral("plans.card.automatic.help"));
    }

    void outcomeMessages_data()
    {
        QTest::addColumn<PlanRunOutcome>("outcome");
        QTest::addColumn<QString>("message");
        QTest::newRow("queued") << PlanRunOutcome::queued(3) << "plans.outcome.queued 3";
        // Zero queued downloads still give the queued message and not the one for nothing to do,
        // because a run is waiting.
        QTest::newRow("a run already waits") << PlanRunOutcome::queued(0) << "plans.outcome.queued 0";
        QTest::newRow("no space")
            << PlanRunOutcome::insufficientSpace(9'000'000'000, 1'000'000'000)
            << QStringLiteral("plan.activity.no_space %1 %2").arg(bytes(9'000'000'000), bytes(1'000'000'000));
        QTest::newRow("nothing") << PlanRunOutcome::nothing() << "plans.outcome.nothing";
        QTest::newRow("unavailable") << PlanRunOutcome::unavailable() << "plans.outcome.unavailable";
    }
    void outcomeMessages()
    {
        QFETCH(PlanRunOutcome, outcome);
        QFETCH(QString, message);
        QCOMPARE(planOutcomeMessage(outcome), message);
    }
};

// The class with Q_OBJECT is defined in this .cpp, so its moc output has to be included below,
// after the full definition.
VELTRANE_TEST_MAIN(PlanPresentationTest)
#include "tst_planpresentation.moc"

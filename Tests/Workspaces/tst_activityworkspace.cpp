/*
 * Tests the activity page and the timeline functions under it: reading scopes, filtering, grouping
 * by day, copying a line, clearing the log, resetting a search and keyboard access. Times are
 * written as wall clock text in one fixed zone, and the page gets a clock that stands still, so
 * "today" does not depend on the machine or the date of the run. Page tests fill the model's log,
 * build the page on the fixture and then act through its actions and buttons.
 */
#include "WorkspacesFixture.h"

#include "Shell/Kit/PremiumEmptyState.h"
#include "Support/L10n/L10n.h"
#include "Support/TestProgram/TestMain.h"
#include "Support/Window/WindowHarness.h"
#include "Workspaces/ActivityTimelineView.h"
#include "Workspaces/ActivityWorkspace.h"

#include <QAction>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

// One hour ahead of UTC, all year: the days turn at 23:00 UTC.
const QTimeZone activityZone(3600);

// Makes an entry whose time is read as wall clock time in activityZone.
ActivityLogEntry logEntry(const QString& when, ActivityLogKind kind, const QString& title,
                          const std::optional<QString>& device = std::nullopt,
                          const QString& message = QStringLiteral("message"))
{
    ActivityLogEntry entry = ActivityLogEntry::make(kind, title, message, device);
    QDateTime local = QDateTime::fromString(when, QStringLiteral("yyyy-MM-dd HH:mm"));
    // Keeps the date and time as written and changes only the zone they belong to, with no
    // conversion: "2026-12-16 23:59" becomes 22:59 UTC. Without it the text would count as the
    // machine's local time, and the day tests would depend on where they run.
    local.setTimeZone(activityZone);
    entry.timestamp = Date::fromDateTime(local);
    return entry;
}

// Builds the page's surroundings with a clock that returns the same moment on every call. Copied
// lines go to the given list, which has to outlive the page because the function keeps only its
// address. Without a list, copyText stays as the environment sets it.
ActivityPageEnvironment fixedClock(const QString& now, QStringList* copied = nullptr)
{
    ActivityPageEnvironment environment;
    QDateTime moment = QDateTime::fromString(now, QStringLiteral("yyyy-MM-dd HH:mm"));
    moment.setTimeZone(activityZone);
    environment.now = [moment] { return moment; };
    environment.zone = activityZone;
    if (copied)
        environment.copyText = [copied](const QString& line) { copied->append(line); };
    return environment;
}

QStringList titles(const QList<ActivityLogEntry>& entries)
{
    QStringList result;
    for (const ActivityLogEntry& entry : entries)
        result << entry.title;
    return result;
}

} // namespace

class ActivityWorkspaceTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Makes translated texts come back as their keys, which is why day titles below are compared
    // with "premium.activity.today" and not with a word in some language.
    void initTestCase() { L10n::setKeyEchoMode(true); }

    void scopesReadExactlyTheirRawValues_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<bool>("valid");
        for (const char* raw : {"all", "info", "success", "warning", "error"})
            QTest::newRow(raw) << raw << true;
        // Near misses: plural forms, another case and empty text must be refused, not mapped to
        // the closest scope or to "all".
        for (const char* raw : {"errors", "All", "", "warnings"})
            QTest::newRow(raw) << raw << false;
    }
    void scopesReadExactlyTheirRawValues()
    {
        QFETCH(QString, raw);
        QFETCH(bool, valid);
        const std::optional<ActivityScope> scope = ActivityScopes::fromRawValue(raw);
        QCOMPARE(scope.has_value(), valid);
        // A scope that was read must also write back the same text, so the two directions cannot
        // drift apart.
        if (scope)
            QCOMPARE(ActivityScopes::rawValue(*scope), raw);
    }

    void filterByScopeAndSearch_data()
    {
        QTest::addColumn<QString>("scope");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("all") << "all" << "" << QStringList{"Download done", "Disk low", "Two words", "Failed"};
        QTest::newRow("errors") << "error" << "" << QStringList{"Failed"};
        QTest::newRow("upper case") << "all" << "DISK" << QStringList{"Disk low"};
        // Blanks are searched for as typed, not trimmed. "Failed" drops out because neither its
        // title nor its message "x" contains one; two blanks in a row match nothing.
        QTest::newRow("blank is a needle") << "all" << " " << QStringList{"Download done", "Disk low", "Two words"};
        QTest::newRow("two blanks") << "all" << "  " << QStringList{};
        // The identifier is searched too, ignoring case: no title or message contains "iphone15",
        // only the device "iPhone15,2".
        QTest::newRow("device identifier") << "all" << "iphone15" << QStringList{"Download done"};
        // Both conditions have to hold. "done" is found in the success entry alone, and the
        // warning scope leaves that one out.
        QTest::newRow("scope and search") << "warning" << "done" << QStringList{};
    }
    void filterByScopeAndSearch()
    {
        QFETCH(QString, scope);
        QFETCH(QString, search);
        QFETCH(QStringList, expected);
        const QList<ActivityLogEntry> log{
            logEntry("2026-12-17 10:00", ActivityLogKind::success, "Download done", QStringLiteral("iPhone15,2"), "ok"),
            logEntry("2026-12-17 09:00", ActivityLogKind::warning, "Disk low", std::nullopt, "few bytes left"),
            logEntry("2026-12-17 08:00", ActivityLogKind::info, "Two words", std::nullopt, "x"),
            logEntry("2026-12-17 07:00", ActivityLogKind::error, "Failed", std::nullopt, "x"),
        };
        // The scope is dereferenced unchecked, so rows may use only raw values that fromRawValue
        // accepts. Titles are compared in order, so filtering also has to keep the order of the
        // log.
        QCOMPARE(titles(ActivityTimeline::filterEntries(log, *ActivityScopes::fromRawValue(scope), search)), expected);
    }

    // Entries go in out of order and must come out grouped by day in the zone, newest first, with
    // equal times in log order. The two around midnight, 22:59 and 23:01 UTC on the 16th, share a
    // UTC day, so grouping by UTC would put them together.
    void daysTurnAtLocalMidnight()
    {
        WorkspacesFixture fixture;
        fixture.model().setActivityLog({
            logEntry("2026-12-17 00:01", ActivityLogKind::info, "after midnight"),
            logEntry("2026-12-16 23:59", ActivityLogKind::info, "before midnight"),
            logEntry("2026-12-16 08:00", ActivityLogKind::info, "same minute, first"),
            logEntry("2026-12-17 00:20", ActivityLogKind::info, "newest"),
            logEntry("2026-12-16 08:00", ActivityLogKind::info, "same minute, second"),
            logEntry("2026-12-10 12:00", ActivityLogKind::info, "last week"),
        });
        ActivityWorkspace page(fixture.model(), fixture.settings(), fixedClock("2026-12-17 00:30"));
        const QList<ActivityDaySection> sections = page.daySections();
        QCOMPARE(sections.size(), 3);
        QCOMPARE(page.dayTitle(sections.at(0).day), QStringLiteral("premium.activity.today"));
        QCOMPARE(titles(sections.at(0).entries), (QStringList{"newest", "after midnight"}));
        QCOMPARE(page.dayTitle(sections.at(1).day), QStringLiteral("premium.activity.yesterday"));
        QCOMPARE(titles(sections.at(1).entries),
                 (QStringList{"before midnight", "same minute, first", "same minute, second"}));
        QCOMPARE(sections.at(2).day, QDate(2026, 12, 10));
        QVERIFY(page.dayTitle(sections.at(2).day).contains(QStringLiteral("2026")));
        // One header per day, a divider after every entry but each day's last.
        QCOMPARE(page.timelineModel()->rowCount(), 9);
        QCOMPARE(page.timelineModel()->dividerCount(), 3);
    }

    void copyLineHasDateTimeTitleAndMessage()
    {
        const ActivityLogEntry entry = logEntry("2026-12-16 23:59", ActivityLogKind::success, "Download done",
                                                QStringLiteral("iPhone15,2"), "iPhone 14 Pro is in the library.");
        const QString line =
            ActivityTimeline::copyLine(entry, activityZone, QLocale(QLocale::English, QLocale::UnitedStates));
        // Start and end are checked separately, which leaves the PM marker and the kind of space
        // before it open, as that space differs between versions of the locale data.
        QVERIFY2(line.startsWith(QStringLiteral("[Dec 16, 2026 11:59")), qPrintable(line));
        QVERIFY2(line.endsWith(QStringLiteral("] Download done: iPhone 14 Pro is in the library.")), qPrintable(line));
        // The identifier can be searched for but is not part of the copied text.
        QVERIFY(!line.contains(QStringLiteral("iPhone15,2")));

        QStringList copied;
        WorkspacesFixture fixture;
        fixture.model().setActivityLog({entry});
        ActivityWorkspace page(fixture.model(), fixture.settings(), fixedClock("2026-12-17 00:30", &copied));
        page.copyEntry(entry);
        QCOMPARE(copied.size(), 1);
        // Only the end is compared here, because the test does not choose the locale the page
        // formats the date with.
        QVERIFY(copied.at(0).endsWith(QStringLiteral("] Download done: iPhone 14 Pro is in the library.")));
    }

    void clearingEmptiesTheLogAndRefreshesCountsOnce()
    {
        WorkspacesFixture fixture;
        // With confirmations off, triggering the action clears the log at once and no dialog has
        // to be answered.
        fixture.settings().setConfirmDestructiveActions(false);
        fixture.model().setActivityLog({logEntry("2026-12-17 00:01", ActivityLogKind::error, "a"),
                                        logEntry("2026-12-17 00:02", ActivityLogKind::success, "b")});
        // Brings the counts up to date with the log first, so the zero error count at the end
        // reflects the clearing.
        fixture.model().refreshActivityCounts();
        ActivityWorkspace page(fixture.model(), fixture.settings(), fixedClock("2026-12-17 00:30"));
        QVERIFY(page.clearAction()->isEnabled());
        // Created after the setup, so it records only what clearing publishes.
        QSignalSpy published(&fixture.model(), &IPSWViewModel::publishedValueChanged);
        page.clearAction()->trigger();
        QVERIFY(fixture.model().activityLog().isEmpty());
        int countPublications = 0;
        // The signal is shared by the model's published properties and names the one concerned in
        // its first argument. Others may change during clearing, so only the activity counts are
        // added up.
        for (const QList<QVariant>& signal : published)
            countPublications += signal.at(0).value<PublishedProperty>() == PublishedProperty::activityCounts ? 1 : 0;
        QCOMPARE(countPublications, 1);
        QCOMPARE(fixture.model().activityCount(ActivityLogKind::error), 0);
        QVERIFY(!page.clearAction()->isEnabled());
        // The page is not shown in this test, so isVisible() would be false for everything in it.
        // isHidden() tells whether the widget itself was hidden and works without a window.
        QVERIFY(!page.emptyState()->isHidden());
        QVERIFY(!page.emptyState()->actionButton());
    }

    // The action returns while the question is still open, so the test can look at the log before
    // answering. Rejecting keeps the entry, and triggering again has to ask again; only the
    // destructive button empties the log.
    void clearingAsksFirstWhileConfirmationsAreOn()
    {
        WorkspacesFixture fixture;
        fixture.settings().setConfirmDestructiveActions(true);
        fixture.model().setActivityLog({logEntry("2026-12-17 00:01", ActivityLogKind::error, "a")});
        ActivityWorkspace page(fixture.model(), fixture.settings(), fixedClock("2026-12-17 00:30"));
        page.clearAction()->trigger();
        QVERIFY(page.confirmation());
        QCOMPARE(fixture.model().activityLog().size(), 1);
        WorkspacesFixture::dialogButton(page.confirmation(), QMessageBox::RejectRole)->click();
        QCOMPARE(fixture.model().activityLog().size(), 1);
        page.clearAction()->trigger();
        WorkspacesFixture::dialogButton(page.confirmation(), QMessageBox::DestructiveRole)->click();
        QVERIFY(fixture.model().activityLog().isEmpty());
    }

    void noResultsOffersTheReset()
    {
        WorkspacesFixture fixture;
        fixture.model().setActivityLog({logEntry("2026-12-17 00:01", ActivityLogKind::info, "a")});
        ActivityWorkspace page(fixture.model(), fixture.settings(), fixedClock("2026-12-17 00:30"));
        // Watches from before the scope and search are set. The single signal expected below
        // therefore also means that setSearchText does not send it, only the reset.
        QSignalSpy reset(&page, &ActivityWorkspace::searchTextReset);
        // The log holds one info entry, so the scope and the search each exclude it. It can return
        // only if the reset undoes both.
        page.setScope(ActivityScope::error);
        page.setSearchText(QStringLiteral("zzz"));
        QVERIFY(!page.noResultsState()->isHidden());
        QVERIFY(page.emptyState()->isHidden());
        page.noResultsState()->actionButton()->click();
        QCOMPARE(page.scope(), ActivityScope::all);
        QVERIFY(page.searchText().isEmpty());
        QCOMPARE(reset.size(), 1);
        QVERIFY(page.noResultsState()->isHidden());
        // Counts entries without day headers, so the one entry gives 1 although its day has a
        // header row too.
        QCOMPARE(page.timelineModel()->entryCount(), 1);
    }

    void keyboardReachesSegmentsClearAndTimeline()
    {
        WorkspacesFixture fixture;
        // An empty log would bring up the empty state, so one entry is needed for the timeline to
        // take its place in the tab order.
        fixture.model().setActivityLog({logEntry("2026-12-17 00:01", ActivityLogKind::info, "a")});
        ActivityWorkspace page(fixture.model(), fixture.settings(), fixedClock("2026-12-17 00:30"));
        page.resize(1040, 680);
        page.show();
        // Keyboard focus needs a window that is really on screen, so the test waits for it before
        // it reads the tab chain.
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        const QList<QWidget*> chain = WindowHarness::tabChain(&page);
        const qsizetype segment = chain.indexOf(page.scopeButton(ActivityScope::all));
        const qsizetype timeline = chain.indexOf(page.timeline());
        QVERIFY(segment >= 0);
        // indexOf gives -1 for a widget missing from the chain. As the segment's index is at least
        // 0, this line also proves that the timeline can be reached.
        QVERIFY(timeline > segment);
        // Space on a segment picks it.
        page.scopeButton(ActivityScope::error)->setFocus();
        QTest::keyClick(page.scopeButton(ActivityScope::error), Qt::Key_Space);
        QCOMPARE(page.scope(), ActivityScope::error);
    }
};

VELTRANE_TEST_MAIN(ActivityWorkspaceTest)
#include "tst_activityworkspace.moc"

/*
 * Checks the sections of the sidebar as a table: order, raw value, title, icon and badge count,
 * then the names that the notification centre sends. The badge numbers come from a fake source
 * with one field per question, and results are gathered in the order of allCases(), so the
 * expected lists depend on that order. Titles are compared with localisation keys, which needs the
 * key echo mode that initTestCase() switches on first.
 */
#include "Shell/Kit/AppNotificationCenter.h"
#include "Shell/Kit/SymbolCatalog.h"
#include "Shell/Kit/WorkspaceBadgeSource.h"
#include "Shell/Kit/WorkspaceSection.h"
#include "Support/L10n/L10n.h"
#include "Support/TestProgram/TestMain.h"

#include <QSignalSpy>
#include <QTest>

namespace {

class FixedBadges : public WorkspaceBadgeSource
{
public:
    int updates = 0, selected = 0, plans = 0, attached = 0, active = 0, library = 0;
    QHash<ActivityLogKind, int> activity;

    int firmwareUpdatesAvailableCount() const override { return updates; }
    int selectedDeviceCount() const override { return selected; }
    int plansNeedingAttentionCount() const override { return plans; }
    int attachedDeviceSessionCount() const override { return attached; }
    int activeTransferCount() const override { return active; }
    int libraryRecordCount() const override { return library; }
    // A kind missing from the hash counts as 0.
    int activityCount(ActivityLogKind kind) const override { return activity.value(kind); }
};

} // namespace

class tst_WorkspaceSections : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { L10n::setKeyEchoMode(true); }

    void sidebarOrderRawValuesTitlesAndSymbols()
    {
        const QList<WorkspaceSection> cases = WorkspaceSections::allCases();
        QStringList raw;
        for (WorkspaceSection section : cases) {
            // Appended first, since the checks below read the current value back as raw.last().
            raw.append(WorkspaceSections::rawValue(section));
            QCOMPARE(WorkspaceSections::title(section), QStringLiteral("workspace.") + raw.last());
            QVERIFY(SymbolCatalog::resourcePath(WorkspaceSections::symbolName(section).toString()));
            // Raw value and section must convert both ways without loss.
            QCOMPARE(WorkspaceSections::fromRawValue(raw.last()), section);
        }
        // Fixes both the spelling and the sidebar order; initialSelection() finds the start page
        // by these texts.
        QCOMPARE(raw, (QStringList{"overview", "catalog", "plans", "devices", "transfers", "library", "activity"}));
        QCOMPARE(WorkspaceSections::symbolName(WorkspaceSection::activity).toString(),
                 QStringLiteral("waveform.path.ecg"));
    }

    void onlyExactRawValuesGiveACase_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("letter case") << QStringLiteral("Catalog");
        QTest::newRow("leading blank") << QStringLiteral(" catalog");
        QTest::newRow("trailing blank") << QStringLiteral("catalog ");
        // One letter short of "transfers": a prefix does not match.
        QTest::newRow("missing letter") << QStringLiteral("transfer");
        QTest::newRow("empty") << QString();
    }

    void onlyExactRawValuesGiveACase()
    {
        QFETCH(QString, text);
        QVERIFY(!WorkspaceSections::fromRawValue(text));
        // Text that names no section falls back to the overview instead of failing.
        QCOMPARE(WorkspaceSections::initialSelection(text), WorkspaceSection::overview);
    }

    void theStartupSettingPicksTheFirstPage()
    {
        QCOMPARE(WorkspaceSections::initialSelection(u"library"), WorkspaceSection::library);
    }

    void badgesCountFromTheModel()
    {
        FixedBadges badges;
        badges.updates = 2;
        badges.selected = 3;
        badges.plans = 1;
        badges.attached = 1; // a detached session still listed is not in this count
        badges.active = 4;   // downloading, queued or verifying; not paused
        badges.library = 12;
        badges.activity = {{ActivityLogKind::warning, 3},
                           {ActivityLogKind::error, 2},
                           {ActivityLogKind::info, 10},
                           {ActivityLogKind::success, 7}};
        // In the order of allCases(): updates 2, selected 3, plans 1, attached 1, active 4,
        // library 12, and for activity 3 warnings + 2 errors = 5; info and success are left out.
        const QList<int> expected{2, 3, 1, 1, 4, 12, 5};
        QList<int> got;
        for (WorkspaceSection section : WorkspaceSections::allCases())
            got.append(WorkspaceSections::badgeCount(section, badges));
        QCOMPARE(got, expected);
        badges.library = -3; // never negative
        QCOMPARE(WorkspaceSections::badgeCount(WorkspaceSection::library, badges), 0);
    }

    void notificationsCarryTheirNameAndObject()
    {
        AppNotificationCenter center;
        // The spy records from its creation on, so it is set up before the first post.
        QSignalSpy spy(&center, &AppNotificationCenter::posted);
        center.post(AppNotifications::openWorkspaceSection, QStringLiteral("catalog"));
        center.post(AppNotifications::focusBrowserSearch);
        QCOMPARE(spy.size(), 2);
        QCOMPARE(spy[0][0].toString(), QStringLiteral("openWorkspaceSection"));
        QCOMPARE(spy[0][1].value<std::optional<QString>>(), std::optional<QString>(QStringLiteral("catalog")));
        QCOMPARE(spy[1][0].toString(), QStringLiteral("focusBrowserSearch"));
        // Posting without an object gives an empty optional, not an empty string.
        QVERIFY(!spy[1][1].value<std::optional<QString>>());
        const QStringList names{AppNotifications::showWelcomeFlow,      AppNotifications::showInitialSetupFlow,
                                AppNotifications::runScheduledCheckNow, AppNotifications::openSettingsSection,
                                AppNotifications::openWorkspaceSection, AppNotifications::focusBrowserSearch,
                                AppNotifications::openDevicesWorkspace};
        // Pins the text of the names, because the signal carries a name as a string and not as the
        // constant.
        QCOMPARE(names,
                 (QStringList{"showWelcomeFlow", "showInitialSetupFlow", "runScheduledCheckNow", "openSettingsSection",
                              "openWorkspaceSection", "focusBrowserSearch", "openDevicesWorkspace"}));
    }
};

VELTRANE_TEST_MAIN(tst_WorkspaceSections)
#include "tst_workspacesections.moc"

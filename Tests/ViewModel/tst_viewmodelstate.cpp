// The published values of the application model and its activity log.

#include "ViewModelHarness.h"

#include "Support/L10n/L10n.h"
#include "Support/TestProgram/TestMain.h"
#include "ViewModel/CatalogPresenter.h"

#include <QSignalSpy>

// Checks the published values of IPSWViewModel and what the model derives from them: catalogue
// refilters, visible identifiers and activity counts. Each test that needs a model builds its own
// through a ViewModelHarness over a ScriptedStateStore, changes it with a setter, a key path or an
// append, then reads back the result or the order of the notifications. Time moves only when a
// test advances the harness's scheduler, so an effect seen without an advance happened inside the
// call itself. Building a model already refilters the catalogue, so refilter counts are compared
// with a number taken beforehand.
class ViewModelStateTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this once before the first test. The mode is set through a static function, so
    // it holds for the whole program and no test here sets it again.
    void initTestCase() { L10n::setKeyEchoMode(true); }

    void freshModelStartsEmpty()
    {
        // The sort tests below start ascending, so seeding the opposite here shows that the
        // direction is read from the settings.
        ViewModelHarness harness({{QStringLiteral("catalogSortAscending"), false}});
        IPSWViewModel& model = harness.make(std::make_shared<ScriptedStateStore>());

        QVERIFY(model.devices().isEmpty());
        QVERIFY(model.downloadTasks().isEmpty());
        QVERIFY(model.activityLog().isEmpty());
        QVERIFY(model.activityCounts().isEmpty());
        QCOMPARE(model.sortAscending(), false);
        QCOMPARE(model.catalogStallReport(), CatalogStallReportState::idle);
        // No load is expressed by an absent value, not by a progress of zero.
        QVERIFY(!model.catalogLoadProgress());
        QVERIFY(model.transferStateSignature().isEmpty());
    }

    // A new subscriber gets the current value; later ones arrive before they are stored,
    // between the two announcements.
    void publishedValueDeliversCurrentThenEachNewOneBeforeStoring()
    {
        ViewModelHarness harness;
        IPSWViewModel& model = harness.make(std::make_shared<ScriptedStateStore>());
        // Set before anything is connected, so it leaves no event and becomes the current value
        // that the subscription has to deliver.
        model.setDeviceLoadError(QStringLiteral("first"));

        QStringList events;
        // Both signals and the sink write to the same list, which turns their relative order into
        // something that can be compared. The slots run inside the emit, as everything lives on
        // one thread.
        connect(&model, &IPSWViewModel::objectWillChange, &model, [&] { events.append(QStringLiteral("will")); });
        connect(&model, &IPSWViewModel::publishedValueChanged, &model, [&](PublishedProperty property) {
            events.append(QStringLiteral("did ") + QString::fromLatin1(publishedPropertyName(property)));
        });
        // The sink is called from within subscribe, before any assignment, which gives the first
        // event without a "will" ahead of it.
        Subscription subscription =
            model.deviceLoadErrorPublisher().subscribe([&](const std::optional<QString>& value) {
                // Reading the model inside the sink shows what is stored at the moment of
                // delivery; "-" stands for an absent value on either side.
                events.append(QStringLiteral("sink %1, stored %2")
                                  .arg(value.value_or("-"), model.deviceLoadError().value_or("-")));
            });
        // The sink is handed nullopt while the model still holds "first": whoever reads the model
        // from a sink sees the old value and must use the argument instead.
        model.setDeviceLoadError(std::nullopt);
        model.setDeviceLoadError(std::nullopt); // an equal value publishes too

        // Seven events: one from subscribing, then will, sink and did for each of the two
        // assignments. Only the stored part differs between the two, "first" the first time and
        // "-" the second.
        QCOMPARE(events,
                 (QStringList{QStringLiteral("sink first, stored first"), QStringLiteral("will"),
                              QStringLiteral("sink -, stored first"), QStringLiteral("did deviceLoadError"),
                              QStringLiteral("will"), QStringLiteral("sink -, stored -"),
                              QStringLiteral("did deviceLoadError")}));

        // Cancelling silences the sink alone; the two signals keep announcing each assignment.
        subscription.cancel();
        events.clear();
        model.setDeviceLoadError(QStringLiteral("later"));
        QCOMPARE(events, (QStringList{QStringLiteral("will"), QStringLiteral("did deviceLoadError")}));
    }

    // A sink that cancels another subscription during a delivery keeps that one from being
    // called for the same value.
    void subscriptionCancelledDuringDeliveryIsNotCalled()
    {
        ViewModelHarness harness;
        IPSWViewModel& model = harness.make(std::make_shared<ScriptedStateStore>());
        int secondCalls = 0;
        // Declared ahead of the first subscription because that one's sink captures it by
        // reference, and filled in only afterwards.
        Subscription second;
        // This sink has to run before the other one for the test to mean anything, hence it
        // subscribes first. Were the second called first, its count would reach 2.
        Subscription first = model.isLoadingDevicesPublisher().subscribeToChanges([&](bool) { second.cancel(); });
        second = model.isLoadingDevicesPublisher().subscribe([&](bool) { ++secondCalls; });
        // The single call is the delivery of the current value on subscribing.
        QCOMPARE(secondCalls, 1);

        model.setIsLoadingDevices(true);
        QCOMPARE(secondCalls, 1);
        // Cancelling in the middle of a delivery does not disturb the assignment: the new value is
        // still stored.
        QCOMPARE(model.isLoadingDevices(), true);
    }

    // A set drops duplicates, so two properties sharing a name would leave it smaller than the
    // list of properties.
    void everyPublishedPropertyHasOneName()
    {
        QSet<QString> names;
        for (PublishedProperty property : allPublishedProperties())
            names.insert(QString::fromLatin1(publishedPropertyName(property)));
        QCOMPARE(names.size(), allPublishedProperties().size());
        // Unique names could still be wrong ones, so two are checked against the spelling of their
        // properties.
        QVERIFY(names.contains(QStringLiteral("downloadTasks")));
        QVERIFY(names.contains(QStringLiteral("activityCounts")));
    }

    // Assignment through a key path runs the same change handling as the setter.
    void keyPathAssignmentRecountsTheLog()
    {
        ViewModelHarness harness;
        IPSWViewModel& model = harness.make(std::make_shared<ScriptedStateStore>());
        // The key path is the member function that returns the publisher. No recount is requested
        // here, so the count of 2 below can come only from the change handling behind the
        // assignment.
        model.assign(&IPSWViewModel::activityLogPublisher,
                     QList<ActivityLogEntry>{testEntry(ActivityLogKind::error, QStringLiteral("a")),
                                             testEntry(ActivityLogKind::error, QStringLiteral("b"))});
        QCOMPARE(model.activityCount(ActivityLogKind::error), 2);
    }

    // The two inputs differ in timing: search text waits for a pause on the scheduler, while the
    // family filter refilters within the setter, even for a value it already has.
    void equalSearchTextSchedulesNothingButEqualFamilyFilterRefilters()
    {
        ViewModelHarness harness;
        IPSWViewModel& model = harness.make(std::make_shared<ScriptedStateStore>());

        model.setSearchText(QStringLiteral("iPad"));
        QVERIFY(model.catalog().isSearchRefreshPending());
        // Stops one millisecond before the pause ends, so the refresh is still pending when the
        // same text is set again.
        harness.scheduler->advance(CatalogPresenter::searchPause - 1ms);
        model.setSearchText(QStringLiteral("iPad")); // the same text: the pause is not restarted
        // Taken after the second assignment, so a refilter done by the setter itself would not be
        // counted as the delayed one.
        const int beforePause = model.catalog().refilterCount();
        // This last millisecond completes the pause counted from the first assignment. Had the
        // second one restarted it, nothing would refilter here.
        harness.scheduler->advance(1ms);
        QCOMPARE(model.catalog().refilterCount(), beforePause + 1);

        const int refilters = model.catalog().refilterCount();
        // No advance follows these two calls, and the second certainly sets an equal value, yet
        // both count.
        model.setActiveDeviceTypeFilter(std::nullopt);
        model.setActiveDeviceTypeFilter(std::nullopt);
        QCOMPARE(model.catalog().refilterCount(), refilters + 2);
    }

    // One assignment has to update both the index and the filtered list, without a refresh being
    // asked for or time passing.
    void assigningTheDeviceListRebuildsTheIndexThenRefilters()
    {
        ViewModelHarness harness;
        IPSWViewModel& model = harness.make(std::make_shared<ScriptedStateStore>());
        const int refilters = model.catalog().refilterCount();
        model.setDevices({testDevice(QStringLiteral("iPhone15,2"))});
        // The index maps a full identifier to its family key, here "iPhone15,2" to "iPhone".
        QCOMPARE(model.catalog().productTypeIndex().keysByIdentifier().value(QStringLiteral("iPhone15,2")),
                 QStringLiteral("iPhone"));
        QCOMPARE(model.catalog().refilterCount(), refilters + 1);
        QCOMPARE(model.filteredDevices().size(), 1);
    }

    // An observer told of new filtered devices may ask for the visible identifiers straight away,
    // so the two must already agree at that moment and not just after the setter returns.
    void filteredDevicesReplaceTheVisibleIdentifiersInTheSameStep()
    {
        ViewModelHarness harness;
        IPSWViewModel& model = harness.make(std::make_shared<ScriptedStateStore>());
        // Filled from inside the announcement. If the identifiers were replaced after it, this
        // would keep the previous set and differ from the final one.
        QSet<QString> seenAtAnnouncement;
        connect(&model, &IPSWViewModel::publishedValueChanged, &model, [&](PublishedProperty property) {
            if (property == PublishedProperty::filteredDevices)
                seenAtAnnouncement = model.visibleDeviceIdentifiers();
        });
        model.setFilteredDevices({testDevice(QStringLiteral("iPad8,1")), testDevice(QStringLiteral("iPhone15,2"))});
        const QSet<QString> expected{QStringLiteral("iPad8,1"), QStringLiteral("iPhone15,2")};
        QCOMPARE(model.visibleDeviceIdentifiers(), expected);
        QCOMPARE(seenAtAnnouncement, expected);
        // An empty list must clear the identifiers, not leave the last ones standing.
        model.setFilteredDevices({});
        QVERIFY(model.visibleDeviceIdentifiers().isEmpty());
    }

    void betaBuildsAreHiddenWhileTheSettingIsOff()
    {
        ViewModelHarness harness;
        IPSWViewModel& model = harness.make(std::make_shared<ScriptedStateStore>());
        IPSWFirmware beta;
        beta.identifier = QStringLiteral("iPhone15,2");
        beta.buildid = QStringLiteral("22A5282m");
        // Set once, before the setting is switched either way. The build therefore stays in the
        // model while hidden and returns without being assigned again.
        model.setBetaFirmwares({{QStringLiteral("iPhone15,2"), {beta}}});

        harness.settings->setShowBetaFirmware(false);
        QVERIFY(model.betaFirmwares(QStringLiteral("iPhone15,2")).isEmpty());
        harness.settings->setShowBetaFirmware(true);
        QCOMPARE(model.betaFirmwares(QStringLiteral("iPhone15,2")).size(), 1);
        // An identifier without an entry gives an empty list even while beta builds are shown.
        QVERIFY(model.betaFirmwares(QStringLiteral("iPad8,1")).isEmpty());
    }

    // Each row names the option to choose, the direction expected afterwards and the number of
    // refilters that the choice causes.
    void choosingASortOptionStoresItAndResetsTheDirection_data()
    {
        QTest::addColumn<SidebarSortOption>("option");
        QTest::addColumn<bool>("ascending");
        QTest::addColumn<int>("refilters");
        // From name (ascending): the three date and version orders start descending, which
        // flips the direction and refilters twice.
        QTest::newRow("deviceType") << SidebarSortOption::deviceType << true << 1;
        QTest::newRow("firmwareVersion") << SidebarSortOption::firmwareVersion << false << 2;
        QTest::newRow("firmwareReleaseDate") << SidebarSortOption::firmwareReleaseDate << false << 2;
        QTest::newRow("modelReleaseDate") << SidebarSortOption::modelReleaseDate << false << 2;
        // A new model already sorts by name, so choosing name again changes nothing: no refilter,
        // and the direction is kept.
        QTest::newRow("same option") << SidebarSortOption::name << true << 0;
    }
    void choosingASortOptionStoresItAndResetsTheDirection()
    {
        QFETCH(SidebarSortOption, option);
        QFETCH(bool, ascending);
        QFETCH(int, refilters);
        ViewModelHarness harness;
        IPSWViewModel& model = harness.make(std::make_shared<ScriptedStateStore>());
        // Construction has refiltered already, so only the difference from here belongs to the
        // choice.
        const int before = model.catalog().refilterCount();

        model.setSortOption(option);
        QCOMPARE(model.sortAscending(), ascending);
        // Both parts of the choice reach the settings within the call, without a scheduler step.
        QCOMPARE(harness.settings->catalogSortOption(), option);
        QCOMPARE(harness.settings->catalogSortAscending(), ascending);
        QCOMPARE(model.catalog().refilterCount() - before, refilters);
    }

    // --- Activity log ---

    void appendingToAnEmptyLogCountsOneEntry()
    {
        ViewModelHarness harness;
        IPSWViewModel& model = harness.make(std::make_shared<ScriptedStateStore>());
        model.appendActivity(ActivityLogKind::success, QStringLiteral("iPhone15,2"), QStringLiteral("Done"),
                             QStringLiteral("Verified"));

        QCOMPARE(model.activityLog().size(), 1);
        const ActivityLogEntry& entry = model.activityLog().first();
        QCOMPARE(entry.kind, ActivityLogKind::success);
        QCOMPARE(entry.deviceIdentifier, std::optional<QString>(QStringLiteral("iPhone15,2")));
        QCOMPARE(entry.title, QStringLiteral("Done"));
        QCOMPARE(entry.message, QStringLiteral("Verified"));
        // The caller passes no id, so the model has to supply one.
        QVERIFY(!entry.id.isNull());
        // The whole map is compared: a kind that does not occur has no entry at all, not one with
        // zero.
        QCOMPARE(model.activityCounts(), (ActivityCountMap{{ActivityLogKind::success, 1}}));
    }

    // Covers the step past the limit: the new entry goes in front, the last one falls off, and the
    // counts follow both changes.
    void appendingToAFullLogDropsTheOldest()
    {
        ViewModelHarness harness;
        IPSWViewModel& model = harness.make(std::make_shared<ScriptedStateStore>());
        // Built in the log's own order, newest first, so the title "0" is the newest and "119" the
        // oldest.
        QList<ActivityLogEntry> full;
        for (int i = 0; i < IPSWViewModel::activityLogLimit; ++i)
            full.append(testEntry(i % 2 ? ActivityLogKind::info : ActivityLogKind::warning, QString::number(i)));
        model.setActivityLog(full);

        // Counted from here, after the log was filled, and with subscribeToChanges, which does not
        // deliver the current value. Only the append can raise it.
        int publications = 0;
        Subscription subscription =
            model.activityLogPublisher().subscribeToChanges([&](const QList<ActivityLogEntry>&) { ++publications; });
        model.appendActivity(ActivityLogKind::error, std::nullopt, QStringLiteral("new"), QString());

        QCOMPARE(model.activityLog().size(), IPSWViewModel::activityLogLimit);
        QCOMPARE(model.activityLog().first().title, QStringLiteral("new"));
        // The first 119 old entries each move down one place, unchanged and in the same order.
        QCOMPARE(model.activityLog().mid(1), full.first(IPSWViewModel::activityLogLimit - 1));
        // One append to a full log publishes twice, so a subscriber must not take each delivery
        // for one new entry.
        QCOMPARE(publications, 2);
        // 60 warnings (even numbers) and 60 infos, the oldest (119, an info) gone, one error.
        QCOMPARE(model.activityCounts(),
                 (ActivityCountMap{
                     {ActivityLogKind::warning, 60}, {ActivityLogKind::info, 59}, {ActivityLogKind::error, 1}}));
    }

    void theNewestEntryComesFirst()
    {
        ViewModelHarness harness;
        IPSWViewModel& model = harness.make(std::make_shared<ScriptedStateStore>());
        model.appendActivity(ActivityLogKind::info, std::nullopt, QStringLiteral("one"), QString());
        model.appendActivity(ActivityLogKind::info, std::nullopt, QStringLiteral("two"), QString());
        QCOMPARE(model.activityLog().at(0).title, QStringLiteral("two"));
        QCOMPARE(model.activityLog().at(1).title, QStringLiteral("one"));
    }

    // The rows sit on both sides of the limit: 30 entries all fit, and the 31st pushes one out.
    void recentActivityShowsTheNewestThirty_data()
    {
        QTest::addColumn<int>("entries");
        QTest::addColumn<int>("recent");
        QTest::newRow("none") << 0 << 0;
        QTest::newRow("thirty") << 30 << 30;
        QTest::newRow("thirty-one") << 31 << 30;
    }
    void recentActivityShowsTheNewestThirty()
    {
        QFETCH(int, entries);
        QFETCH(int, recent);
        ViewModelHarness harness;
        IPSWViewModel& model = harness.make(std::make_shared<ScriptedStateStore>());
        for (int i = 0; i < entries; ++i)
            model.appendActivity(ActivityLogKind::info, std::nullopt, QString::number(i), QString());
        const QList<ActivityLogEntry> shown = model.recentActivity();
        QCOMPARE(shown.size(), recent);
        // The result is the head of the log, newest first. With 31 entries it runs from "30" down
        // to "1" and leaves out "0". No row expects more than it appends, as first() needs that
        // many elements.
        QCOMPARE(shown, model.activityLog().first(recent));
    }

    void clearingTheLogEmptiesTheCounts()
    {
        ViewModelHarness harness;
        IPSWViewModel& model = harness.make(std::make_shared<ScriptedStateStore>());
        // A kind missing from the map reads as zero.
        QCOMPARE(model.activityCount(ActivityLogKind::warning), 0);
        model.appendActivity(ActivityLogKind::warning, std::nullopt, QStringLiteral("w"), QString());
        QCOMPARE(model.activityCount(ActivityLogKind::warning), 1);
        QCOMPARE(model.activityCount(ActivityLogKind::error), 0);

        // Clearing is a plain assignment of an empty list, so the counts must be renewed by the
        // setter and not only by appendActivity.
        model.setActivityLog({});
        QVERIFY(model.activityCounts().isEmpty());
        // Asks for each kind there is, so a count left over under any of them would show.
        for (ActivityLogKind kind : RawValues::allCases<ActivityLogKind>())
            QCOMPARE(model.activityCount(kind), 0);
    }

    // Absent or empty input is kept as it is, with no placeholder put in its place.
    void entriesKeepWhatTheyWereGiven()
    {
        ViewModelHarness harness;
        IPSWViewModel& model = harness.make(std::make_shared<ScriptedStateStore>());
        model.appendActivity(ActivityLogKind::info, std::nullopt, QString(), QString());
        const ActivityLogEntry& entry = model.activityLog().first();
        QVERIFY(!entry.deviceIdentifier);
        // QString compares a null string equal to an empty one, so this does not tell the two
        // apart.
        QCOMPARE(entry.title, QString());
        QCOMPARE(entry.message, QString());
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so the output of moc has to be included after
// it.
VELTRANE_GUILESS_TEST_MAIN(ViewModelStateTest)
#include "tst_viewmodelstate.moc"

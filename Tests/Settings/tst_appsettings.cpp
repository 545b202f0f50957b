/*
 * Runs AppSettings against in-memory doubles and checks what it reads from the defaults, what it
 * writes back, and how it uses the secret store, the scheduler, the folder panel and the volume
 * probe. Tests about reading fill the defaults before makeSettings, because stored values are
 * loaded while the settings are made; later steps go through setters and compare getter and store.
 * Secret and scheduling calls finish in the background, so tests hold them with futures or the
 * hold flag, release them and wait before they look at the outcome.
 */
#include "Downloads/DestinationCheckProbing.h"
#include "Model/ProductTypeFamily.h"
#include "Platform/InMemoryUserDefaults.h"
#include "Platform/WorkspaceLoadGate.h"
#include "Settings/AppSettings.h"
#include "Settings/SecretStoreError.h"
#include "Settings/Weekday.h"
#include "Support/Doubles/HeldSchedulingOperations.h"
#include "Support/Doubles/InMemorySecretStore.h"
#include "Support/Doubles/ScriptedModalPanelRunner.h"
#include "Support/L10n/L10n.h"
#include "Support/TestProgram/TestMain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMutex>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <cmath>
#include <future>
#include <limits>
#include <thread>

namespace {

// In-memory defaults that count the writes of each key.
class CountingDefaults final : public InMemoryUserDefaults
{
public:
    using InMemoryUserDefaults::InMemoryUserDefaults;

    // Counts the call before passing it on, so a write of an unchanged value counts too, and so do
    // the values a test puts in itself. The lock is released first so that the counter's mutex is
    // not held while the base class does its own work.
    bool setValue(const QString& key, const QVariant& value) override
    {
        QMutexLocker lock(&m_countMutex);
        ++m_writes[key];
        lock.unlock();
        return InMemoryUserDefaults::setValue(key, value);
    }

    // A key that was never written gives 0, the default of QHash::value.
    int writes(const QString& key) const
    {
        QMutexLocker lock(&m_countMutex);
        return m_writes.value(key);
    }

private:
    mutable QMutex m_countMutex;
    QHash<QString, int> m_writes;
};

// A secret store in memory that refuses reads and writes of the keys it is told to, and
// records every write.
class RecordingSecretStore final : public SecretStoring
{
public:
    // Tests fill these sets to choose the keys that throw. A refused write is still listed in
    // writes, because it is recorded before the refusal is checked.
    QSet<SecretKey> refusedReads;
    QSet<SecretKey> refusedWrites;
    QList<QPair<SecretKey, QString>> writes;
    InMemorySecretStore memory;

    // While set and not ready, reads wait for it (a secret service that hangs).
    std::shared_future<void> gate;
    // Atomic because the settings' worker raises it while the test thread polls it.
    std::atomic<int> reads = 0;

    // The call is counted before it waits, so a test can see that a read has begun and is hanging.
    // Once the promise behind the gate is set, the shared future stays ready, and this read and
    // later ones pass straight through.
    std::optional<QString> value(SecretKey key) override
    {
        ++reads;
        if (gate.valid())
            gate.wait();
        if (refusedReads.contains(key))
            throw SecretStoreError::keychain(-25291);
        return memory.value(key);
    }

    // While set and not ready, writes wait for it (a slow secret service).
    std::shared_future<void> writeGate;
    std::atomic<int> writeCalls = 0;

    // The call counter rises before the gate and the list grows after it, so writeCalls 1 with an
    // empty writes means one write under way and none finished. The list has no lock of its own:
    // tests read it while the writer is held at the gate, or after the writes have been waited for
    // or the settings are gone.
    void setValue(const std::optional<QString>& value, SecretKey key) override
    {
        ++writeCalls;
        if (writeGate.valid())
            writeGate.wait();
        // A missing value, which asks for deletion, is recorded as an empty string; that is how a
        // test recognises a deleted secret.
        writes.append({key, value.value_or(QString())});
        if (refusedWrites.contains(key))
            throw SecretStoreError::keychain(-25293);
        memory.setValue(value, key);
    }
};

// Answers about folders the test cannot mount.
class FakeProbing final : public DestinationCheckProbing
{
public:
    // Both start empty, which stands for a volume nothing is known about and a write probe that
    // succeeds. A test can change them after the settings are made, and the next folder choice
    // sees the new answers.
    std::optional<VolumeCapability> volume;
    std::optional<StagingFailureReason> writeFailure;
    QStringList probed;

    std::optional<VolumeCapability> capability(const QString&) const override { return volume; }
    std::optional<StagingFailureReason> probeWrite(const QString& folder) const override
    {
        // The interface makes the probe const, but the fake has to note the folder. Casting the
        // const away is defined only as long as the object itself is not const, as with the test's
        // m_probing member.
        const_cast<FakeProbing*>(this)->probed.append(folder);
        return writeFailure;
    }
    std::optional<qint64> availableCapacity(const QString&) const override { return std::nullopt; }
};

// The compact form matters because a test compares these bytes with the stored ones. QJsonObject
// keeps its keys sorted, so equal plans give equal bytes.
QByteArray plansJson(const QJsonArray& plans)
{
    return QJsonDocument(plans).toJson(QJsonDocument::Compact);
}

DownloadPlan namedPlan(const QString& name)
{
    DownloadPlan plan = DownloadPlan::make(PlanTemplate::latestMac, Date{0});
    plan.name = name;
    return plan;
}

} // namespace

class AppSettingsTest : public QObject
{
    Q_OBJECT

private:
    // The settings under test refer to these doubles and are locals of each test, so they are gone
    // before init() replaces the doubles for the next one. The gate uses the panel runner and is
    // declared after it, so it is also destroyed before it.
    std::unique_ptr<CountingDefaults> m_defaults;
    std::shared_ptr<RecordingSecretStore> m_secrets;
    std::shared_ptr<HeldSchedulingOperations> m_scheduling;
    std::unique_ptr<ScriptedModalPanelRunner> m_panels;
    std::unique_ptr<WorkspaceLoadGate> m_gate;
    FakeProbing m_probing;

    // Makes the settings on the doubles prepared by init(), so a test has to seed defaults,
    // secrets and scheduler answers before calling this. It waits for the scheduling refresh only,
    // and secrets may still be pending on return. The wait sits in a lambda because QTRY_VERIFY
    // leaves with a plain return, which a function that returns a value does not allow; after a
    // timeout the settings are still returned and the test is marked as failed.
    std::unique_ptr<AppSettings> makeSettings(
        int processorCount = 8, bool autoLaunchInstance = false,
        std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); })
    {
        auto settings = std::make_unique<AppSettings>(AppSettings::Dependencies{
            *m_defaults, m_secrets, *m_gate, m_scheduling, processorCount, autoLaunchInstance, m_probing, now});
        // The start-up refresh settles before a test looks.
        [&] { QTRY_VERIFY(!settings->isSchedulingOperationInProgress()); }();
        return settings;
    }

private Q_SLOTS:
    // With key echo on, a text is its key followed by its arguments, as in "schedule.days" with a
    // day and a time. The expected strings then do not depend on a translation.
    void initTestCase() { L10n::setKeyEchoMode(true); }

    // QTest calls this before each test function and each data row, so no write count, secret or
    // recorded call carries over from one to the next.
    void init()
    {
        m_defaults = std::make_unique<CountingDefaults>();
        m_secrets = std::make_shared<RecordingSecretStore>();
        m_scheduling = std::make_shared<HeldSchedulingOperations>();
        // Each answer names its call in the launch agent's error: "call <n>".
        m_scheduling->answer = [](qsizetype number) {
            SchedulingOperationResult result;
            result.launchAgentInstalled = true;
            result.launchAgentError = QStringLiteral("call %1").arg(number);
            return result;
        };
        m_panels = std::make_unique<ScriptedModalPanelRunner>();
        m_gate = std::make_unique<WorkspaceLoadGate>(*m_panels);
        m_probing = FakeProbing();
    }

    void emptyDefaultsWriteBackOnlyTheNormalisedValues_data()
    {
        // The default number of parallel downloads depends on the processor count, with the step
        // between four and five: four give 2 and five give 3. It is not half the count, since the
        // eight processors makeSettings uses by default also give 3 in the "parallel text" row
        // further down.
        QTest::addColumn<int>("processors");
        QTest::addColumn<qint64>("parallelDownloads");
        QTest::newRow("four processors") << 4 << qint64(2);
        QTest::newRow("five processors") << 5 << qint64(3);
    }
    void emptyDefaultsWriteBackOnlyTheNormalisedValues()
    {
        QFETCH(int, processors);
        QFETCH(qint64, parallelDownloads);
        // Retired keys and a report that does not decode go; nothing else is there.
        m_defaults->setValue(QStringLiteral("selectedPresets"), QStringList{QStringLiteral("x")});
        m_defaults->setValue(QStringLiteral("lastPresetResolution"), 1);
        m_defaults->setValue(QStringLiteral("lastAutoLaunchReport"), QByteArray("not a report"));

        const auto settings = makeSettings(processors);

        // The whole store is compared, not single keys, so a retired key left behind or an
        // additional default written at start would fail here. The defaults checked below, such as
        // port 21 or an ascending sort, are therefore known to the settings without being stored.
        const QVariantMap expected{
            {QStringLiteral("autoLaunchHour"), qint64(3)},
            {QStringLiteral("autoLaunchMinute"), qint64(0)},
            {QStringLiteral("maxConcurrentDownloads"), parallelDownloads},
            {QStringLiteral("autoLaunchDays"), QVariantList()},
            {QStringLiteral("excludedProductTypes"), QVariantList()},
        };
        QCOMPARE(m_defaults->snapshot(), expected);
        QCOMPARE(settings->maxConcurrentDownloads(), parallelDownloads);
        QCOMPARE(settings->catalogSortAscending(), true);
        QCOMPARE(settings->windowBackground(), BackgroundChoice::theme());
        QCOMPARE(settings->supersededCleanup(), SupersededCleanupPolicy::off);
        QCOMPARE(settings->ftpServerConfig().port, qint64(21));
        QCOMPARE(settings->ftpServerConfig().username, QStringLiteral("anonymous"));
        QCOMPARE(settings->sftpServerConfig().port, qint64(22));
        QCOMPARE(settings->webhookSettings(), WebhookSettings());
        QVERIFY(!settings->lastAutoLaunchReport());
    }

    // What a stored value reads as: clamps, lists with a stray element, retired keys.
    void storedValuesAreReadByTheirRules_data()
    {
        // Each row gives the stored values, the property to read, the value it must have, and the
        // keys that must have been rewritten. An empty last map means that the row checks nothing
        // about the store.
        QTest::addColumn<QVariantMap>("stored");
        QTest::addColumn<QByteArray>("property");
        QTest::addColumn<QVariant>("expected");
        QTest::addColumn<QVariantMap>("writtenBack");

        const auto key = [](const char* text) { return QString::fromLatin1(text); };
        QTest::newRow("retention 0") << QVariantMap{{key("firmwareRetentionCount"), 0}}
                                     << QByteArray("firmwareRetentionCount") << QVariant(qint64(1)) << QVariantMap();
        QTest::newRow("retention 25") << QVariantMap{{key("firmwareRetentionCount"), 25}}
                                      << QByteArray("firmwareRetentionCount") << QVariant(qint64(10)) << QVariantMap();
        // NaN compares false with every bound, so clamping alone could let it through; it reads as
        // 0.3 instead. A finite 2.5 is clamped to 0.7, and the text "0.5" is not parsed but also
        // gives 0.3.
        QTest::newRow("intensity NaN") << QVariantMap{{key("windowBackgroundIntensity"), std::nan("")}}
                                       << QByteArray("windowBackgroundIntensity") << QVariant(0.3) << QVariantMap();
        QTest::newRow("intensity 2.5") << QVariantMap{{key("windowBackgroundIntensity"), 2.5}}
                                       << QByteArray("windowBackgroundIntensity") << QVariant(0.7) << QVariantMap();
        QTest::newRow("intensity text") << QVariantMap{{key("windowBackgroundIntensity"), key("0.5")}}
                                        << QByteArray("windowBackgroundIntensity") << QVariant(0.3) << QVariantMap();
        // A number above the range is clamped, 9 to 5, while a text is not converted even if it
        // looks like a number: "4" gives the default 3. In both cases the corrected value replaces
        // the stored one.
        QTest::newRow("parallel 9") << QVariantMap{{key("maxConcurrentDownloads"), 9}}
                                    << QByteArray("maxConcurrentDownloads") << QVariant(qint64(5))
                                    << QVariantMap{{key("maxConcurrentDownloads"), qint64(5)}};
        QTest::newRow("parallel text") << QVariantMap{{key("maxConcurrentDownloads"), key("4")}}
                                       << QByteArray("maxConcurrentDownloads") << QVariant(qint64(3))
                                       << QVariantMap{{key("maxConcurrentDownloads"), qint64(3)}};
        QTest::newRow("minute 75") << QVariantMap{{key("autoLaunchMinute"), 75}} << QByteArray("autoLaunchMinute")
                                   << QVariant(qint64(59)) << QVariantMap{{key("autoLaunchMinute"), qint64(59)}};
        // Numbers outside 1 to 7 are dropped one by one, so 0, 1, 7, 8 leaves 1 and 7. A text
        // among the numbers, as in the next row, discards the whole list, including the valid 1.
        QTest::newRow("days out of range") << QVariantMap{{key("autoLaunchDays"), QVariantList{0, 1, 7, 8}}}
                                           << QByteArray("autoLaunchDays") << QVariant::fromValue(QSet<int>{1, 7})
                                           << QVariantMap{{key("autoLaunchDays"), QVariantList{qint64(1), qint64(7)}}};
        QTest::newRow("days with a text")
            << QVariantMap{{key("autoLaunchDays"), QVariantList{1, key("2")}}} << QByteArray("autoLaunchDays")
            << QVariant::fromValue(QSet<int>()) << QVariantMap{{key("autoLaunchDays"), QVariantList()}};
        // Hiding all families would leave nothing to show, so such a stored list counts as hiding
        // none, and the empty list is written back.
        QTest::newRow("every family hidden")
            << QVariantMap{{key("excludedProductTypes"),
                            QStringList{key("iPhone"), key("iPad"), key("iPod"), key("AppleTV"), key("AudioAccessory"),
                                        key("RealityDevice"), key("iBridge"), key("AppleSiliconMac"), key("Watch")}}}
            << QByteArray("excludedProductTypes") << QVariant::fromValue(QSet<QString>())
            << QVariantMap{{key("excludedProductTypes"), QVariantList()}};
        // Without a stored policy the retired switch decides: when on, it means permanent if the
        // old delete mode says so, and trash if there is no delete mode. A stored policy comes
        // first, even when the retired switch is off.
        QTest::newRow("retired switch, permanent")
            << QVariantMap{{key("removeSupersededFirmware"), true}, {key("deleteMode"), key("permanent")}}
            << QByteArray("supersededCleanup") << QVariant::fromValue(SupersededCleanupPolicy::permanent)
            << QVariantMap();
        QTest::newRow("retired switch, no delete mode")
            << QVariantMap{{key("removeSupersededFirmware"), true}} << QByteArray("supersededCleanup")
            << QVariant::fromValue(SupersededCleanupPolicy::trash) << QVariantMap();
        QTest::newRow("stored policy wins")
            << QVariantMap{{key("supersededCleanupPolicy"), key("trash")}, {key("removeSupersededFirmware"), false}}
            << QByteArray("supersededCleanup") << QVariant::fromValue(SupersededCleanupPolicy::trash) << QVariantMap();
        QTest::newRow("retired ambiance")
            << QVariantMap{{key("selectedAmbiance"), key("horizon")}} << QByteArray("windowBackground")
            << QVariant::fromValue(BackgroundChoice::artwork(BackdropArtwork::waves)) << QVariantMap();
        // The direction has no stored value here and follows the sort option: release date starts
        // descending, whereas empty defaults give an ascending sort.
        QTest::newRow("descending sort by default")
            << QVariantMap{{key("catalogSortOption"), key("firmwareReleaseDate")}} << QByteArray("catalogSortAscending")
            << QVariant(false) << QVariantMap();
        QTest::newRow("grouping not flat")
            << QVariantMap{{key("libraryGrouping"), key("Flat")}} << QByteArray("libraryGrouping")
            << QVariant::fromValue(LibraryGrouping::byDevice) << QVariantMap();
        // A stored time of 0 means that no check has taken place, so it reads as no date rather
        // than as a real moment.
        QTest::newRow("update check 0") << QVariantMap{{key("lastUpdateCheck"), 0.0}} << QByteArray("lastUpdateCheck")
                                        << QVariant::fromValue(std::optional<QDateTime>()) << QVariantMap();
    }
    void storedValuesAreReadByTheirRules()
    {
        QFETCH(QVariantMap, stored);
        QFETCH(QByteArray, property);
        QFETCH(QVariant, expected);
        QFETCH(QVariantMap, writtenBack);
        for (auto it = stored.cbegin(); it != stored.cend(); ++it)
            m_defaults->setValue(it.key(), it.value());

        const auto settings = makeSettings();

        // The property is looked up by name, so one table can cover values of many types. A name
        // that AppSettings does not declare gives an invalid variant, and the comparison fails.
        QCOMPARE(settings->property(property.constData()), expected);
        for (auto it = writtenBack.cbegin(); it != writtenBack.cend(); ++it)
            QCOMPARE(m_defaults->value(it.key()), std::optional(it.value()));
    }

    void assignedValuesAreClampedBeforeTheyAreStored()
    {
        const auto settings = makeSettings();
        // The start-up refresh has already been recorded, so calls are counted from here on.
        const qsizetype callsBefore = m_scheduling->calls().size();

        settings->setFirmwareRetentionCount(25);
        QCOMPARE(settings->firmwareRetentionCount(), qint64(10));
        QCOMPARE(m_defaults->integerValue(QStringLiteral("firmwareRetentionCount")), qint64(10));

        settings->setAutoLaunchMinute(75);
        QCOMPARE(settings->autoLaunchMinute(), qint64(59));
        QCOMPARE(m_defaults->integerValue(QStringLiteral("autoLaunchMinute")), qint64(59));
        QTRY_VERIFY(!settings->isSchedulingOperationInProgress());
        const QList<HeldSchedulingOperations::Call> calls = m_scheduling->calls().mid(callsBefore);
        // Exactly one call shows that the retention count does not touch the schedule. The minute
        // does, and because automatic launch is off the operation is a removal. It carries 59 and
        // not 75, so the value was clamped before the schedule was updated.
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls[0].operation, QStringLiteral("remove"));
        QCOMPARE(calls[0].configuration.minute, 59);

        // Infinity gives 0.3 and not the upper limit 0.7, so a value that is not finite is
        // replaced, not clamped.
        settings->setWindowBackgroundIntensity(std::numeric_limits<double>::infinity());
        QCOMPARE(settings->windowBackgroundIntensity(), 0.3);
        QCOMPARE(m_defaults->doubleValue(QStringLiteral("windowBackgroundIntensity")), 0.3);
    }

    void plansDecodeOneByOneAndAnEqualListWritesNothing()
    {
        const DownloadPlan first = namedPlan(QStringLiteral("first"));
        const DownloadPlan third = namedPlan(QStringLiteral("third"));
        // A number in place of the id makes this one plan undecodable, while its neighbours in the
        // same array stay valid.
        QJsonObject broken = namedPlan(QStringLiteral("second")).toJson();
        broken[QStringLiteral("id")] = 42;
        m_defaults->setValue(QStringLiteral("downloadPlans"),
                             plansJson(QJsonArray{first.toJson(), broken, third.toJson()}));

        const auto settings = makeSettings();
        QCOMPARE(settings->downloadPlans(), (QList<DownloadPlan>{first, third}));
        // Reading leaves the damaged element where it is.
        QCOMPARE(m_defaults->writes(QStringLiteral("downloadPlans")), 1);

        // The one write counted so far is the test's own. An equal list must not add another,
        // because that would overwrite the stored array and lose the damaged plan.
        settings->setDownloadPlans({first, third});
        QCOMPARE(m_defaults->writes(QStringLiteral("downloadPlans")), 1);

        // A list that really differs is written whole, so from here on the damaged element is gone
        // from the store.
        settings->setDownloadPlans({third});
        QCOMPARE(m_defaults->writes(QStringLiteral("downloadPlans")), 2);
        QCOMPARE(m_defaults->dataValue(QStringLiteral("downloadPlans")), plansJson(QJsonArray{third.toJson()}));
    }

    // A secret service that hangs holds nothing up: the settings are made while every read
    // still waits, the secrets count as unreadable meanwhile (a field set by the user is
    // kept, an empty one deletes nothing), and once the service answers the secrets fill
    // in without being written back.
    void aHangingSecretServiceDoesNotHoldUpTheStart()
    {
        // Filling the inner store directly bypasses the gate and the write list, so these values
        // do not show up among the recorded writes.
        m_secrets->memory.setValue(QStringLiteral("topic"), SecretKey::ntfyTopic);
        m_secrets->memory.setValue(QStringLiteral("stored token"), SecretKey::ntfyAccessToken);
        m_secrets->memory.setValue(QStringLiteral("secret"), SecretKey::ftpPassword);
        std::promise<void> answer;
        // The gate has to be in place before the settings are made, since they begin to read their
        // secrets at once.
        m_secrets->gate = answer.get_future().share();

        const auto settings = makeSettings();
        QVERIFY(settings->areSecretsPending());
        QCOMPARE(settings->unreadableSecrets().size(), 7);
        QCOMPARE(settings->webhookSettings().ntfyTopic, QString());
        // Connected while the reads still hang, so it counts the arrival itself, which has to be
        // announced once and not once per secret.
        QSignalSpy arrived(settings.get(), &AppSettings::secretsPendingChanged);

        // Set by the user while the service hangs: written, and kept when the rest arrives.
        WebhookSettings webhooks = settings->webhookSettings();
        webhooks.ntfyAccessToken = QStringLiteral("typed token");
        settings->setWebhookSettings(webhooks);
        // This has to return although the reads are still held, as the promise is set only on the
        // next line. If writes queued behind the hanging read, the test would stop here for good.
        settings->waitForSecretWrites();
        answer.set_value();

        QTRY_VERIFY(!settings->areSecretsPending());
        QCOMPARE(arrived.count(), 1);
        QCOMPARE(settings->webhookSettings().ntfyTopic, QStringLiteral("topic"));
        QCOMPARE(settings->webhookSettings().ntfyAccessToken, QStringLiteral("typed token"));
        QCOMPARE(settings->ftpServerConfig().password, QStringLiteral("secret"));
        // Secrets the store has no value for are readable too, so an answered read clears its key
        // even when there is nothing to fill in.
        QVERIFY(settings->unreadableSecrets().isEmpty());
        QCOMPARE(m_secrets->writes,
                 (QList<QPair<SecretKey, QString>>{{SecretKey::ntfyAccessToken, QStringLiteral("typed token")}}));
    }

    // Settings that go while the service hangs wait for the call in flight only, not for one
    // call per secret; a secret of the old defaults stays where it is.
    void settingsDroppedWhileTheServiceHangsWaitForOneCall()
    {
        m_defaults->setValue(QStringLiteral("ftpServerConfig"), QByteArray(R"({"password":"old"})"));
        std::promise<void> answer;
        m_secrets->gate = answer.get_future().share();
        auto settings = makeSettings();
        QVERIFY(settings->areSecretsPending());
        // Waits until the worker is inside its first read. Without this the settings could be
        // dropped before any read began, and the test would show nothing about a call in flight.
        QTRY_COMPARE(m_secrets->reads.load(), 1);
        // Dropping the settings blocks this thread until the read returns, so another thread has
        // to release it. The thread uses the promise by reference and must be joined before any
        // check that could leave the function, because destroying a joinable thread ends the
        // program.
        std::thread service([&answer] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            answer.set_value();
        });
        settings.reset();
        service.join();
        // Still one read: the remaining six secrets were not asked for after the release. With no
        // answer taken over, the old password must neither be written to the store nor removed
        // from the defaults.
        QCOMPARE(m_secrets->reads.load(), 1);
        QVERIFY(m_secrets->writes.isEmpty());
        QVERIFY(
            m_defaults->value(QStringLiteral("ftpServerConfig")).value_or(QVariant()).toByteArray().contains("old"));
    }

    // Typing never waits for the secret service: the writes run on the settings' worker,
    // a key's writes not yet started take its newest value, and a refusal still reports.
    void secretWritesWaitOffTheMainThreadAndCoalesce()
    {
        const auto settings = makeSettings();
        std::promise<void> answer;
        // Set after the settings are made and before the first edit, so the very first write is
        // caught.
        m_secrets->writeGate = answer.get_future().share();
        m_secrets->refusedWrites = {SecretKey::ntfyAccessToken};
        WebhookSettings webhooks = settings->webhookSettings();
        // In the first round the wait lasts until the write of "a" hangs at the gate; in the next
        // two it shows that no second write has started. By then "ab" and "abc" are both waiting,
        // and the later one replaces the earlier.
        for (const QString& topic : {QStringLiteral("a"), QStringLiteral("ab"), QStringLiteral("abc")}) {
            webhooks.ntfyTopic = topic;
            settings->setWebhookSettings(webhooks);
            // The first write is under way (and hangs) before the next edits come.
            QTRY_COMPARE(m_secrets->writeCalls.load(), 1);
        }
        webhooks.ntfyAccessToken = QStringLiteral("token");
        // The whole struct is assigned each time, yet only secrets that changed are written, which
        // is why the list below names the topic and the token and no other key.
        settings->setWebhookSettings(webhooks);
        // Nothing has reached the store, and the settings already hold every edit.
        QVERIFY(m_secrets->writes.isEmpty());
        QCOMPARE(settings->webhookSettings().ntfyTopic, QStringLiteral("abc"));
        // The refusal is thrown only after the gate opens, so there is nothing to report yet.
        QVERIFY(!settings->secretStoreFailure());

        answer.set_value();
        settings->waitForSecretWrites();
        // The first write had started with "a"; "ab" was overtaken by "abc" while it waited.
        QCOMPARE(m_secrets->writes,
                 (QList<QPair<SecretKey, QString>>{{SecretKey::ntfyTopic, QStringLiteral("a")},
                                                   {SecretKey::ntfyTopic, QStringLiteral("abc")},
                                                   {SecretKey::ntfyAccessToken, QStringLiteral("token")}}));
        QCOMPARE(m_secrets->memory.value(SecretKey::ntfyTopic), std::optional(QStringLiteral("abc")));
        // The refused token appears in the list because the store records a write before it
        // refuses it. The report is there even though the topic was stored without trouble.
        QVERIFY(settings->secretStoreFailure());

        // Another key's success leaves the refusal shown: the token is still not stored.
        webhooks.ntfyTopic = QStringLiteral("abcd");
        settings->setWebhookSettings(webhooks);
        settings->waitForSecretWrites();
        QVERIFY(settings->secretStoreFailure());
        // Once the token is stored, nothing is left to report.
        m_secrets->refusedWrites.clear();
        webhooks.ntfyAccessToken = QStringLiteral("token2");
        settings->setWebhookSettings(webhooks);
        settings->waitForSecretWrites();
        QVERIFY(!settings->secretStoreFailure());
    }

    // An empty field can mean that the user cleared it or that the secret could not be read. The
    // test separates the two: a secret that was never read must not be deleted when its empty
    // field is assigned.
    void aFailingStoreKeepsItsSecretsWhenAFieldIsCleared()
    {
        const QList<SecretKey> allKeys = RawValues::allCases<SecretKey>();
        m_secrets->refusedReads = QSet<SecretKey>(allKeys.begin(), allKeys.end());
        m_secrets->refusedWrites = {SecretKey::ntfyAccessToken};
        m_defaults->setValue(QStringLiteral("ftpServerConfig"), QByteArray(R"({"host":"ftp.example"})"));

        const auto settings = makeSettings();
        QCOMPARE(settings->unreadableSecrets(), m_secrets->refusedReads);
        QCOMPARE(settings->unreadableSecrets().size(), 7);
        QVERIFY(settings->secretStoreFailure());
        // Five of the seven secrets belong to the webhooks; the FTP password is one of the other
        // two. A failed read leaves them empty but does not disturb the rest of the configuration,
        // such as the host.
        QCOMPARE(settings->webhookSettings().secrets().values(), QList<QString>(5, QString()));
        QCOMPARE(settings->ftpServerConfig().host, QStringLiteral("ftp.example"));
        QCOMPARE(settings->ftpServerConfig().password, QString());

        // A token the store refuses stays unreadable; clearing it then deletes nothing.
        WebhookSettings webhooks = settings->webhookSettings();
        // The store accepts the topic and refuses the token. A successful write makes the topic
        // known, so its key leaves the unreadable set, while the token's key has to stay in it.
        webhooks.ntfyAccessToken = QStringLiteral("token");
        webhooks.ntfyTopic = QStringLiteral("topic");
        settings->setWebhookSettings(webhooks);
        settings->waitForSecretWrites();
        QVERIFY(settings->secretStoreFailure());
        QVERIFY(settings->unreadableSecrets().contains(SecretKey::ntfyAccessToken));
        QVERIFY(!settings->unreadableSecrets().contains(SecretKey::ntfyTopic));
        // Both first writes are in the list, the refused one included, so it is emptied to leave
        // only what clearing the fields causes.
        m_secrets->writes.clear();

        webhooks.ntfyAccessToken.clear();
        webhooks.ntfyTopic.clear();
        settings->setWebhookSettings(webhooks);
        settings->waitForSecretWrites();
        // The topic, stored since, is deleted; the unreadable token is left alone.
        QCOMPARE(m_secrets->writes, (QList<QPair<SecretKey, QString>>{{SecretKey::ntfyTopic, QString()}}));
        // Clearing the token withdraws the value that could not be stored, and the topic was
        // deleted without an error, so no failure is left to show.
        QVERIFY(!settings->secretStoreFailure());
        // The JSON never carries a secret.
        QVERIFY(!m_defaults->dataValue(QStringLiteral("webhookSettings"))->contains("topic\""));
    }

    void onlyTheLastScheduleChangeIsPublished()
    {
        const auto settings = makeSettings();
        const qsizetype callsBefore = m_scheduling->calls().size();
        // Holding starts only now, because makeSettings waits for the start-up refresh and would
        // time out if that were held as well.
        m_scheduling->hold = true;

        // Each setter asks for an operation of its own. The first is already running when the
        // minute changes, so it keeps 5:00 while the second gets 5:10.
        settings->setAutoLaunchHour(5);
        settings->setAutoLaunchMinute(10);
        QVERIFY(settings->isSchedulingOperationInProgress());

        // The first finishes; its result is stale and changes nothing.
        QTRY_COMPARE(m_scheduling->calls().size(), callsBefore + 1);
        m_scheduling->release();
        QTRY_COMPARE(m_scheduling->calls().size(), callsBefore + 2);
        // Delivers what the finished call may have posted to this thread. Without it, the checks
        // below could pass just because the stale result had not arrived.
        QCoreApplication::sendPostedEvents();
        QVERIFY(settings->isSchedulingOperationInProgress());
        QCOMPARE(settings->launchAgentError(), std::nullopt);

        m_scheduling->release();
        QTRY_VERIFY(!settings->isSchedulingOperationInProgress());
        // Answers are numbered over all calls. The start-up refresh is call 1 and the two changes
        // are calls 2 and 3, so the published text must be "call 3".
        QCOMPARE(settings->launchAgentError(), std::optional(QStringLiteral("call %1").arg(callsBefore + 2)));
        QVERIFY(settings->launchAgentInstalled());

        // One at a time, in the order they were started, each with the values of its time.
        const QList<HeldSchedulingOperations::Call> calls = m_scheduling->calls().mid(callsBefore);
        QCOMPARE(calls[0].configuration.hour, 5);
        QCOMPARE(calls[0].configuration.minute, 0);
        QCOMPARE(calls[1].configuration.hour, 5);
        QCOMPARE(calls[1].configuration.minute, 10);
    }

    void theStartUpRefreshRepairsOnlyInAnInteractiveInstance_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("autoLaunchInstance");
        QTest::addColumn<bool>("repair");
        // Repair needs both conditions: automatic launch is on and a person started the program.
        // An unattended run only looks at the state, even with automatic launch on.
        QTest::newRow("interactive, enabled") << true << false << true;
        QTest::newRow("interactive, disabled") << false << false << false;
        QTest::newRow("unattended run") << true << true << false;
    }
    void theStartUpRefreshRepairsOnlyInAnInteractiveInstance()
    {
        QFETCH(bool, enabled);
        QFETCH(bool, autoLaunchInstance);
        QFETCH(bool, repair);
        m_defaults->setValue(QStringLiteral("autoLaunchEnabled"), enabled);
        // Set before the settings are made, because the refresh that reads this result starts with
        // them.
        m_scheduling->refreshResult.wakeScheduleActive = true;
        m_scheduling->refreshResult.statusError = QStringLiteral("status");
        m_scheduling->refreshResult.installationError = QStringLiteral("install");

        const auto settings = makeSettings(8, autoLaunchInstance);

        QCOMPARE(m_scheduling->calls().size(), 1);
        QCOMPARE(m_scheduling->calls()[0].operation, QStringLiteral("refresh"));
        QCOMPARE(m_scheduling->calls()[0].repair, repair);
        QVERIFY(settings->wakeScheduleActive());
        // The failed step is named before the status.
        QCOMPARE(settings->launchAgentError(), std::optional(QStringLiteral("install")));

        // Asking for a wake with automatic launch off starts nothing.
        if (!enabled) {
            settings->enableWakeSchedule();
            // The request is turned down before it reaches the scheduler, so the call count stays
            // at 1. It also clears the active state that the refresh had just reported, and gives
            // the reason as the error.
            QVERIFY(!settings->isSchedulingOperationInProgress());
            QCOMPARE(settings->wakeScheduleError(),
                     std::optional(QStringLiteral("settings.schedule.wake.enable_first")));
            QVERIFY(!settings->wakeScheduleActive());
            QCOMPARE(m_scheduling->calls().size(), 1);
        }
    }

    // The automation page's texts follow the settings and the injected clock.
    void theScheduleTextsReadTheCurrentSettings()
    {
        // A Monday, after the run's time.
        const QDateTime now(QDate(2026, 12, 14), QTime(7, 0));
        // The clock is passed in because the next run depends on the present moment; with the real
        // time the expected dates would change from day to day.
        const auto settings = makeSettings(8, false, [now] { return now; });
        QCOMPARE(settings->scheduleSummary(), QStringLiteral("schedule.disabled"));
        QCOMPARE(settings->nextRunDate(), std::nullopt);
        QCOMPARE(settings->nextRunDescription(), std::nullopt);
        QCOMPARE(settings->lastAutoLaunchReportSummary(), std::nullopt);

        settings->setAutoLaunchEnabled(true);
        settings->setAutoLaunchHour(6);
        settings->setAutoLaunchMinute(30);
        // Days count from Sunday as 1, so 2 is Monday. At 07:00 on Monday the 14th the 06:30 run
        // has passed, which puts the next one a full week later, on the 21st.
        settings->setAutoLaunchDays({2});
        QCOMPARE(settings->scheduleSummary(),
                 QStringLiteral("schedule.days %1 06:30").arg(Weekdays::shortSymbol(Weekday::monday)));
        QCOMPARE(settings->nextRunDate(), std::optional(QDateTime(QDate(2026, 12, 21), QTime(6, 30))));
        // The rest of the text holds a date whose form depends on the locale, so only the key is
        // compared.
        QVERIFY(settings->nextRunDescription()->startsWith(QStringLiteral("schedule.next_run.date ")));

        // No selected day means every day. Today's 06:30 has passed, so the next run is tomorrow.
        settings->setAutoLaunchDays({});
        QCOMPARE(settings->nextRunDescription(),
                 std::optional(QStringLiteral("schedule.next_run.tomorrow ")
                               + QLocale().toString(QTime(6, 30), QLocale::ShortFormat)));

        // The four setters above each affect the schedule. The error text is settled only when the
        // last operation has finished, and the status text is built from it.
        QTRY_VERIFY(!settings->isSchedulingOperationInProgress());
        QCOMPARE(settings->launchAgentStatusText(),
                 QStringLiteral("settings.schedule.agent.error %1").arg(*settings->launchAgentError()));

        AutoLaunchReport report;
        report.checkedCount = 5;
        report.downloadedCount = 2;
        report.skippedCount = 3;
        settings->setLastAutoLaunchReport(report);
        // The first three numbers are the ones set above; the 0 comes from a count left at its
        // default.
        QCOMPARE(settings->lastAutoLaunchReportSummary(),
                 std::optional(QStringLiteral("settings.schedule.report.summary 5 2 3 0")));
    }

    void theLanguageOverrideFollowsTheChoice()
    {
        const auto settings = makeSettings();
        // macOS reads this key to choose an application's language, so the choice is stored twice:
        // as the settings' own value and as this override list.
        const QString languages = QStringLiteral("AppleLanguages");

        settings->setPreferredLanguage(AppLanguage::italian);
        QCOMPARE(m_defaults->value(languages), std::optional(QVariant(QVariantList{QStringLiteral("it")})));
        QCOMPARE(m_defaults->stringValue(QStringLiteral("preferredLanguage")), QStringLiteral("italian"));
        QCOMPARE(m_defaults->writes(QStringLiteral("preferredLanguage")), 1);

        settings->setPreferredLanguage(AppLanguage::italian);
        QCOMPARE(m_defaults->writes(QStringLiteral("preferredLanguage")), 1);
        QCOMPARE(m_defaults->writes(languages), 1);

        // The key has to be removed, not emptied, so that the system's own order of languages
        // applies again.
        settings->setPreferredLanguage(AppLanguage::system);
        QVERIFY(!m_defaults->contains(languages));
    }

    void theFolderChooserStoresTheCleanPathAndItsWarning()
    {
        const auto settings = makeSettings();
        QCOMPARE(settings->downloadDirectoryDisplayPath(), QStringLiteral("settings.general.folders.default_path"));

        // While a catalogue load runs nothing is shown.
        m_gate->setLoading(true);
        settings->chooseCustomDownloadDirectory();
        QVERIFY(m_panels->requests.isEmpty());
        m_gate->setLoading(false);

        // Cancelled: nothing changes.
        m_panels->answers = {std::nullopt};
        settings->chooseCustomDownloadDirectory();
        QCOMPARE(m_panels->requests.size(), 1);
        QVERIFY(m_panels->requests[0].canChooseDirectories && !m_panels->requests[0].canChooseFiles);
        QVERIFY(!settings->hasCustomDownloadDirectory());
        QVERIFY(!m_defaults->contains(QStringLiteral("customDownloadDirectoryPath")));

        // A FAT volume takes the folder, with the warning naming its limit.
        m_probing.volume = VolumeCapability{QStringLiteral("msdos"), false, QStringLiteral("/media/stick"),
                                            VolumeCapability::fatMaximumFileSize};
        // The path is cleaned before it is stored: "./" disappears and "a/.." cancels out, which
        // leaves /media/stick/Firmware.
        m_panels->answers = {QUrl::fromLocalFile(QStringLiteral("/media/stick/./a/../Firmware"))};
        settings->chooseCustomDownloadDirectory();
        QCOMPARE(settings->customDownloadDirectoryPath(), QStringLiteral("/media/stick/Firmware"));
        QCOMPARE(m_defaults->stringValue(QStringLiteral("customDownloadDirectoryPath")),
                 QStringLiteral("/media/stick/Firmware"));
        // A warning does not reject the folder; it is stored and can be used. The file system name
        // is shown in capitals, "msdos" as MSDOS.
        QVERIFY(settings->customDownloadDirectoryWarning());
        QVERIFY(settings->customDownloadDirectoryWarning()->startsWith(
            QStringLiteral("settings.general.folders.filesystem_limit MSDOS ")));
        QCOMPARE(settings->storedCustomDownloadDirectory(), std::optional(QStringLiteral("/media/stick/Firmware")));

        // A folder that cannot be written to: the reason and its advice; the next panel
        // starts in the folder chosen before.
        m_probing.writeFailure = StagingFailureReason::readOnlyVolume;
        // The volume is still the FAT one from the step before, so both warnings would apply. The
        // failed write comes first, as the folder cannot be used at all.
        m_panels->answers = {QUrl::fromLocalFile(QStringLiteral("/media/locked"))};
        settings->chooseCustomDownloadDirectory();
        QCOMPARE(m_panels->requests.last().directory, QStringLiteral("/media/stick/Firmware"));
        QCOMPARE(settings->customDownloadDirectoryWarning(),
                 std::optional(QStringLiteral("error.staging.read_only error.recovery.read_only")));

        // Spaces and a line break count as no folder.
        settings->setCustomDownloadDirectoryPath(QStringLiteral("  \n"));
        QVERIFY(!settings->hasCustomDownloadDirectory());
        QCOMPARE(settings->storedCustomDownloadDirectory(), std::nullopt);
    }

    // An observer of a change reads the new value through the defaults too, not the old one.
    void observersReadTheStoredValue()
    {
        const auto settings = makeSettings();
        QString shown;
        // Both objects live in the same thread, so the function runs inside the setter, at the
        // moment of the signal. It therefore catches a setter that announces the change before the
        // new path can be read.
        connect(settings.get(), &AppSettings::customDownloadDirectoryPathChanged, this,
                [&] { shown = settings->downloadDirectoryDisplayPath(); });
        settings->setCustomDownloadDirectoryPath(QStringLiteral("/media/stick/Firmware"));
        QCOMPARE(shown, QStringLiteral("/media/stick/Firmware"));
    }

    void familiesCannotAllBeHidden()
    {
        const auto settings = makeSettings();
        const QList<ProductTypeFamily>& families = ProductTypeFamily::all();
        // Stops one short of the end, so that a single family stays visible. Hiding each of the
        // others has to succeed.
        for (qsizetype index = 0; index + 1 < families.size(); ++index)
            QVERIFY(settings->setProductTypeFamily(families[index].key, false));
        const int writes = m_defaults->writes(QStringLiteral("excludedProductTypes"));
        // Hiding the last visible family is refused: the call returns false, the set keeps its
        // size and the store is not written again.
        QVERIFY(!settings->setProductTypeFamily(families.last().key, false));
        QCOMPARE(settings->excludedProductTypes().size(), families.size() - 1);
        QCOMPARE(m_defaults->writes(QStringLiteral("excludedProductTypes")), writes);
    }
};

VELTRANE_GUILESS_TEST_MAIN(AppSettingsTest)
#include "tst_appsettings.moc"

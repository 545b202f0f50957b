/*
 * Exercises the notification settings page against real settings objects whose defaults, secret
 * store and file panels are test doubles. Input enters through key and mouse events or through
 * setWebhookSettings(), and the results are read back from the page, the settings and the secret
 * store. Settings change at once while secrets reach the store later, so a test calls
 * waitForSecretWrites() before it looks at the store or at the banner. Two of the test sends go to
 * a local HTTPS server. A fresh set of objects is built before each test and torn down after it,
 * page first.
 */
#include "Support/Fixtures/LocalHttpsServer.h"
#include "Support/Window/RecordingUserDefaults.h"
#include "Support/Window/WindowHarness.h"

#include "Platform/WorkspaceLoadGate.h"
#include "Settings/AppSettings.h"
#include "Settings/NtfyDestination.h"
#include "Settings/SecretStoreError.h"
#include "Settings/WebhookSender.h"
#include "SettingsWindow/NotificationSettingsPage.h"
#include "SettingsWindow/SettingsNavigation.h"
#include "SettingsWindow/SettingsStatusBanner.h"
#include "SettingsWindow/SettingsToggleRow.h"
#include "SettingsWindow/SettingsView.h"
#include "Shell/Kit/BackgroundImageStore.h"
#include "Shell/Kit/ToggleSwitch.h"
#include "Support/Doubles/InMemorySecretStore.h"
#include "Support/Doubles/InertSchedulingOperations.h"
#include "Support/Doubles/ScriptedModalPanelRunner.h"
#include "Support/L10n/L10n.h"
#include "Support/TestProgram/TestMain.h"

#include <QComboBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <atomic>

using namespace WindowHarness;

namespace {

// A secret store that refuses writes while told to and counts the writes it is asked for.
class SwitchableSecretStore final : public SecretStoring
{
public:
    // Atomic because the test flips it on its own thread while writes may be running on another;
    // the same goes for the counter.
    std::atomic<bool> refuse = false;
    std::atomic<int> writes = 0;
    InMemorySecretStore memory;

    std::optional<QString> value(SecretKey key) override { return memory.value(key); }
    void setValue(const std::optional<QString>& value, SecretKey key) override
    {
        // Counted before the refusal, so a refused write still shows up as an attempt.
        ++writes;
        if (refuse)
            throw SecretStoreError::keychain(-25293);
        // Reached only when the write is accepted; a refused one leaves the earlier value in
        // memory.
        memory.setValue(value, key);
    }
};

// Every channel on and filled in, so each block is open.
WebhookSettings everyChannelOpen()
{
    // The server and the priority are not set here and keep their defaults;
    // thePriorityPickerOffersOneToFive() relies on that when it expects 3.
    WebhookSettings webhooks;
    webhooks.notifyNtfy = true;
    webhooks.ntfyTopic = QStringLiteral("ipsw-abcdefghijkmnopqr");
    webhooks.notifyTelegram = true;
    webhooks.telegramBotToken = QStringLiteral("123456:ABC-secret");
    webhooks.telegramChatID = QStringLiteral("-1001234567890");
    webhooks.notifyDiscord = true;
    webhooks.discordWebhookURL = QStringLiteral("https://discord.example/api/webhooks/1/x");
    webhooks.notifyGeneric = true;
    webhooks.genericWebhookURL = QStringLiteral("https://hooks.example/in");
    webhooks.notifyEventAllComplete = true;
    webhooks.templateComplete = QStringLiteral("{device} is ready");
    return webhooks;
}

} // namespace

// The notification page: topics and their rule, masked credentials whose keystrokes never
// wait for the secret store, the event templates, and the test send.
class tst_NotificationSettingsPage : public QObject
{
    Q_OBJECT

    std::unique_ptr<RecordingUserDefaults> m_defaults;
    // Shared with AppSettings, while the test keeps its own handle to refuse writes, count them
    // and read what was stored.
    std::shared_ptr<SwitchableSecretStore> m_secrets;
    ScriptedModalPanelRunner m_panels;
    // Built on m_panels, which is declared earlier and therefore outlives it.
    std::unique_ptr<WorkspaceLoadGate> m_gate;
    std::unique_ptr<AppSettings> m_settings;
    std::unique_ptr<NotificationSettingsPage> m_page;

    AppSettings& settings() { return *m_settings; }

    // Replaces the page of the running test and returns it once it is on screen. Settings that
    // should be there from the start must be assigned before this call. A null sender is allowed
    // and is what most tests use.
    NotificationSettingsPage& shownPage(WebhookSender* sender = nullptr)
    {
        m_page = std::make_unique<NotificationSettingsPage>(settings(), sender);
        applyLook(m_page.get(), ColorScheme::light);
        m_page->resize(860, 2600);
        m_page->show();
        // QVERIFY leaves its function with a plain return, which does not compile in a function
        // that returns a reference, so it sits in a void lambda. A failure is recorded, but it
        // ends only the lambda and not the calling test.
        [&] { QVERIFY(QTest::qWaitForWindowExposed(m_page.get())); }();
        return *m_page;
    }

    // Sends one key press and release per character and does not clear the field first, so the
    // text joins what is already there: "a" followed by a later "b" gives "ab".
    void type(QWidget* field, const QString& text)
    {
        field->setFocus();
        QTest::keyClicks(field, text);
    }

private Q_SLOTS:
    void initTestCase() { L10n::setKeyEchoMode(true); }
    void init()
    {
        // The defaults, the secrets and the gate have to exist first, because the settings object
        // is constructed from all three.
        m_defaults = std::make_unique<RecordingUserDefaults>();
        m_secrets = std::make_shared<SwitchableSecretStore>();
        m_gate = std::make_unique<WorkspaceLoadGate>(m_panels);
        m_settings = std::make_unique<AppSettings>(AppSettings::Dependencies{
            *m_defaults, m_secrets, *m_gate, std::make_shared<InertSchedulingOperations>(), 8, false,
            DestinationCheckProbing::live(), [] { return QDateTime::currentDateTime(); }});
        // Constructing the settings can start a scheduling operation. It has to finish before the
        // recorded writes are cleared, or its own writes could land in the record of the test.
        QTRY_VERIFY(!m_settings->isSchedulingOperationInProgress());
        m_defaults->clearWrites();
    }
    void cleanup()
    {
        // Takes things down in the reverse order of init(): the page uses the settings, and the
        // settings were given the gate, the secrets and the defaults.
        m_page.reset();
        m_settings.reset();
        m_gate.reset();
        m_secrets.reset();
        m_defaults.reset();
    }

    // --- The topic ---

    void generatedTopicsUseTheWholeAlphabetAndPassTheRule()
    {
        // The class leaves out l, 0 and 1. What remains is a to k (11), m to z (14) and 2 to 9
        // (8), which makes the 33 characters expected at the end.
        const QRegularExpression shape(QStringLiteral("^ipsw-[a-km-z2-9]{18}$"));
        QSet<QChar> seen;
        // 10,000 topics of 18 characters give 180,000 draws, about 5,450 for each of the 33
        // characters, so an evenly drawn character has practically no chance of being absent.
        for (int i = 0; i < 10'000; ++i) {
            const QString topic = NotificationSettingsPage::generateNtfyTopic();
            QVERIFY2(shape.match(topic).hasMatch(), qPrintable(topic));
            QVERIFY(NtfyDestination::isValidTopic(topic));
            QVERIFY(!NotificationSettingsPage::isTopicInvalid(NtfyDestination::publicServer().toString(), topic));
            // Skips the five characters of "ipsw-"; its letters would otherwise count as seen
            // without ever having been drawn.
            for (QChar c : QStringView(topic).mid(5))
                seen.insert(c);
        }
        // The pattern already rules out anything beyond the 33, so reaching that number means each
        // of them was drawn.
        QCOMPARE(seen.size(), qsizetype(33));
    }

    void theTopicRule_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("topic");
        QTest::addColumn<bool>("invalid");
        // A server that is fine by itself, so in the rows that use it the verdict depends on the
        // topic alone.
        const QString ntfy = NtfyDestination::publicServer().toString();
        QTest::newRow("empty shows the hint") << ntfy << QString() << false;
        // Blank text is treated like an empty field: it gets the hint and not the error.
        QTest::newRow("spaces show the hint") << ntfy << QStringLiteral("  \t ") << false;
        QTest::newRow("plain") << ntfy << QStringLiteral("alerts_2-b") << false;
        QTest::newRow("a dot") << ntfy << QStringLiteral("a.b") << true;
        QTest::newRow("a space inside") << ntfy << QStringLiteral("a b") << true;
        // This row and the next sit on both sides of the length limit: 64 characters pass and 65
        // fail.
        QTest::newRow("64 characters") << ntfy << QString(64, QLatin1Char('a')) << false;
        QTest::newRow("65 characters") << ntfy << QString(65, QLatin1Char('a')) << true;
        // A full address in the topic field takes the place of the server. The plain http server
        // would make an ordinary topic invalid, as a later row shows, yet here it does not matter.
        QTest::newRow("full https address, any server")
            << QStringLiteral("http://ignored") << QStringLiteral("https://ntfy.example.org/alerts") << false;
        QTest::newRow("full http address") << ntfy << QStringLiteral("http://ntfy.example.org/alerts") << true;
        QTest::newRow("http server") << QStringLiteral("http://ntfy.example.org") << QStringLiteral("alerts") << true;
        // A missing scheme is accepted, unlike an explicit http one.
        QTest::newRow("server without scheme")
            << QStringLiteral("ntfy.example.org") << QStringLiteral("alerts") << false;
        QTest::newRow("empty server") << QString() << QStringLiteral("alerts") << false;
        QTest::newRow("trailing slashes")
            << QStringLiteral("https://ntfy.example.org///") << QStringLiteral("alerts") << false;
        // Trailing slashes on the server are tolerated, but a query is not.
        QTest::newRow("server with a query")
            << QStringLiteral("https://ntfy.example.org/?a=b") << QStringLiteral("alerts") << true;
    }
    void theTopicRule()
    {
        QFETCH(QString, server);
        QFETCH(QString, topic);
        QFETCH(bool, invalid);
        // Checks the bare rule first; the rest of the test then sends the same row through the
        // settings and expects the page to reach the same verdict.
        QCOMPARE(NotificationSettingsPage::isTopicInvalid(server, topic), invalid);

        WebhookSettings webhooks;
        webhooks.notifyNtfy = true;
        webhooks.ntfyServer = server;
        webhooks.ntfyTopic = topic;
        settings().setWebhookSettings(webhooks);
        NotificationSettingsPage& page = shownPage();
        // Error and hint exclude each other, so exactly one of them shows for every row.
        // isVisibleTo() asks about visibility relative to the page and does not depend on the
        // window itself being on screen.
        QCOMPARE(page.topicError()->isVisibleTo(&page), invalid);
        QCOMPARE(page.topicHint()->isVisibleTo(&page), !invalid);
        // Only ntfy is on: an unusable topic leaves nothing to test.
        if (invalid)
            QVERIFY(!page.testButton()->isEnabled());
    }

    void theGenerateButtonStoresAFreshTopicAsASecret()
    {
        WebhookSettings webhooks;
        webhooks.notifyNtfy = true;
        settings().setWebhookSettings(webhooks);
        NotificationSettingsPage& page = shownPage();
        QTest::mouseClick(page.generateButton(), Qt::LeftButton);
        // Read right after the click without waiting: the settings and the field have the new
        // topic before the store does.
        const QString topic = settings().webhookSettings().ntfyTopic;
        QCOMPARE(page.topicField()->lineEdit()->text(), topic);
        settings().waitForSecretWrites();
        QCOMPARE(m_secrets->memory.value(SecretKey::ntfyTopic), std::optional(topic));
        // The topic must not leak into the plain defaults. The dereference also requires that the
        // other webhook settings were written there.
        QVERIFY(!m_defaults->dataValue(QStringLiteral("webhookSettings"))->contains(topic.toUtf8()));
    }

    // --- Credentials ---

    // All five secrets are masked, also while focused, until their show button is pressed.
    void secretsAreMaskedUntilShown()
    {
        settings().setWebhookSettings(everyChannelOpen());
        NotificationSettingsPage& page = shownPage();
        QCOMPARE(page.secretFields().size(), 5);
        for (WebhookTextField* field : page.secretFields()) {
            QCOMPARE(field->lineEdit()->echoMode(), QLineEdit::Password);
            field->lineEdit()->setFocus();
            // Keyboard focus can arrive with a later event, so this polls; checking the mask
            // before that would not test the focused state.
            QTRY_VERIFY(field->lineEdit()->hasFocus());
            QCOMPARE(field->lineEdit()->echoMode(), QLineEdit::Password);
            QVERIFY(field->showButton());
            QVERIFY(!field->showButton()->isChecked());
            QTest::mouseClick(field->showButton(), Qt::LeftButton);
            QCOMPARE(field->lineEdit()->echoMode(), QLineEdit::Normal);
            // The second press has to mask the text again, so the button is a toggle and not a
            // one-time reveal.
            QTest::mouseClick(field->showButton(), Qt::LeftButton);
            QCOMPARE(field->lineEdit()->echoMode(), QLineEdit::Password);
        }
    }

    // Each keystroke assigns the settings; the text is kept exactly as typed.
    void aSecretFieldKeepsTheTextAsTyped()
    {
        WebhookSettings webhooks;
        webhooks.notifyTelegram = true;
        settings().setWebhookSettings(webhooks);
        NotificationSettingsPage& page = shownPage();
        QSignalSpy assigned(&settings(), &AppSettings::webhookSettingsChanged);
        // Index 2 is the bot token, as the comparison with telegramBotToken below confirms.
        WebhookTextField* bot = page.secretFields()[2];
        type(bot->lineEdit(), QStringLiteral(" 12:ab "));
        // The text has seven characters, counting the space at each end, and each key brings one
        // change signal. The spaces must survive both in the settings and in the store.
        QCOMPARE(assigned.count(), 7);
        QCOMPARE(settings().webhookSettings().telegramBotToken, QStringLiteral(" 12:ab "));
        settings().waitForSecretWrites();
        QCOMPARE(m_secrets->memory.value(SecretKey::telegramBotToken), std::optional(QStringLiteral(" 12:ab ")));
    }

    void aFailingStoreShowsTheBannerUntilAWriteSucceeds()
    {
        WebhookSettings webhooks;
        webhooks.notifyNtfy = true;
        settings().setWebhookSettings(webhooks);
        NotificationSettingsPage& page = shownPage();
        QVERIFY(page.keychainBanner()->isHidden());

        m_secrets->refuse = true;
        type(page.topicField()->lineEdit(), QStringLiteral("a"));
        // The refusal happens during the write and not during the key press, so the banner can be
        // judged only after the queue is empty.
        settings().waitForSecretWrites();
        QVERIFY(page.keychainBanner()->isVisibleTo(&page));
        QCOMPARE(page.keychainBanner()->messageLabel()->text(), *settings().secretStoreFailure());
        // The edit stays in the running settings.
        QCOMPARE(settings().webhookSettings().ntfyTopic, QStringLiteral("a"));

        m_secrets->refuse = false;
        // Typed behind the "a" whose write was refused. The store ends up with "ab", so the next
        // successful write carries the whole value and also makes up for the lost one.
        type(page.topicField()->lineEdit(), QStringLiteral("b"));
        settings().waitForSecretWrites();
        QVERIFY(page.keychainBanner()->isHidden());
        QCOMPARE(m_secrets->memory.value(SecretKey::ntfyTopic), std::optional(QStringLiteral("ab")));
    }

    void aNonSecretEditWritesNoSecret()
    {
        settings().setWebhookSettings(everyChannelOpen());
        // Storing the initial secrets counts as writes too. They must be finished before the
        // counter is set to zero, or late ones would be blamed on the edits below.
        settings().waitForSecretWrites();
        NotificationSettingsPage& page = shownPage();
        m_secrets->writes = 0;
        // Takes the second line edit of the first block, which holds the server and not the secret
        // topic; a change in the order of the fields would break this lookup.
        auto* server = page.channelBlock(0)->findChildren<QLineEdit*>().at(1);
        type(server, QStringLiteral("x"));
        // Space on a focused switch flips it, so this turns the channel at index 2 off.
        QTest::keyClick(page.channelToggle(2)->toggle(), Qt::Key_Space);
        page.templateEdit(WebhookEvent::downloadFailed)->setFocus();
        QTest::keyClicks(page.templateEdit(WebhookEvent::downloadFailed), QStringLiteral("oops"));
        settings().waitForSecretWrites();
        QCOMPARE(m_secrets->writes.load(), 0);
        QCOMPARE(settings().webhookSettings().templateFailed, QStringLiteral("oops"));
    }

    // --- Channels and events ---

    void channelBlocksFollowTheirSwitchesAndKeepTheirValues()
    {
        settings().setWebhookSettings(everyChannelOpen());
        NotificationSettingsPage& page = shownPage();
        for (int channel = 0; channel < 4; ++channel) {
            QVERIFY(page.channelBlock(channel)->isVisibleTo(&page));
            QTest::keyClick(page.channelToggle(channel)->toggle(), Qt::Key_Space);
            QVERIFY(!page.channelBlock(channel)->isVisibleTo(&page));
        }
        // With all four channels off there is nothing to send to, so the button is disabled and
        // the status line says why.
        QVERIFY(!page.testButton()->isEnabled());
        QCOMPARE(page.testStatus()->text(), QStringLiteral("prefs.notify.test.none"));
        // Turning one channel back on is enough to enable the test again. Its token is still in
        // the field, because switching off hides a block without clearing it.
        QTest::keyClick(page.channelToggle(1)->toggle(), Qt::Key_Space);
        QCOMPARE(page.secretFields()[2]->lineEdit()->text(), QStringLiteral("123456:ABC-secret"));
        QVERIFY(page.testButton()->isEnabled());
        QVERIFY(page.testStatus()->text().isEmpty());
    }

    void thePriorityPickerOffersOneToFive()
    {
        settings().setWebhookSettings(everyChannelOpen());
        NotificationSettingsPage& page = shownPage();
        auto* priority = page.channelBlock(0)->findChild<QComboBox*>();
        QCOMPARE(priority->count(), 5);
        // The stored priority is the item data and not the row index: row 0 holds 1 and row 4
        // holds 5.
        for (int i = 0; i < 5; ++i)
            QCOMPARE(priority->itemData(i).toLongLong(), qint64(i + 1));
        QCOMPARE(priority->currentData().toLongLong(), qint64(3));
        QCOMPARE(priority->itemText(0), QStringLiteral("prefs.notify.ntfy.priority.1"));
    }

    void eventTemplatesFollowTheirSwitches()
    {
        // No webhook settings are assigned first, so the page shows the default events:
        // downloadComplete on and allComplete off.
        NotificationSettingsPage& page = shownPage();
        WebhookTemplateEdit* all = page.templateEdit(WebhookEvent::allComplete);
        QVERIFY(!all->isVisibleTo(&page)); // off by default
        WebhookTemplateEdit* complete = page.templateEdit(WebhookEvent::downloadComplete);
        QVERIFY(complete->isVisibleTo(&page));
        QCOMPARE(complete->placeholderText(), QStringLiteral("webhook.template.default.complete"));
        type(complete, QStringLiteral("{device}"));
        const int oneLine = complete->height();
        // Return has to insert a line break here; the stored text further down contains one for
        // each press.
        QTest::keyClick(complete, Qt::Key_Return);
        QTest::keyClicks(complete, QStringLiteral("b"));
        QTest::keyClick(complete, Qt::Key_Return);
        QTest::keyClicks(complete, QStringLiteral("c"));
        QTest::keyClick(complete, Qt::Key_Return);
        QTest::keyClicks(complete, QStringLiteral("d"));
        QCOMPARE(settings().webhookSettings().templateComplete, QStringLiteral("{device}\nb\nc\nd"));
        QVERIFY(complete->height() > oneLine);
        // Taken with four lines in the field. The Return that follows adds a fifth, and the height
        // must stay the same, so the field grows with its text only up to a limit.
        const int threeLines = complete->height();
        QTest::keyClick(complete, Qt::Key_Return);
        QCOMPARE(complete->height(), threeLines);

        // Works on a copy of the current settings, so only the event switch changes and the typed
        // template is carried along.
        WebhookSettings webhooks = settings().webhookSettings();
        webhooks.notifyEventComplete = false;
        settings().setWebhookSettings(webhooks);
        QVERIFY(!complete->isVisibleTo(&page));
        webhooks.notifyEventComplete = true;
        settings().setWebhookSettings(webhooks);
        QVERIFY(complete->isVisibleTo(&page));
        // Five lines, the last one empty: hiding the field and showing it again lost nothing, not
        // even the trailing line break.
        QCOMPARE(complete->toPlainText(), QStringLiteral("{device}\nb\nc\nd\n"));
    }

    // --- The test send ---

    void theTestReportsEachChannelInOrder()
    {
        LocalHttpsServer server;
        QVERIFY(server.start());
        // The ntfy request arrives at the root path and gets a success, while the Discord path
        // answers 500, so one run covers both outcomes.
        server.on("POST", QStringLiteral("/"),
                  [](const LocalHttpsServer::Request&) { return LocalHttpsServer::Response::json(R"({"id":"1"})"); });
        server.on("POST", QStringLiteral("/discord"),
                  [](const LocalHttpsServer::Request&) { return LocalHttpsServer::Response::text(500); });
        WebhookSender::Configuration configuration;
        // Client settings that belong to the local server, needed for the sender to accept its
        // certificate.
        configuration.tls = LocalHttpsServer::clientConfiguration();
        WebhookSender sender(configuration);

        WebhookSettings webhooks;
        webhooks.notifyNtfy = true;
        webhooks.ntfyServer = server.url().toString();
        webhooks.ntfyTopic = QStringLiteral("first");
        webhooks.notifyDiscord = true;
        webhooks.discordWebhookURL = server.url(QStringLiteral("/discord")).toString();
        settings().setWebhookSettings(webhooks);
        NotificationSettingsPage& page = shownPage(&sender);
        // Created before the click so that no emission can be missed.
        QSignalSpy finished(&page, &NotificationSettingsPage::testFinished);

        QTest::mouseClick(page.testButton(), Qt::LeftButton);
        // The busy state must be in place when the click returns, without a turn of the event
        // loop; the disabled button keeps a second send from starting.
        QVERIFY(page.isSendingTest());
        QVERIFY(!page.testButton()->isEnabled());
        QVERIFY(page.testSpinner()->isVisibleTo(&page));
        // An edit made while the test runs is not sent.
        type(page.topicField()->lineEdit(), QStringLiteral("-later"));

        QVERIFY(finished.wait(10000));
        // Channels are reported in page order and joined by a bullet; the failing one gets a cross
        // and does not hide the success of the other.
        QCOMPARE(page.testResult(), std::optional(QStringLiteral("ntfy: OK  \u2022  Discord: \u2715")));
        QCOMPARE(page.testStatus()->text(), *page.testResult());
        QVERIFY(!page.testSpinner()->isVisibleTo(&page));
        QVERIFY(page.testButton()->isEnabled());
        // The body still says "first" although the field was edited during the run, so the send
        // works from the settings as they were at the click.
        const QJsonObject sent = QJsonDocument::fromJson(server.requests().first().body).object();
        QCOMPARE(sent.value(QStringLiteral("topic")).toString(), QStringLiteral("first"));
        QCOMPARE(sent.value(QStringLiteral("message")).toString(), QStringLiteral("premium.hub.webhooks.test_message"));
    }

    void closingThePageDuringASendIsSafe()
    {
        LocalHttpsServer server;
        QVERIFY(server.start());
        // Holds the reply back until the test releases it, which keeps the send in flight while
        // the page is destroyed.
        std::optional<LocalHttpsServer::Responder> pending;
        server.onDeferred("POST", QStringLiteral("/hook"),
                          [&pending](const LocalHttpsServer::Request&, LocalHttpsServer::Responder responder) {
                              pending = responder;
                          });
        WebhookSender::Configuration configuration;
        configuration.tls = LocalHttpsServer::clientConfiguration();
        WebhookSender sender(configuration);
        WebhookSettings webhooks;
        webhooks.notifyGeneric = true;
        webhooks.genericWebhookURL = server.url(QStringLiteral("/hook")).toString();
        settings().setWebhookSettings(webhooks);
        NotificationSettingsPage& page = shownPage(&sender);
        QTest::mouseClick(page.testButton(), Qt::LeftButton);
        // Without this wait the page could be gone before the request had left, and the case would
        // not be covered.
        QVERIFY(server.waitForRequests(1));
        // Only the page goes away. The sender is a local of this test and stays alive to receive
        // the late answer.
        m_page.reset();
        QTRY_VERIFY(pending.has_value());
        pending->respond(LocalHttpsServer::Response::text(200));
        // Gives the answer time to arrive and be handled with no page left; the test has no value
        // to compare and passes if nothing crashes.
        QTest::qWait(200);
    }

    void withoutASenderTheTestFindsNoChannel()
    {
        settings().setWebhookSettings(everyChannelOpen());
        NotificationSettingsPage& page = shownPage(nullptr);
        QSignalSpy finished(&page, &NotificationSettingsPage::testFinished);
        QTest::mouseClick(page.testButton(), Qt::LeftButton);
        // wait() counts only an emission that comes after it starts, so even without a sender the
        // result has to be delivered from the event loop and not inside the click.
        QVERIFY(finished.wait(2000));
        QCOMPARE(page.testResult(), std::optional(QStringLiteral("prefs.notify.test.none")));
    }

    // --- The whole page ---

    void everyBoundControlWorksFromTheKeyboard()
    {
        WebhookSettings webhooks = everyChannelOpen();
        // Opens one more event template, so that its controls are checked as well.
        webhooks.notifyEventUnsigned = true;
        settings().setWebhookSettings(webhooks);
        NotificationSettingsPage& page = shownPage();
        VERIFY_NO_PROBLEMS(checkBoundControls(&page, *m_defaults));
    }

    // Tab goes down the page; the secret fields and their show buttons are on the way.
    void tabFollowsTheCards()
    {
        settings().setWebhookSettings(everyChannelOpen());
        NotificationSettingsPage& page = shownPage();
        QList<int> tops;
        // Measures each stop by its top edge in page coordinates, since the widgets have different
        // parents.
        for (QWidget* widget : tabChain(&page))
            tops << widget->mapTo(&page, QPoint(0, 0)).y();
        // A short or empty chain would count as sorted, so a minimum length guards the comparison
        // below.
        QVERIFY(tops.size() > 20);
        QList<int> sorted = tops;
        std::sort(sorted.begin(), sorted.end());
        // Controls in one row can share a top edge; equal values pass, and only a step back up the
        // page fails.
        QCOMPARE(tops, sorted);
    }

    void theWholePageWithEveryChannelOpen()
    {
        WebhookSettings webhooks = everyChannelOpen();
        // Stored first so that the next assignment changes a secret. That change meets the
        // refusing store, and the pages are rendered with a failed write on record.
        webhooks.ntfyTopic = QStringLiteral("not a topic");
        settings().setWebhookSettings(webhooks);
        m_secrets->refuse = true;
        settings().setWebhookSettings(everyChannelOpen());
        settings().waitForSecretWrites();
        VERIFY_NO_PROBLEMS(
            renderEveryLook(QStringLiteral("settings-page-notifications"), QSize(860, 2700),
                            [&](const Look&) { return new NotificationSettingsPage(settings(), nullptr); }));
    }

    void galleryWithEveryChannelOpen()
    {
        settings().setWebhookSettings(everyChannelOpen());
        SettingsNavigation navigation;
        // Selected before any view exists, so each rendered view starts on the notification page.
        navigation.navigate(SettingsDestination::notifications, std::nullopt);
        BackgroundImageStore images(BackgroundImageStore::defaultFolder());
        VERIFY_NO_PROBLEMS(
            renderEveryLook(QStringLiteral("settings-notifications-channels"), QSize(860, 600), [&](const Look&) {
                return new SettingsView(SettingsPageInputs{settings(), *m_gate, images, QStringLiteral("v")},
                                        navigation);
            }));
    }
};

VELTRANE_TEST_MAIN(tst_NotificationSettingsPage)
#include "tst_notificationsettingspage.moc"

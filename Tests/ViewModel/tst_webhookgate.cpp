// The application model's one gate of download and plan events to the webhook channels:
// the channel and event switches, the message rendered at the moment of the event, the
// download queue's completion announcement, and a live send that never blocks the caller.

#include "Settings/WebhookSender.h"
#include "Support/Fixtures/LocalHttpsServer.h"
#include "Support/L10n/L10n.h"
#include "Support/TestProgram/TestMain.h"
#include "Transfers/DownloadQueue.h"
#include "ViewModel/LiveWebhookEventSender.h"
#include "ViewModel/WebhookEventSending.h"
#include "ViewModelHarness.h"

namespace {

// One recorded send. The text and the event are kept together so that a test can check what was
// announced and in which order.
struct SentMessage
{
    QString message;
    WebhookEvent event;
};

// Takes the place of the live sender and keeps each call in the order it came. The settings
// argument is dropped, so the tests judge the model's decision by whether send was called at all,
// not by what the sender would do with the channels.
class RecordingWebhooks final : public WebhookEventSending
{
public:
    QList<SentMessage> sent;
    void send(const QString& message, WebhookEvent event, const WebhookSettings&) override
    {
        sent.append({message, event});
    }
};

// Starts from one active channel with the five event switches on, so a test needs to turn off or
// fill in just what it examines. The message templates keep their defaults.
WebhookSettings genericChannel(const QString& url)
{
    WebhookSettings settings;
    settings.notifyGeneric = true;
    settings.genericWebhookURL = url;
    settings.notifyEventComplete = true;
    settings.notifyEventFailed = true;
    settings.notifyEventAllComplete = true;
    settings.notifyEventUnsigned = true;
    settings.notifyEventPlan = true;
    return settings;
}

} // namespace

class TestWebhookGate : public QObject
{
    Q_OBJECT

private:
    std::shared_ptr<RecordingWebhooks> m_webhooks;

    // Replaces the recorder on each call, so a data row starts counting from zero and never sees
    // messages of the row before. With liveQueue the injected downloads dependency is cleared, and
    // the queue test then requires the model to offer a downloadQueue of its own.
    IPSWViewModel& make(ViewModelHarness& harness, bool liveQueue = false)
    {
        m_webhooks = std::make_shared<RecordingWebhooks>();
        return harness.make(std::make_shared<ScriptedStateStore>(), nullptr, [&](IPSWViewModel::Dependencies& d) {
            d.libraryOutputs.webhooks = m_webhooks;
            if (liveQueue)
                d.downloads = nullptr;
        });
    }

private Q_SLOTS:
    // The echo mode is switched on once before the first test and off again after the last, so it
    // does not outlast this class.
    void initTestCase() { L10n::setKeyEchoMode(true); }
    void cleanupTestCase() { L10n::setKeyEchoMode(false); }

    void switches_data()
    {
        QTest::addColumn<bool>("channel");
        QTest::addColumn<bool>("switchOn");
        QTest::addColumn<WebhookEvent>("event");
        QTest::addColumn<bool>("sent");
        const QList<WebhookEvent> events{WebhookEvent::downloadComplete, WebhookEvent::downloadFailed,
                                         WebhookEvent::allComplete, WebhookEvent::firmwareUnsigned,
                                         WebhookEvent::planUpdated};
        for (const WebhookEvent event : events) {
            // The number goes into the row name to tell the five events apart, giving fifteen
            // distinct rows in all.
            const int n = int(event);
            QTest::addRow("no channel %d", n) << false << true << event << false;
            QTest::addRow("switched off %d", n) << true << false << event << false;
            QTest::addRow("on %d", n) << true << true << event << true;
        }
    }
    // No active channel, or the event's switch off, sends nothing; otherwise one message.
    void switches()
    {
        QFETCH(bool, channel);
        QFETCH(bool, switchOn);
        QFETCH(WebhookEvent, event);
        QFETCH(bool, sent);
        ViewModelHarness harness;
        IPSWViewModel& model = make(harness);
        WebhookSettings settings = genericChannel(QStringLiteral("https://hooks.example/x"));
        settings.notifyGeneric = channel;
        // genericChannel turned everything on, so the five switches are cleared first and only the
        // one belonging to the event is set again. A gate that looked at the wrong switch, say
        // notifyEventComplete for planUpdated, would then send nothing and fail the "on" row.
        settings.notifyEventComplete = settings.notifyEventFailed = settings.notifyEventAllComplete =
            settings.notifyEventUnsigned = settings.notifyEventPlan = false;
        if (switchOn) {
            switch (event) {
            case WebhookEvent::downloadComplete: settings.notifyEventComplete = true; break;
            case WebhookEvent::downloadFailed: settings.notifyEventFailed = true; break;
            case WebhookEvent::allComplete: settings.notifyEventAllComplete = true; break;
            case WebhookEvent::firmwareUnsigned: settings.notifyEventUnsigned = true; break;
            case WebhookEvent::planUpdated: settings.notifyEventPlan = true; break;
            }
        }
        // The call below carries no settings, so they have to be stored before the event for the
        // gate to find them.
        harness.settings->setWebhookSettings(settings);

        model.sendWebhookNotification(event, WebhookMessageContext{});

        QCOMPARE(m_webhooks->sent.size(), sent ? 1 : 0);
        // A failed size comparison has already left the function, so first() is reached only when
        // the list holds exactly one message.
        if (sent)
            QCOMPARE(m_webhooks->sent.first().event, event);
    }

    // The message is the template of the moment of the event: a later change leaves it.
    void messageIsRenderedAtTheEvent()
    {
        ViewModelHarness harness;
        IPSWViewModel& model = make(harness);
        WebhookSettings settings = genericChannel(QStringLiteral("https://hooks.example/x"));
        // With the context below the placeholders become Phones, 18.0 and 3, which gives "Phones
        // follows 18.0 (3)".
        settings.templatePlan = QStringLiteral("{plan} follows {version} ({count})");
        harness.settings->setWebhookSettings(settings);
        WebhookMessageContext context;
        context.plan = QStringLiteral("Phones");
        context.version = QStringLiteral("18.0");
        context.count = 3;

        model.sendWebhookNotification(WebhookEvent::planUpdated, context);
        // The template is replaced only after the event. A gate that put off the rendering could
        // deliver "changed" instead.
        settings.templatePlan = QStringLiteral("changed");
        harness.settings->setWebhookSettings(settings);

        QCOMPARE(m_webhooks->sent.size(), 1);
        QCOMPARE(m_webhooks->sent.first().message, QStringLiteral("Phones follows 18.0 (3)"));
    }

    // The queue announces a completed download through the gate with the device and the build.
    void queueAnnouncesCompletion()
    {
        ViewModelHarness harness;
        IPSWViewModel& model = make(harness, true);
        WebhookSettings settings = genericChannel(QStringLiteral("https://hooks.example/x"));
        // The firmware below supplies just a version and a build, and the device an identifier and
        // a name. The iOS in the expected text is passed in by nobody and has to be worked out on
        // the way.
        settings.templateComplete = QStringLiteral("{device}|{os}|{version}|{build}");
        harness.settings->setWebhookSettings(settings);
        IPSWFirmware firmware;
        firmware.version = QStringLiteral("17.1");
        firmware.buildid = QStringLiteral("21B80");

        // Stops the test here if there is no queue, since the next calls go through the pointer.
        QVERIFY(model.downloadQueue());
        model.downloadQueue()->notifyDownloadComplete(
            testDevice(QStringLiteral("iPhone15,2"), QStringLiteral("Fifteen")), firmware);
        // The second way through the queue: the caller names the event and brings the context,
        // whereas notifyDownloadComplete makes both from the device and firmware. Both must reach
        // the same recorder, in call order.
        model.downloadQueue()->sendWebhookNotification(WebhookEvent::allComplete, WebhookMessageContext{});

        QCOMPARE(m_webhooks->sent.size(), 2);
        QCOMPARE(m_webhooks->sent.at(0).event, WebhookEvent::downloadComplete);
        QCOMPARE(m_webhooks->sent.at(0).message, QStringLiteral("Fifteen|iOS|17.1|21B80"));
        QCOMPARE(m_webhooks->sent.at(1).event, WebhookEvent::allComplete);
    }

    // Against a server that never answers the call returns at once, and the model can go
    // while the message is still on its way.
    void liveSendNeverWaits()
    {
        LocalHttpsServer server;
        QVERIFY(server.start());
        server.onSilent("POST", QStringLiteral("/hook"));
        WebhookSender::Configuration configuration;
        configuration.tls = LocalHttpsServer::clientConfiguration();
        // Declared outside the inner block because the model's LiveWebhookEventSender is built on
        // it. The sender thus outlives the model and can still carry the open request.
        WebhookSender sender(configuration);
        {
            ViewModelHarness harness;
            IPSWViewModel& model =
                harness.make(std::make_shared<ScriptedStateStore>(), nullptr, [&](IPSWViewModel::Dependencies& d) {
                    d.libraryOutputs.webhooks = std::make_shared<LiveWebhookEventSender>(sender);
                });
            harness.settings->setWebhookSettings(genericChannel(server.url(QStringLiteral("/hook")).toString()));
            WebhookMessageContext context;
            context.device = QStringLiteral("Fifteen");

            model.sendWebhookNotification(WebhookEvent::downloadComplete, context);
            // A count of 0 straight after the call shows that it returned before the request had
            // reached the server. Only the wait on the next line lets it arrive.
            QCOMPARE(server.requestCount(), 0);
            QVERIFY(server.waitForRequests(1));
            QCOMPARE(server.requests().first().path, QStringLiteral("/hook"));
        } // the model goes with the request unanswered
        // Both waits run the event loop without the model, first with the request open and then
        // after the server has stopped. Late callbacks therefore run while the sender still
        // exists, and one that touched the model would show up here.
        QTest::qWait(20);
        server.stop();
        QTest::qWait(100);
    }
};

VELTRANE_GUILESS_TEST_MAIN(TestWebhookGate)
#include "tst_webhookgate.moc"

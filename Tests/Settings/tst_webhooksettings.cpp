/*
 * Checks how webhook settings are decoded and encoded, how secrets travel apart from the JSON, how
 * message texts are filled in, and when a channel counts as ready to send. Most tests are table
 * driven: a function ending in _data builds rows, and the function of the same name runs once per
 * row and fetches its columns by name. The tests share no object, but they do share the
 * process-wide key echo mode of L10n. It is on for the whole run, and the one test that needs real
 * texts switches it off and on again.
 */
#include "Settings/WebhookSettings.h"
#include "Support/Json/DecodingError.h"
#include "Support/Json/JsonReader.h"
#include "Support/L10n/L10n.h"
#include "Support/TestProgram/TestMain.h"

#include <QJsonDocument>
#include <QTest>

namespace {

// Parsing and mapping run in one call, so a DecodingError counts for the refusal test whichever of
// the two steps throws it.
WebhookSettings decode(const QByteArray& json)
{
    return WebhookSettings::fromJson(Json::JsonReader::parse(json));
}

// The JSON member names that toJson() must leave out. The list is written by hand and has to grow
// with the hash of secrets(), whose size of 5 is checked in secretsRoundTrip.
const QStringList secretNames = {"ntfyTopic", "ntfyAccessToken", "telegramBotToken", "discordWebhookURL",
                                 "genericWebhookURL"};

} // namespace

// Lets a test table carry whole WebhookSettings values in a column, as activeChannel does.
Q_DECLARE_METATYPE(WebhookSettings)

class WebhookSettingsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // With echo mode on, a text comes back as its key, such as webhook.template.default.plan, so
    // expected values don't depend on language or wording.
    void initTestCase() { L10n::setKeyEchoMode(true); }
    void cleanupTestCase() { L10n::setKeyEchoMode(false); }

    void decodingTakesDefaultsForMissingMembers()
    {
        // Equality with a default object that differs in one switch covers every compared member
        // at once, not just the one in the JSON.
        WebhookSettings expected;
        expected.notifyNtfy = true;
        QCOMPARE(decode(R"({"notifyNtfy":true})"), expected);
        // An explicit null counts as a missing member and leaves the default priority. An unknown
        // member is skipped, whatever its value holds.
        QCOMPARE(decode(R"({"notifyNtfy":true,"ntfyPriority":null,"unknown":[1]})"), expected);
        QCOMPARE(expected.ntfyServer, QStringLiteral("https://ntfy.sh"));
    }

    void decodingRefusesWrongTypes_data()
    {
        // Values are not converted to fit: 3.5 is not cut to 3, and 7 does not become the text
        // "7". The secret is in the table because decoding still reads secrets, although encoding
        // leaves them out.
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("text for a switch") << QByteArray(R"({"notifyDiscord":"yes"})");
        QTest::newRow("fraction for the priority") << QByteArray(R"({"ntfyPriority":3.5})");
        QTest::newRow("number for a secret") << QByteArray(R"({"ntfyTopic":7})");
        QTest::newRow("array at the top") << QByteArray(R"([])");
    }

    void decodingRefusesWrongTypes()
    {
        QFETCH(QByteArray, json);
        QVERIFY_THROWS_EXCEPTION(Json::DecodingError, decode(json));
    }

    // The secrets never reach the JSON; JSON written before they moved still reads them.
    void secretsStayOutOfTheJson()
    {
        // Each secret gets a different value, so a lost or swapped one shows up in the comparisons
        // below. The chat ID and the template are ordinary settings and must survive the JSON.
        WebhookSettings settings;
        settings.ntfyTopic = QStringLiteral("topic");
        settings.ntfyAccessToken = QStringLiteral("token");
        settings.telegramBotToken = QStringLiteral("1:bot");
        settings.discordWebhookURL = QStringLiteral("https://discord/x");
        settings.genericWebhookURL = QStringLiteral("https://hook/y");
        settings.telegramChatID = QStringLiteral("-100123");
        settings.templatePlan = QStringLiteral("{plan}");

        const QJsonObject json = settings.toJson();
        // Counts the members that are written, secrets excluded. A new setting that is stored in
        // the JSON has to raise this number.
        QCOMPARE(json.size(), 17);
        for (const QString& name : secretNames)
            QVERIFY2(!json.contains(name), qPrintable(name));

        WebhookSettings withoutSecrets = settings;
        // An empty hash clears the five secrets and leaves the rest, which is just what decoding
        // the new JSON should give.
        withoutSecrets.applySecrets({});
        QCOMPARE(WebhookSettings::fromJson(Json::JsonReader(json)), withoutSecrets);

        // Builds the older form by adding each secret under its raw key name. Decoding must then
        // return the complete settings, or users with old JSON would lose their secrets.
        QJsonObject legacy = json;
        for (auto [key, value] : settings.secrets().asKeyValueRange())
            legacy.insert(RawValues::text(key), value);
        QCOMPARE(WebhookSettings::fromJson(Json::JsonReader(legacy)), settings);
    }

    void secretsRoundTrip()
    {
        WebhookSettings settings;
        settings.ntfyTopic = QStringLiteral("a");
        const QHash<SecretKey, QString> secrets = settings.secrets();
        // Secrets that are not set are in the hash too, with an empty value. Only the topic was
        // filled here, yet there are five entries.
        QCOMPARE(secrets.size(), 5);
        QCOMPARE(secrets.value(SecretKey::ntfyTopic), QStringLiteral("a"));
        QVERIFY(secrets.contains(SecretKey::genericWebhookURL));
        // SecretKey also has keys that belong to other settings, and these must stay out of the
        // hash.
        QVERIFY(!secrets.contains(SecretKey::ftpPassword));

        // An unset secret equals a null string, so it does not count as changed. A key that these
        // settings don't hold differs from any value, even from an empty one.
        QVERIFY(!settings.secretDiffers(SecretKey::ntfyTopic, QStringLiteral("a")));
        QVERIFY(settings.secretDiffers(SecretKey::ntfyTopic, QStringLiteral("b")));
        QVERIFY(!settings.secretDiffers(SecretKey::ntfyAccessToken, QString()));
        QVERIFY(settings.secretDiffers(SecretKey::ftpPassword, QString()));

        // Applying replaces the whole set and does not merge: the topic "a" is gone afterwards
        // because the new hash has no entry for it.
        settings.applySecrets({{SecretKey::telegramBotToken, QStringLiteral("t")}});
        QCOMPARE(settings.ntfyTopic, QString());
        QCOMPARE(settings.telegramBotToken, QStringLiteral("t"));
    }

    void templates_data()
    {
        // White space alone counts as no template. It is only a test for blankness, though: a
        // template with other text is used untrimmed.
        QTest::addColumn<QString>("custom");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty: the default") << "" << "webhook.template.default.plan";
        QTest::newRow("spaces and line breaks: the default") << " \n\t \r\n" << "webhook.template.default.plan";
        QTest::newRow("surrounding spaces kept") << "  new {plan}  " << "  new {plan}  ";
    }

    void templates()
    {
        QFETCH(QString, custom);
        QFETCH(QString, expected);
        WebhookSettings settings;
        settings.templatePlan = custom;
        QCOMPARE(settings.messageTemplate(WebhookEvent::planUpdated), expected);
        // The other events keep their own defaults.
        QCOMPARE(settings.messageTemplate(WebhookEvent::downloadFailed),
                 QStringLiteral("webhook.template.default.failed"));
    }

    void messages_data()
    {
        QTest::addColumn<QString>("templateText");
        QTest::addColumn<QString>("device");
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QString>("expected");
        QTest::newRow("a placeholder twice") << "{device}/{device}" << "iPad" << qint64(0) << "iPad/iPad";
        QTest::newRow("capitals are not placeholders")
            << "{DEVICE} {Device}" << "iPad" << qint64(0) << "{DEVICE} {Device}";
        // The device is filled in first and gives "my {plan}", and the later pass for the plan
        // then finds that placeholder too. Changing the order of the replacements would change
        // this result.
        QTest::newRow("replacements run one after another") << "{device}" << "my {plan}" << qint64(0) << "my Weekly";
        QTest::newRow("count in decimal") << "{count} files" << "" << qint64(12) << "12 files";
        QTest::newRow("a negative count") << "{count}" << "" << qint64(-3) << "-3";
        // An unknown name, an empty pair of braces and an unclosed placeholder are plain text and
        // cause no error.
        QTest::newRow("other braces stay") << "{name} {} {os" << "" << qint64(0) << "{name} {} {os";
        QTest::newRow("every field") << "{device}|{os}|{version}|{build}|{error}|{count}|{plan}" << "iPhone"
                                     << qint64(2) << "iPhone|iOS|18.1|22B83|boom|2|Weekly";
    }

    void messages()
    {
        QFETCH(QString, templateText);
        QFETCH(QString, device);
        QFETCH(qint64, count);
        QFETCH(QString, expected);
        WebhookSettings settings;
        // Only the template of the event asked for below is set. Device and count come from the
        // row, the other fields are fixed so that the expected texts can name them.
        settings.templateComplete = templateText;
        const WebhookMessageContext context{.device = device,
                                            .os = QStringLiteral("iOS"),
                                            .version = QStringLiteral("18.1"),
                                            .build = QStringLiteral("22B83"),
                                            .error = QStringLiteral("boom"),
                                            .count = count,
                                            .plan = QStringLiteral("Weekly")};
        QCOMPARE(settings.message(WebhookEvent::downloadComplete, context), expected);
    }

    // The default templates mention only what their event fills.
    void defaultTemplatesUseTheirEventsPlaceholders()
    {
        // This test looks inside the real texts, where echo mode would give only keys.
        L10n::setKeyEchoMode(false);
        const auto uses = [](WebhookEvent event) { return WebhookEvents::defaultTemplate(event); };
        QVERIFY(uses(WebhookEvent::downloadFailed).contains(QLatin1String("{error}")));
        QVERIFY(uses(WebhookEvent::allComplete).contains(QLatin1String("{count}")));
        QVERIFY(!uses(WebhookEvent::allComplete).contains(QLatin1String("{device}")));
        QVERIFY(uses(WebhookEvent::planUpdated).contains(QLatin1String("{plan}")));
        for (WebhookEvent event : WebhookEvents::allCases()) {
            // A text that still starts with "webhook." is the key itself, so this catches an event
            // that has no template or title text.
            QVERIFY(!uses(event).startsWith(QLatin1String("webhook.")));
            QVERIFY(!WebhookEvents::title(event).startsWith(QLatin1String("webhook.")));
        }
        // The tests after this one expect keys again.
        L10n::setKeyEchoMode(true);
    }

    void ntfyDestination_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("topic");
        QTest::addColumn<QString>("expectedServer"); // empty: no destination
        QTest::addColumn<QString>("expectedTopic");
        // 63 letters and one capital make 64 characters, the longest topic accepted. One more
        // letter makes 65 and is refused.
        const QString topic64 = QString(63, QLatin1Char('a')) + QLatin1Char('Z');
        QTest::newRow("plain topic, empty server: the public service")
            << "" << "alerts_1" << "https://ntfy.sh" << "alerts_1";
        QTest::newRow("bare host with a trailing slash")
            << "ntfy.example.org/" << "t" << "https://ntfy.example.org" << "t";
        QTest::newRow("every trailing slash goes") << "https://ntfy.example.org/base///" << "t"
                                                   << "https://ntfy.example.org/base" << "t";
        QTest::newRow("surrounding white space") << " \thttps://ntfy.example.org\n"
                                                 << "  t-1 \n"
                                                 << "https://ntfy.example.org" << "t-1";
        // Plain http is refused and not raised to https, while a bare host gets https added.
        QTest::newRow("http server") << "http://ntfy.example.org" << "t" << "" << "";
        QTest::newRow("HTTPS in capitals") << "HTTPS://ntfy.example.org" << "t" << "https://ntfy.example.org" << "t";
        QTest::newRow("server with a query") << "https://ntfy.example.org?x=1" << "t" << "" << "";
        // The bare question mark is enough to refuse the server, even with nothing after it.
        QTest::newRow("server with an empty query") << "https://ntfy.example.org?" << "t" << "" << "";
        QTest::newRow("server with a fragment") << "https://ntfy.example.org#f" << "t" << "" << "";
        QTest::newRow("server without a host") << "https://" << "t" << "" << "";
        // The last path segment becomes the topic and the rest the server, so /sub/alerts gives
        // /sub and alerts. The server field is not used at all.
        QTest::newRow("topic URL splits into server and topic")
            << "https://ignored.example" << "https://ntfy.example.org/sub/alerts" << "https://ntfy.example.org/sub"
            << "alerts";
        QTest::newRow("topic URL with a port")
            << "" << "https://ntfy.example.org:8443/alerts" << "https://ntfy.example.org:8443" << "alerts";
        // A query is dropped here, unlike in the server field, where it refuses the whole input.
        QTest::newRow("topic URL drops its query")
            << "" << "https://ntfy.example.org/alerts?x=1" << "https://ntfy.example.org" << "alerts";
        // There is no topic to take from the path, and the valid server field does not step in.
        QTest::newRow("topic URL without a path")
            << "https://ntfy.example.org" << "https://ntfy.example.org/" << "" << "";
        QTest::newRow("topic URL over http") << "" << "http://ntfy.example.org/alerts" << "" << "";
        QTest::newRow("topic URL without a host") << "" << "https:alerts" << "" << "";
        QTest::newRow("64 characters") << "" << topic64 << "https://ntfy.sh" << topic64;
        QTest::newRow("65 characters") << "" << topic64 + QLatin1Char('b') << "" << "";
        QTest::newRow("empty topic") << "" << "   " << "" << "";
        QTest::newRow("space in the topic") << "" << "my alerts" << "" << "";
        QTest::newRow("non-ASCII letter") << "" << "allerta_è" << "" << "";
        QTest::newRow("slash in a plain topic") << "" << "a/b" << "" << "";
    }

    void ntfyDestination()
    {
        QFETCH(QString, server);
        QFETCH(QString, topic);
        QFETCH(QString, expectedServer);
        QFETCH(QString, expectedTopic);
        const std::optional<NtfyDestination> destination = NtfyDestination::from(server, topic);
        // An empty expected server marks a row that must be refused. The message shows what was
        // accepted instead and reads the optional only when it holds a value.
        if (expectedServer.isEmpty()) {
            QVERIFY2(!destination,
                     qPrintable(destination ? destination->server.toString() + " " + destination->topic : QString()));
            return;
        }
        // A failed QVERIFY leaves the function, so the lines below may dereference the optional.
        QVERIFY(destination);
        QCOMPARE(destination->server.toString(), expectedServer);
        QCOMPARE(destination->topic, expectedTopic);
    }

    void activeChannel_data()
    {
        QTest::addColumn<WebhookSettings>("settings");
        QTest::addColumn<bool>("active");
        // Every channel but the generic one is filled in here and none is switched on, so contents
        // alone don't make a channel active.
        WebhookSettings off;
        off.ntfyTopic = QStringLiteral("t");
        off.telegramBotToken = QStringLiteral("1:x");
        off.telegramChatID = QStringLiteral("5");
        off.discordWebhookURL = QStringLiteral("x");
        QTest::newRow("configured but all off") << off << false;

        // One object serves two rows. The row keeps a copy of the value it was given, so adding
        // the chat ID afterwards does not change the first row.
        WebhookSettings telegram;
        telegram.notifyTelegram = true;
        telegram.telegramBotToken = QStringLiteral("1:x");
        QTest::newRow("Telegram without a chat") << telegram << false;
        telegram.telegramChatID = QStringLiteral("-100");
        QTest::newRow("Telegram with token and chat") << telegram << true;

        WebhookSettings discord;
        discord.notifyDiscord = true;
        // Discord needs only a text that is not empty; whether it is a usable URL is not asked
        // here.
        discord.discordWebhookURL = QStringLiteral("not even a URL");
        QTest::newRow("Discord with any text") << discord << true;

        WebhookSettings ntfy;
        ntfy.notifyNtfy = true;
        // The switch and a topic are not enough for ntfy: the space makes the topic invalid, so no
        // destination results and the channel stays inactive.
        ntfy.ntfyTopic = QStringLiteral("bad topic");
        QTest::newRow("ntfy without a destination") << ntfy << false;
        ntfy.ntfyTopic = QStringLiteral("good");
        QTest::newRow("ntfy with a destination") << ntfy << true;

        WebhookSettings generic;
        generic.notifyGeneric = true;
        // A single space counts as filled in, in contrast to an ntfy topic, which is trimmed
        // first.
        generic.genericWebhookURL = QStringLiteral(" ");
        QTest::newRow("generic with a space, not trimmed") << generic << true;
    }

    void activeChannel()
    {
        QFETCH(WebhookSettings, settings);
        QFETCH(bool, active);
        QCOMPARE(settings.hasActiveChannel(), active);
    }
};

VELTRANE_GUILESS_TEST_MAIN(WebhookSettingsTest)
#include "tst_webhooksettings.moc"

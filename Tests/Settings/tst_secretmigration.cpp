/*
 * Checks that a migration moves secrets out of the JSON settings kept in UserDefaults and into a
 * secret store. Each test fills an InMemoryUserDefaults, runs SecretMigration::migrate on it and
 * looks at the outcome's moved and failed keys, at the store or at the JSON left behind. A usable
 * secret leaves its JSON only when the store has a value for it, so after a refusal the next run
 * can try again. Several tests therefore migrate twice on the same defaults: the second run must
 * find nothing, or only what the first could not move.
 */
#include "Platform/InMemoryUserDefaults.h"
#include "Settings/SecretMigration.h"
#include "Settings/SecretStoreError.h"
#include "Support/Doubles/InMemorySecretStore.h"
#include "Support/TestProgram/TestMain.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTest>

namespace {

// A store in memory that refuses to read or to write the keys it is told to.
class RefusingSecretStore final : public SecretStoring
{
public:
    // Keys for which value() throws. A test may change the set between two runs, as
    // refusedReadKeepsOnlyItsField does to let the store recover.
    QSet<SecretKey> refusedReads;
    QSet<SecretKey> refusedWrites;
    // Public so that a test can see what was really stored, past the refusals.
    InMemorySecretStore memory;

    std::optional<QString> value(SecretKey key) override
    {
        if (refusedReads.contains(key))
            throw SecretStoreError::keychain(-25291);
        return memory.value(key);
    }

    void setValue(const std::optional<QString>& value, SecretKey key) override
    {
        // Throws before the write, so memory keeps whatever it held for the key.
        if (refusedWrites.contains(key))
            throw SecretStoreError::keychain(-25293);
        memory.setValue(value, key);
    }
};

QByteArray json(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QJsonObject storedObject(const UserDefaults& defaults, const QString& key)
{
    // A missing value becomes empty bytes, which parse to a null document and so to an empty
    // object. A comparison with QJsonObject() therefore holds for a value that is gone as well as
    // for one stored as {}.
    return QJsonDocument::fromJson(defaults.dataValue(key).value_or(QByteArray())).object();
}

using Keys = QList<SecretKey>;

} // namespace

class SecretMigrationTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The secret moves into the store, its field leaves the JSON, the other members stay,
    // and a second start finds nothing.
    void movesTopicOutOfWebhookSettings()
    {
        InMemoryUserDefaults defaults;
        defaults.setValue(QStringLiteral("webhookSettings"),
                          json({{"ntfyTopic", "alerts_1"},
                                {"notifyNtfy", true},
                                {"ntfyPriority", 4},
                                {"ntfyServer", "https://ntfy.example.org"}}));
        InMemorySecretStore store;

        const SecretMigration::Outcome outcome = SecretMigration::migrate(defaults, store);
        QCOMPARE(outcome.moved, Keys{SecretKey::ntfyTopic});
        QCOMPARE(outcome.failed, Keys{});
        QCOMPARE(store.value(SecretKey::ntfyTopic), QStringLiteral("alerts_1"));
        // Compared as objects, so the order of the members does not matter. The extra parentheses
        // keep the preprocessor from taking the commas inside the braces as separators of macro
        // arguments.
        QCOMPARE(storedObject(defaults, "webhookSettings"),
                 (QJsonObject{{"notifyNtfy", true}, {"ntfyPriority", 4}, {"ntfyServer", "https://ntfy.example.org"}}));

        // Bytes this time, not objects: the second run must not change even the formatting.
        const QByteArray afterFirst = defaults.dataValue("webhookSettings").value();
        QVERIFY(SecretMigration::migrate(defaults, store).isEmpty());
        QCOMPARE(defaults.dataValue("webhookSettings").value(), afterFirst);
    }

    // A value this version already stored wins over the old copy, which still goes.
    void storedValueWins()
    {
        InMemoryUserDefaults defaults;
        defaults.setValue(QStringLiteral("webhookSettings"), json({{"ntfyTopic", "old"}}));
        InMemorySecretStore store({{SecretKey::ntfyTopic, QStringLiteral("current")}});

        // Reported as moved although the store keeps its own value: the key counts as done once
        // the old copy is out of the JSON.
        QCOMPARE(SecretMigration::migrate(defaults, store).moved, Keys{SecretKey::ntfyTopic});
        QCOMPARE(store.value(SecretKey::ntfyTopic), QStringLiteral("current"));
        QCOMPARE(storedObject(defaults, "webhookSettings"), QJsonObject());
    }

    // Fields that hold no usable secret are removed without being reported.
    void emptyOrForeignFieldsAreDropped_data()
    {
        QTest::addColumn<QString>("defaultsKey");
        QTest::addColumn<QJsonObject>("stored");
        QTest::addColumn<QJsonObject>("expected");
        QTest::newRow("empty FTP password")
            << "ftpServerConfig" << QJsonObject{{"password", ""}, {"host", "ftp.example.org"}}
            << QJsonObject{{"host", "ftp.example.org"}};
        // Only text counts as a secret: 42 is not turned into "42" but dropped, while the chat ID
        // beside it stays.
        QTest::newRow("number as a token")
            << "webhookSettings" << QJsonObject{{"telegramBotToken", 42}, {"telegramChatID", "-1001"}}
            << QJsonObject{{"telegramChatID", "-1001"}};
        QTest::newRow("null URL") << "webhookSettings" << QJsonObject{{"discordWebhookURL", QJsonValue::Null}}
                                  << QJsonObject();
    }

    void emptyOrForeignFieldsAreDropped()
    {
        QFETCH(QString, defaultsKey);
        QFETCH(QJsonObject, stored);
        QFETCH(QJsonObject, expected);
        InMemoryUserDefaults defaults;
        defaults.setValue(defaultsKey, json(stored));
        InMemorySecretStore store;

        QVERIFY(SecretMigration::migrate(defaults, store).isEmpty());
        QCOMPARE(storedObject(defaults, defaultsKey), expected);
        QVERIFY(store.storage().isEmpty());
        QVERIFY(SecretMigration::migrate(defaults, store).isEmpty());
    }

    // What cannot be read as a JSON object is left exactly as it is.
    void unreadableValuesAreLeftAlone_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::newRow("bytes that are not JSON") << QVariant(QByteArray("\x01password\x02"));
        // The array holds an object with a password, but only an object at the top level is
        // searched.
        QTest::newRow("a JSON array") << QVariant(QByteArray(R"([{"password":"pw"}])"));
        // As bytes this JSON would be migrated; as a QString it must come back unchanged.
        QTest::newRow("text, not bytes") << QVariant(QStringLiteral(R"({"password":"pw"})"));
    }

    void unreadableValuesAreLeftAlone()
    {
        QFETCH(QVariant, stored);
        InMemoryUserDefaults defaults;
        defaults.setValue(QStringLiteral("sftpServerConfig"), stored);
        InMemorySecretStore store;

        QVERIFY(SecretMigration::migrate(defaults, store).isEmpty());
        QCOMPARE(defaults.value(QStringLiteral("sftpServerConfig")), stored);
        QVERIFY(store.storage().isEmpty());
    }

    // A store that reads nothing but refuses every write: every secret is reported as
    // failed, nothing is removed and the JSON is not even rewritten.
    void refusedWritesKeepEveryField()
    {
        InMemoryUserDefaults defaults;
        // Written by hand with spaces inside the braces, which a compact rewrite through
        // QJsonDocument would drop. The byte comparison below therefore shows that the value was
        // not rewritten.
        const QByteArray webhook =
            R"({ "genericWebhookURL": "https://hook", "ntfyAccessToken": "tk", "ntfyTopic": "t" })";
        defaults.setValue(QStringLiteral("webhookSettings"), webhook);
        defaults.setValue(QStringLiteral("ftpServerConfig"), json({{"password", "pw"}}));
        RefusingSecretStore store;
        const QList<SecretKey> everyKey = RawValues::allCases<SecretKey>();
        store.refusedWrites = QSet<SecretKey>(everyKey.cbegin(), everyKey.cend());

        const SecretMigration::Outcome outcome = SecretMigration::migrate(defaults, store);
        QCOMPARE(outcome.moved, Keys{});
        QCOMPARE(outcome.failed,
                 (Keys{SecretKey::ftpPassword, SecretKey::genericWebhookURL, SecretKey::ntfyAccessToken,
                       SecretKey::ntfyTopic}));
        QCOMPARE(defaults.dataValue("webhookSettings").value(), webhook);
        QCOMPARE(storedObject(defaults, "ftpServerConfig"), (QJsonObject{{"password", "pw"}}));
    }

    // One refused key keeps its field; its neighbours in the same JSON still move.
    void refusedReadKeepsOnlyItsField()
    {
        InMemoryUserDefaults defaults;
        defaults.setValue(QStringLiteral("webhookSettings"),
                          json({{"ntfyTopic", "t"}, {"telegramBotToken", "1:x"}, {"notifyTelegram", true}}));
        RefusingSecretStore store;
        // Only the read is refused. The migration asks the store for an existing value before it
        // writes; without an answer it cannot tell whether it would overwrite one, so the key
        // counts as failed.
        store.refusedReads = {SecretKey::telegramBotToken};

        const SecretMigration::Outcome outcome = SecretMigration::migrate(defaults, store);
        QCOMPARE(outcome.moved, Keys{SecretKey::ntfyTopic});
        QCOMPARE(outcome.failed, Keys{SecretKey::telegramBotToken});
        QCOMPARE(storedObject(defaults, "webhookSettings"),
                 (QJsonObject{{"telegramBotToken", "1:x"}, {"notifyTelegram", true}}));
        // Asked of memory directly, since store.value() would throw for this key.
        QCOMPARE(store.memory.value(SecretKey::telegramBotToken), std::nullopt);

        // Tried again at the next start, and moved once the store answers.
        store.refusedReads.clear();
        const SecretMigration::Outcome next = SecretMigration::migrate(defaults, store);
        // ntfyTopic is not listed again, because its field went in the first run.
        QCOMPARE(next.moved, Keys{SecretKey::telegramBotToken});
        QCOMPARE(store.memory.value(SecretKey::telegramBotToken), QStringLiteral("1:x"));
    }

    // Sorted by raw value across the three JSON values.
    void movedKeysAreSortedAcrossGroups()
    {
        InMemoryUserDefaults defaults;
        defaults.setValue(QStringLiteral("webhookSettings"),
                          json({{"ntfyTopic", "t"}, {"discordWebhookURL", "https://d"}}));
        // Both server settings call their field password. The defaults key decides whether it
        // becomes ftpPassword or sftpPassword, and the values f and s tell the two apart.
        defaults.setValue(QStringLiteral("ftpServerConfig"), json({{"password", "f"}}));
        defaults.setValue(QStringLiteral("sftpServerConfig"), json({{"password", "s"}}));
        InMemorySecretStore store;

        const SecretMigration::Outcome outcome = SecretMigration::migrate(defaults, store);
        // The topic and the Discord URL share one JSON value, yet ftpPassword comes between them:
        // the sort runs over the whole result, not value by value.
        QCOMPARE(outcome.moved,
                 (Keys{SecretKey::discordWebhookURL, SecretKey::ftpPassword, SecretKey::ntfyTopic,
                       SecretKey::sftpPassword}));
        QCOMPARE(store.value(SecretKey::ftpPassword), QStringLiteral("f"));
        QCOMPARE(store.value(SecretKey::sftpPassword), QStringLiteral("s"));
        QCOMPARE(store.value(SecretKey::discordWebhookURL), QStringLiteral("https://d"));
    }
};

VELTRANE_GUILESS_TEST_MAIN(SecretMigrationTest)
#include "tst_secretmigration.moc"

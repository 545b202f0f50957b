/*
 * Checks how KeychainSecretStore turns reads and writes of a SecretKey into keychain calls,
 * without a real keychain. Test and store share a FakeKeychainBackend, which logs the calls, holds
 * the items and can answer a named call with a chosen status. A test prepares it, uses the store
 * and then compares the log, the items or the error caught by errorOf. A write tries update and
 * goes on to add only when no item was found, while an empty or missing text removes the item. The
 * last test holds InMemorySecretStore to the same treatment of empty texts.
 */
#include "FakeKeychainBackend.h"

#include "Settings/KeychainSecretStore.h"
#include "Settings/SecretStoreError.h"
#include "Support/Doubles/InMemorySecretStore.h"
#include "Support/L10n/L10n.h"
#include "Support/TestProgram/TestMain.h"

#include <QTest>

#include <functional>

namespace {

// Written out instead of taken from defaultService(), which is compared with it below: a store
// with another service name would not see the items already stored.
const QString service = QStringLiteral("Brenhold.Veltrane.secrets");

// An item is found by the pair of service and account, and the account is the key's raw text.
FakeKeychainBackend::ItemID item(SecretKey key)
{
    return {service, RawValues::text(key)};
}

// The error the call threw, or none when it returned.
std::optional<SecretStoreError> errorOf(const std::function<void()>& call)
{
    // Only SecretStoreError is caught; another exception passes on to the caller instead of
    // looking like a call that returned.
    try {
        call();
    } catch (const SecretStoreError& error) {
        return error;
    }
    return std::nullopt;
}

} // namespace

class SecretStoreTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { L10n::setKeyEchoMode(true); }
    void cleanupTestCase() { L10n::setKeyEchoMode(false); }

    // The raw texts are the account names of stored items, so changing one would leave a secret
    // out of reach under its old name. The list also fixes the order of the cases.
    void keysKeepTheirAccountsAndOrder()
    {
        QStringList accounts;
        for (SecretKey key : RawValues::allCases<SecretKey>())
            accounts << RawValues::text(key);
        QCOMPARE(accounts,
                 QStringList({"ntfyTopic", "ntfyAccessToken", "telegramBotToken", "discordWebhookURL",
                              "genericWebhookURL", "ftpPassword", "sftpPassword"}));
        QCOMPARE(KeychainSecretStore::defaultService(), service);
    }

    // A first write adds only after the update found nothing; a second write is an update.
    void writeUpdatesThenAdds()
    {
        auto backend = std::make_shared<FakeKeychainBackend>();
        KeychainSecretStore store(backend);
        QCOMPARE(store.service(), service);

        store.setValue(QStringLiteral("tök-1"), SecretKey::ntfyAccessToken);
        // The update finds no item, so the store goes on to add. No read comes first: the update's
        // own answer tells whether the item exists.
        QCOMPARE(backend->calls,
                 QStringList({"update " + service + " ntfyAccessToken", "add " + service + " ntfyAccessToken"}));
        // The text is stored as UTF-8, where ö becomes the two bytes C3 B6.
        QCOMPARE(backend->items.value(item(SecretKey::ntfyAccessToken)), QByteArray("t\xc3\xb6k-1"));

        backend->calls.clear();
        store.setValue(QStringLiteral("tok-2"), SecretKey::ntfyAccessToken);
        // Compared before the reads below, which add calls of their own to the log.
        QCOMPARE(backend->calls, QStringList({"update " + service + " ntfyAccessToken"}));
        QCOMPARE(store.value(SecretKey::ntfyAccessToken), QStringLiteral("tok-2"));
        QCOMPARE(store.value(SecretKey::ntfyTopic), std::nullopt);
    }

    void missingOrEmptyValueDeletes_data()
    {
        QTest::addColumn<bool>("stored");
        QTest::addColumn<std::optional<QString>>("value");
        // An optional holding an empty string and an empty optional are different values; both
        // must lead to the same deletion.
        QTest::newRow("empty text over a stored item") << true << std::optional<QString>(QString());
        QTest::newRow("no text over a stored item") << true << std::optional<QString>();
        QTest::newRow("empty text, nothing stored") << false << std::optional<QString>(QString());
        QTest::newRow("no text, nothing stored") << false << std::optional<QString>();
    }

    void missingOrEmptyValueDeletes()
    {
        QFETCH(bool, stored);
        QFETCH(std::optional<QString>, value);
        auto backend = std::make_shared<FakeKeychainBackend>();
        if (stored)
            backend->items.insert(item(SecretKey::ftpPassword), QByteArray("hunter2"));
        KeychainSecretStore store(backend);

        store.setValue(value, SecretKey::ftpPassword);
        // One remove and nothing else, also when no item exists: finding nothing to delete is not
        // an error.
        QCOMPARE(backend->calls, QStringList({"remove " + service + " ftpPassword"}));
        QCOMPARE(store.value(SecretKey::ftpPassword), std::nullopt);
    }

    // A space is a value, not an empty text: it is stored as it is.
    void whiteSpaceIsStored()
    {
        auto backend = std::make_shared<FakeKeychainBackend>();
        KeychainSecretStore store(backend);
        store.setValue(QStringLiteral(" "), SecretKey::sftpPassword);
        QCOMPARE(store.value(SecretKey::sftpPassword), QStringLiteral(" "));
    }

    void unreadableValueIsCorrupt_data()
    {
        QTest::addColumn<std::optional<QByteArray>>("stored");
        // FF occurs nowhere in UTF-8, C3 announces a second byte that does not come, and ED A0 80
        // would encode the surrogate U+D800. A lenient decoder would put replacement characters
        // there and return a wrong secret without a word.
        QTest::newRow("invalid UTF-8 byte") << std::optional<QByteArray>(QByteArray("ab\xff"));
        QTest::newRow("truncated sequence") << std::optional<QByteArray>(QByteArray("caff\xc3"));
        QTest::newRow("encoded surrogate") << std::optional<QByteArray>(QByteArray("\xed\xa0\x80"));
        QTest::newRow("not data") << std::optional<QByteArray>();
    }

    // The item stays where it is, and the next write replaces it.
    void unreadableValueIsCorrupt()
    {
        QFETCH(std::optional<QByteArray>, stored);
        auto backend = std::make_shared<FakeKeychainBackend>();
        backend->items.insert(item(SecretKey::telegramBotToken), stored);
        KeychainSecretStore store(backend);

        const auto error = errorOf([&] { store.value(SecretKey::telegramBotToken); });
        QVERIFY(error);
        QCOMPARE(*error, SecretStoreError::corruptValue(SecretKey::telegramBotToken));
        QVERIFY(backend->items.contains(item(SecretKey::telegramBotToken)));

        store.setValue(QStringLiteral("123:abc"), SecretKey::telegramBotToken);
        QCOMPARE(store.value(SecretKey::telegramBotToken), QStringLiteral("123:abc"));
    }

    void otherStatusesFail_data()
    {
        QTest::addColumn<QString>("failingCall");
        QTest::addColumn<std::optional<QString>>("value");
        QTest::addColumn<QStringList>("expectedCalls");
        // Named with their type because a row's value must have exactly the type of its column; a
        // bare std::nullopt or QString would not match.
        const std::optional<QString> none;
        const std::optional<QString> text = QStringLiteral("secret");
        QTest::newRow("read") << "copy" << none << QStringList{"copy"};
        QTest::newRow("update: no add after it") << "update" << text << QStringList{"update"};
        QTest::newRow("add") << "add" << text << QStringList{"update", "add"};
        QTest::newRow("delete") << "remove" << none << QStringList{"remove"};
    }

    // Every status but success and item-not-found throws with that status and leaves the
    // item as it was.
    void otherStatusesFail()
    {
        QFETCH(QString, failingCall);
        QFETCH(std::optional<QString>, value);
        QFETCH(QStringList, expectedCalls);
        auto backend = std::make_shared<FakeKeychainBackend>();
        backend->failures.insert(failingCall, -25291);
        backend->messages.insert(-25291, QStringLiteral("no keychain"));
        // For the add row the item must be missing: with one present, update would succeed and add
        // would not be called.
        if (failingCall != QLatin1String("add"))
            backend->items.insert(item(SecretKey::discordWebhookURL), QByteArray("https://old"));
        KeychainSecretStore store(backend);

        const auto error = errorOf([&] {
            if (failingCall == QLatin1String("copy"))
                store.value(SecretKey::discordWebhookURL);
            else
                store.setValue(value, SecretKey::discordWebhookURL);
        });
        QVERIFY(error);
        QCOMPARE(*error, SecretStoreError::keychain(-25291));
        QCOMPARE(error->description().text(), QStringLiteral("secrets.error.keychain -25291 no keychain"));

        QStringList calls;
        // A log entry holds the call, the service and the account; the section up to the first
        // space keeps just the call's name.
        for (const QString& call : std::as_const(backend->calls))
            calls << call.section(QLatin1Char(' '), 0, 0);
        QCOMPARE(calls, expectedCalls);
        if (failingCall != QLatin1String("add"))
            QCOMPARE(backend->items.value(item(SecretKey::discordWebhookURL)), QByteArray("https://old"));
        else
            QVERIFY(!backend->items.contains(item(SecretKey::discordWebhookURL)));
    }

    // Status first, with its sign, then the keychain's words or the fallback text; the
    // secret and the key's name never appear.
    void errorTexts_data()
    {
        QTest::addColumn<qint32>("status");
        QTest::addColumn<QString>("words");
        QTest::addColumn<QString>("expected");
        QTest::newRow("negative, with words") << -25293 << "denied" << "secrets.error.keychain -25293 denied";
        QTest::newRow("positive, with words") << 7 << "odd" << "secrets.error.keychain 7 odd";
        QTest::newRow("no words") << -26276 << "" << "secrets.error.keychain -26276 secrets.error.unknown";
    }

    void errorTexts()
    {
        QFETCH(qint32, status);
        QFETCH(QString, words);
        QFETCH(QString, expected);
        auto backend = std::make_shared<FakeKeychainBackend>();
        // Failing update is enough, since writing a non-empty text starts with it.
        backend->failures.insert(QStringLiteral("update"), status);
        // An empty column leaves the fake without words for the status, which brings in the
        // fallback text.
        if (!words.isEmpty())
            backend->messages.insert(status, words);
        KeychainSecretStore store(backend);
        const auto error = errorOf([&] { store.setValue(QStringLiteral("s3cr3t"), SecretKey::ntfyTopic); });
        QVERIFY(error);
        const L10n::LocalizedString description = error->description();
        QCOMPARE(description.key, QStringLiteral("secrets.error.keychain %lld %@"));
        // The status is a 32-bit number, but %lld stands for a 64-bit one, so it has to be widened
        // before it becomes an argument.
        QCOMPARE(description.arguments.value(0).typeId(), QMetaType::LongLong);
        QCOMPARE(description.text(), expected);
        QVERIFY(!QString::fromLatin1(error->what()).contains(QLatin1String("s3cr3t")));
        QVERIFY(!description.text().contains(QLatin1String("ntfyTopic")));
        QCOMPARE(error->problemCode(), ProblemCode::keychainUnexpectedStatus);
        // For -25293 this is "osstatus-25293"; the sign is part of it.
        QCOMPARE(error->problemDetail(), QStringLiteral("osstatus") + QString::number(status));

        // The expected text has no arguments, so the corrupt error does not name its key either.
        const SecretStoreError corrupt = SecretStoreError::corruptValue(SecretKey::ntfyTopic);
        QCOMPARE(corrupt.description(), (L10n::LocalizedString{QStringLiteral("secrets.error.corrupt"), {}}));
        QCOMPARE(corrupt.problemCode(), ProblemCode::keychainValueCorrupt);
    }

    void errorEquality()
    {
        // The message is not part of the comparison: the same status makes the errors equal.
        QCOMPARE(SecretStoreError::keychain(-1, L10n::LocalizedString{QStringLiteral("a"), {}}),
                 SecretStoreError::keychain(-1));
        QVERIFY(!(SecretStoreError::keychain(-1) == SecretStoreError::keychain(1)));
        QVERIFY(!(SecretStoreError::corruptValue(SecretKey::ntfyTopic)
                  == SecretStoreError::corruptValue(SecretKey::ftpPassword)));
        // The kind of error counts too, so a keychain error with status 0 does not pass for a
        // corrupt value.
        QVERIFY(!(SecretStoreError::keychain(0) == SecretStoreError::corruptValue(SecretKey::ntfyTopic)));
    }

    void servicesAreSeparate()
    {
        // Both stores work on one backend and differ only in the service, so the same key names
        // two separate items.
        auto backend = std::make_shared<FakeKeychainBackend>();
        KeychainSecretStore application(backend);
        KeychainSecretStore other(backend, QStringLiteral("Other.secrets"));
        application.setValue(QStringLiteral("mine"), SecretKey::ntfyTopic);

        QCOMPARE(other.value(SecretKey::ntfyTopic), std::nullopt);
        // Deleting in the other service, where nothing is stored yet, must leave the first store's
        // item alone.
        other.setValue(QString(), SecretKey::ntfyTopic);
        other.setValue(QStringLiteral("theirs"), SecretKey::ntfyTopic);
        QCOMPARE(application.value(SecretKey::ntfyTopic), QStringLiteral("mine"));
        QCOMPARE(other.value(SecretKey::ntfyTopic), QStringLiteral("theirs"));
    }

    void inMemoryStore()
    {
        // The empty initial text must not become an entry, just as setValue() with an empty text
        // leaves none.
        InMemorySecretStore store(
            {{SecretKey::ftpPassword, QStringLiteral("pw")}, {SecretKey::sftpPassword, QString()}});
        QCOMPARE(store.value(SecretKey::ftpPassword), QStringLiteral("pw"));
        QCOMPARE(store.value(SecretKey::sftpPassword), std::nullopt);
        store.setValue(QStringLiteral(" "), SecretKey::ntfyTopic);
        store.setValue(QString(), SecretKey::ftpPassword);
        store.setValue(std::nullopt, SecretKey::sftpPassword);
        QCOMPARE(store.storage(), (QHash<SecretKey, QString>{{SecretKey::ntfyTopic, QStringLiteral(" ")}}));
    }
};

VELTRANE_GUILESS_TEST_MAIN(SecretStoreTest)
#include "tst_secretstore.moc"

#include "Settings/KeychainSecretStore.h"
#include "Settings/SecretStoreError.h"
#include "Support/TestProgram/TestMain.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QTest>
#include <QUuid>

// One round trip through the desktop's secret service. It runs where a secret service
// answers on the session bus (the test command starts a private bus with an unlocked
// keyring for it) and is skipped with the reason everywhere else.
class KeychainLiveTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        const QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            QSKIP("no session bus: the live keychain test needs one with a secret service");
        if (!bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")))
            QSKIP("no secret service answers on the session bus (org.freedesktop.secrets)");
    }

    void roundTrip()
    {
        try {
            checkRoundTrip();
        } catch (const SecretStoreError& error) {
            QFAIL(error.what());
        }
    }

private:
    void checkRoundTrip()
    {
        // A service of its own, so nothing of the user's is ever touched.
        const QString service =
            QStringLiteral("Brenhold.Veltrane.secrets.test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        KeychainSecretStore store(service);
        KeychainSecretStore neighbour(service + QStringLiteral(".other"));

        QCOMPARE(store.value(SecretKey::ntfyAccessToken), std::nullopt);
        store.setValue(QStringLiteral("tök én"), SecretKey::ntfyAccessToken);
        QCOMPARE(store.value(SecretKey::ntfyAccessToken), QStringLiteral("tök én"));
        QCOMPARE(neighbour.value(SecretKey::ntfyAccessToken), std::nullopt);
        QCOMPARE(store.value(SecretKey::ntfyTopic), std::nullopt);

        store.setValue(QStringLiteral("second"), SecretKey::ntfyAccessToken);
        QCOMPARE(store.value(SecretKey::ntfyAccessToken), QStringLiteral("second"));

        store.setValue(QString(), SecretKey::ntfyAccessToken);
        QCOMPARE(store.value(SecretKey::ntfyAccessToken), std::nullopt);
        store.setValue(std::nullopt, SecretKey::ntfyAccessToken); // nothing left to delete
    }
};

VELTRANE_GUILESS_TEST_MAIN(KeychainLiveTest)
#include "tst_keychainlive.moc"

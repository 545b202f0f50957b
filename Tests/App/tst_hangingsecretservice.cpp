#include "App/AppServices.h"
#include "Settings/AppSettings.h"
#include "Shell/ContentView.h"
#include "Support/Fixtures/TemporaryHome.h"
#include "Support/TestProgram/TestMain.h"
#include "ViewModel/IPSWViewModel.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QTest>

#include <atomic>

namespace {

// Owns the desktop's secret service names on the session bus and never answers a call.
class SilentSecretService final : public QDBusVirtualObject
{
public:
    std::atomic<int> calls = 0;

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage&, const QDBusConnection&) override
    {
        ++calls;
        return true; // taken, and no reply ever goes out
    }
};

} // namespace

// The real services and main window on a session bus whose secret service hangs: the window
// is up at once, with the secrets still on their way. Run without a network (the window's
// first catalogue load fails at once) through isolated-session.sh.
class HangingSecretServiceTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void theWindowShowsWhileTheSecretServiceHangs()
    {
        if (qEnvironmentVariableIsEmpty("VELTRANE_ISOLATED_SESSION"))
            QSKIP("needs a private session bus and a network namespace of its own (isolated-session.sh)");
        TemporaryHome home;
        QVERIFY(home.isValid());
        QDBusConnection bus = QDBusConnection::sessionBus();
        QVERIFY2(bus.isConnected(), qPrintable(bus.lastError().message()));
        SilentSecretService service;
        QVERIFY(bus.registerVirtualObject(QStringLiteral("/"), &service, QDBusConnection::SubPath));
        for (const char* name : {"org.freedesktop.secrets", "org.kde.kwalletd5", "org.kde.kwalletd6"})
            QVERIFY(bus.registerService(QString::fromLatin1(name)));
        // The fake does hang: a call to it gets no answer.
        const QDBusMessage probe =
            bus.call(QDBusMessage::createMethodCall(
                         QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
                         QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("GetAll")),
                     QDBus::BlockWithGui, 200);
        QCOMPARE(probe.type(), QDBusMessage::ErrorMessage);

        QElapsedTimer clock;
        clock.start();
        qint64 shownAfter = -1;
        {
            AppServices services;
            ContentView::Inputs inputs{services.viewModel(), services.settings(), services.loadGate(),
                                       services.destinationProbing()};
            ContentView window(std::move(inputs));
            window.resize(1280, 820);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            shownAfter = clock.elapsed();
            // The secrets were asked for and have not come.
            QTRY_VERIFY(service.calls > 0);
            QVERIFY(services.settings().areSecretsPending());
        }
        // About half a second in a sanitised debug build (a quarter of it the settings' wait
        // for a quick answer); a start that waited for one secret would take the keychain's
        // whole call limit. The bound leaves room for a busy machine below that.
        qInfo("window shown after %lld ms", shownAfter);
        QVERIFY2(shownAfter < 2000, qPrintable(QStringLiteral("window shown after %1 ms").arg(shownAfter)));
    }
};

VELTRANE_TEST_MAIN(HangingSecretServiceTest)
#include "tst_hangingsecretservice.moc"

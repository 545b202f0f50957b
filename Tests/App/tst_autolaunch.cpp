#include "Platform/SingleInstance.h"
#include "Support/Fixtures/TemporaryHome.h"
#include "Support/TestProgram/TestMain.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

// The built application started by the schedule while another copy listens: it hands the
// run over and exits at once, before it touches any state.
class AutoLaunchTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void aScheduledStartHandsTheRunToTheRunningCopy_data()
    {
        QTest::addColumn<bool>("platformGiven");
        QTest::newRow("offscreen platform given") << true;
        QTest::newRow("no display, no platform") << false;
    }

    void aScheduledStartHandsTheRunToTheRunningCopy()
    {
        QFETCH(bool, platformGiven);
        TemporaryHome home;
        QVERIFY(home.isValid());
        int requests = 0;
        const auto listener = SingleInstance::observeScheduledRunRequests([&] { ++requests; });
        QVERIFY(listener->isListening());

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        if (platformGiven)
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        else
            environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        QProcess application;
        application.setProcessEnvironment(environment);
        application.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        application.start(QStringLiteral(VELTRANE_APPLICATION), {QStringLiteral("--auto-launch")});
        QVERIFY2(application.waitForStarted(), qPrintable(application.errorString()));
        // The event loop keeps running, so the listener takes the request meanwhile.
        QTRY_VERIFY_WITH_TIMEOUT(application.state() == QProcess::NotRunning, 60000);

        QCOMPARE(application.exitStatus(), QProcess::NormalExit);
        QCOMPARE(application.exitCode(), 0);
        QTRY_COMPARE(requests, 1);
        // It ended before its services were made: no preferences, no state.
        QVERIFY(!QFileInfo::exists(home.filePath(QStringLiteral("Library"))));
    }

    // Alone, with the access to the library undetermined (nothing protected can be probed
    // in a fresh home), a scheduled start runs the check itself, records its report and
    // quits. The catalogue service is out of reach: the run ends on its failure.
    void aLoneScheduledStartRunsTheCheckAndQuits()
    {
        TemporaryHome home;
        QVERIFY(home.isValid());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        for (const char* proxy : {"http_proxy", "https_proxy", "all_proxy"})
            environment.insert(QString::fromLatin1(proxy), QStringLiteral("http://127.0.0.1:9"));
        QProcess application;
        application.setProcessEnvironment(environment);
        application.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        application.start(QStringLiteral(VELTRANE_APPLICATION), {QStringLiteral("--auto-launch")});
        QVERIFY2(application.waitForStarted(), qPrintable(application.errorString()));
        QTRY_VERIFY_WITH_TIMEOUT(application.state() == QProcess::NotRunning, 90000);
        QCOMPARE(application.exitStatus(), QProcess::NormalExit);
        QCOMPARE(application.exitCode(), 0);

        QFile preferences(home.filePath(QStringLiteral("Library/Preferences/Brenhold.Veltrane.json")));
        QVERIFY(preferences.open(QIODevice::ReadOnly));
        QVERIFY(
            QJsonDocument::fromJson(preferences.readAll()).object().contains(QStringLiteral("lastAutoLaunchReport")));
    }

    // A later launch with a link, as the desktop starts it for a veltrane:// link, hands the
    // link to the running copy and exits before it makes anything.
    void aLaterLaunchHandsItsLinkToTheRunningCopy()
    {
        TemporaryHome home;
        QVERIFY(home.isValid());
        int requests = 0;
        QList<std::optional<QUrl>> opened;
        const auto listener = SingleInstance::observeScheduledRunRequests([&] { ++requests; });
        listener->setOpenHandler([&](std::optional<QUrl> url) { opened << url; });
        QVERIFY(listener->isListening());

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QProcess application;
        application.setProcessEnvironment(environment);
        application.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        application.start(QStringLiteral(VELTRANE_APPLICATION),
                          {QStringLiteral("veltrane://firmware?model=iPhone15,2")});
        QVERIFY2(application.waitForStarted(), qPrintable(application.errorString()));
        QTRY_VERIFY_WITH_TIMEOUT(application.state() == QProcess::NotRunning, 60000);

        QCOMPARE(application.exitStatus(), QProcess::NormalExit);
        QCOMPARE(application.exitCode(), 0);
        QTRY_COMPARE(opened.size(), 1);
        QCOMPARE(opened.first(), std::optional<QUrl>(QUrl("veltrane://firmware?model=iPhone15,2")));
        QCOMPARE(requests, 0);
        QVERIFY(!QFileInfo::exists(home.filePath(QStringLiteral("Library"))));
    }
};

VELTRANE_GUILESS_TEST_MAIN(AutoLaunchTest)
#include "tst_autolaunch.moc"

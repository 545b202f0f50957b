// The crash report writer in a process that dies on purpose, and the next start's
// submission of its report to the local HTTPS server: once, and only with consent.
#include "Diagnostics/CrashReportSubmitter.h"
#include "Diagnostics/CrashReportWriter.h"
#include "Diagnostics/DiagnosticsReporter.h"
#include "Diagnostics/UserDefaultsDiagnosticsSettings.h"
#include "Platform/InMemoryUserDefaults.h"
#include "Support/Fixtures/LocalHttpsServer.h"
#include "Support/Fixtures/TemporaryHome.h"
#include "Support/TestProgram/TestMain.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

namespace {

// Runs the child; true when it ended by a signal, as a crash does.
bool crashChild(const QString& folder, const QString& how)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QStringLiteral(CRASHING_CHILD), {folder, how});
    return child.waitForFinished(60000) && child.exitStatus() == QProcess::CrashExit;
}

QStringList reportsIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestCrashReportWriter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void crashLeavesOneReport_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("type");
        QTest::newRow("invalid access") << "segv" << "EXC_BAD_ACCESS (SIGSEGV)";
        QTest::newRow("abort") << "abort" << "EXC_CRASH (SIGABRT)";
        QTest::newRow("arithmetic") << "fpe" << "EXC_ARITHMETIC (SIGFPE)";
    }

    void crashLeavesOneReport()
    {
        QFETCH(QString, how);
        QFETCH(QString, type);
        TemporaryHome home;
        QVERIFY(home.isValid());
        const QString folder = home.filePath(QStringLiteral("Library/Logs/DiagnosticReports"));
        QVERIFY(crashChild(folder, how));

        // One complete report under the name the submitter looks for; no partial file.
        const QStringList reports = reportsIn(folder);
        QCOMPARE(reports.size(), 1);
        QVERIFY2(QRegularExpression(QStringLiteral("\\AVeltrane-\\d{4}-\\d\\d-\\d\\d-\\d{6}-\\d+\\.ips\\z"))
                     .match(reports.first())
                     .hasMatch(),
                 qPrintable(reports.first()));
        const QByteArray text = readFile(QDir(folder).filePath(reports.first()));
        const qsizetype lineEnd = text.indexOf('\n');
        QVERIFY(lineEnd > 0);
        const QJsonObject header = QJsonDocument::fromJson(text.left(lineEnd)).object();
        QCOMPARE(header.value(QStringLiteral("app_name")).toString(), QStringLiteral("Veltrane"));
        QCOMPARE(header.value(QStringLiteral("app_version")).toString(), QStringLiteral("1.6.0"));
        QCOMPARE(header.value(QStringLiteral("build_version")).toString(), QStringLiteral("160"));
        QJsonParseError error{};
        const QJsonObject body = QJsonDocument::fromJson(text.mid(lineEnd + 1), &error).object();
        QCOMPARE(error.error, QJsonParseError::NoError);
        QCOMPARE(body.value(QStringLiteral("exception")).toObject().value(QStringLiteral("type")).toString(), type);
        QCOMPARE(body.value(QStringLiteral("app_version")).toString(), QStringLiteral("1.6.0"));

        // The backtrace goes through the child's own code.
        const QJsonArray frames = body.value(QStringLiteral("threads"))
                                      .toArray()
                                      .first()
                                      .toObject()
                                      .value(QStringLiteral("frames"))
                                      .toArray();
        const QJsonArray images = body.value(QStringLiteral("usedImages")).toArray();
        QVERIFY(frames.size() >= 2);
        bool throughChild = false;
        for (const QJsonValue frame : frames) {
            const int image = frame.toObject().value(QStringLiteral("imageIndex")).toInt(-1);
            if (image >= 0 && image < images.size()
                && images.at(image).toObject().value(QStringLiteral("path")).toString()
                    == QFileInfo(QStringLiteral(CRASHING_CHILD)).canonicalFilePath())
                throughChild = true;
        }
        QVERIFY2(throughChild, text.constData());
        if (how == QLatin1String("segv")) {
            // The first frame is the faulting instruction, in the child.
            const int image = frames.first().toObject().value(QStringLiteral("imageIndex")).toInt(-1);
            QCOMPARE(images.at(image).toObject().value(QStringLiteral("name")).toString(),
                     QStringLiteral("crashing_child"));
        }

        // The submitter reads it and summarises the exception and the frames only.
        const QList<PendingCrashReport> pending =
            CrashReportSubmitter::pendingCrashReports({}, folder, QDateTime::currentDateTimeUtc());
        QCOMPARE(pending.size(), 1);
        QCOMPARE(pending.first().name, reports.first());
        const QStringList lines = pending.first().text.split(QLatin1Char('\n'));
        QCOMPARE(lines.value(0), QStringLiteral("Automatic crash summary for Veltrane"));
        QCOMPARE(lines.value(1), QStringLiteral("Exception Type: ") + type);
        QCOMPARE(lines.value(2), QStringLiteral("Thread 0 Crashed:"));
        QCOMPARE(lines.size(), 3 + std::min<qsizetype>(frames.size(), CrashReportSubmitter::maxFrames));
        QVERIFY2(QRegularExpression(QStringLiteral("\\A0 image\\d+ unsymbolicated \\+ [1-9]\\d*\\z"))
                     .match(lines.value(3))
                     .hasMatch(),
                 qPrintable(lines.value(3)));
        QVERIFY(!pending.first().text.contains(QLatin1Char('/')));
    }

    void noCrashNoReport()
    {
        TemporaryHome home;
        QVERIFY(home.isValid());
        const QString folder = home.filePath(QStringLiteral("Library/Logs/DiagnosticReports"));
        QProcess child;
        child.start(QStringLiteral(CRASHING_CHILD), {folder, QStringLiteral("none")});
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        QVERIFY(QFileInfo(folder).isDir());
        QCOMPARE(QFileInfo(folder).permissions() & 0x0077, QFileDevice::Permissions());
        QCOMPARE(reportsIn(folder), QStringList());
    }

    void liveOptionsWriteWhereTheSubmitterReads()
    {
        TemporaryHome home;
        QVERIFY(home.isValid());
        QCOMPARE(CrashReportWriter::Options::live().folder, CrashReportSubmitter::defaultFolder());
        QCOMPARE(CrashReportWriter::Options::live().folder,
                 home.filePath(QStringLiteral("Library/Logs/DiagnosticReports")));
        QCOMPARE(CrashReportWriter::Options::live().name, CrashReportSubmitter::ApplicationNames().displayName);
    }

    void nextStartSendsTheReportOnceWithConsentOnly()
    {
        TemporaryHome home;
        QVERIFY(home.isValid());
        QVERIFY(crashChild(CrashReportSubmitter::defaultFolder(), QStringLiteral("segv")));
        const QStringList reports = reportsIn(CrashReportSubmitter::defaultFolder());
        QCOMPARE(reports.size(), 1);

        LocalHttpsServer server;
        QVERIFY(server.start());
        server.on("POST", QStringLiteral("/api/diagnostics"),
                  [](const LocalHttpsServer::Request&) { return LocalHttpsServer::Response::text(201); });
        DiagnosticsReporter reporter(server.url(QStringLiteral("/api/diagnostics")),
                                     LocalHttpsServer::clientConfiguration());
        InMemoryUserDefaults defaults;
        UserDefaultsDiagnosticsSettings settings(defaults);
        CrashReportSubmitter submitter(settings, reporter, {});

        // Without consent nothing is read or sent.
        QCoro::waitFor(submitter.submitCrashReports());
        QCOMPARE(server.requestCount(), 0);
        QVERIFY(settings.reportedCrashFiles().isEmpty());

        settings.setDiagnosticsConsent(true);
        QCoro::waitFor(submitter.submitCrashReports());
        QCOMPARE(server.requestCount(), 1);
        const QJsonObject sent = QJsonDocument::fromJson(server.requests().first().body).object();
        QCOMPARE(sent.value(QStringLiteral("kind")).toString(), QStringLiteral("crash"));
        QVERIFY(sent.value(QStringLiteral("report"))
                    .toString()
                    .startsWith(QStringLiteral("Automatic crash summary for Veltrane\n"
                                               "Exception Type: EXC_BAD_ACCESS (SIGSEGV)\nThread 0 Crashed:\n")));
        QCOMPARE(settings.reportedCrashFiles(), reports);

        // The start after that sends nothing again.
        QCoro::waitFor(submitter.submitCrashReports());
        QCOMPARE(server.requestCount(), 1);
    }
};

VELTRANE_TEST_MAIN(TestCrashReportWriter)
#include "tst_crashreportwriter.moc"

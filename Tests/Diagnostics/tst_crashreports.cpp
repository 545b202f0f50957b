/*
 * Tests what is taken from crash reports on disk and sent on, and how the sent ones are
 * remembered. A report is cut down to a short summary, from JSON or plain text, in which a symbol
 * or frame with unexpected characters is left out. A scan of a folder picks the recent reports not
 * yet settled, newest first. submitCrashReports() posts them while consent lasts and appends the
 * settled names to a capped list in the settings. The scan and submission tests write real files
 * with set times into a temporary folder, and a scripted poster stands in for the network.
 */
#include "Diagnostics/CrashReportSubmitter.h"
#include "Diagnostics/DiagnosticsReportPosting.h"
#include "Diagnostics/UserDefaultsDiagnosticsSettings.h"
#include "Platform/InMemoryUserDefaults.h"
#include "Support/Fixtures/TaskOutcome.h"
#include "Support/TestProgram/TestMain.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

#include <sys/stat.h>

namespace {

// One fixed moment serves both as the time of the scan and as the base of the file times, so the
// age limit can be tested to the second.
const QDateTime scanTime = QDateTime::fromString(QStringLiteral("2026-03-01T12:00:00Z"), Qt::ISODate);

// Answers each report with the next scripted status (none: no answer) and records it.
class ScriptedPoster final : public DiagnosticsReportPosting
{
public:
    QCoro::Task<std::optional<int>> postReport(QString report, QString kind, QString code, QString variant) override
    {
        sent.append({report, kind, code, variant});
        // Once the script runs out, every further report is answered with 200, so a row may leave
        // its list empty.
        const std::optional<int> status = statuses.isEmpty() ? std::optional<int>(200) : statuses.takeFirst();
        // Runs before the status is handed back, so a change it makes, such as turning consent
        // off, is in place when the submitter goes on.
        if (afterPost)
            afterPost(sent.size());
        co_return status;
    }

    QList<QStringList> sent;
    QList<std::optional<int>> statuses;
    std::function<void(qsizetype count)> afterPost;
};

// A short write counts as a failure too, so a test never goes on with a half-written report.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Sets the file's modification time with touch -d, as a crash reporter's write would.
bool touch(const QString& path, const QDateTime& modified)
{
    QProcess process;
    process.start(QStringLiteral("touch"),
                  {QStringLiteral("-d"), QStringLiteral("@%1").arg(modified.toSecsSinceEpoch()), path});
    // The exit code means something only if the process ended normally, so all three are checked.
    // A file left with the current time would make the age tests wrong.
    return process.waitForFinished() && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Builds three threads with one frame each, whose symbol and offset name the thread: thread 2
// gives thread2_main and 4098. A negative argument leaves the faultingThread key out instead of
// writing a negative index.
QByteArray jsonReport(int faultingThread)
{
    QJsonArray threads;
    for (int thread = 0; thread < 3; ++thread) {
        QJsonArray frames;
        frames.append(QJsonObject{{QStringLiteral("imageIndex"), 1},
                                  {QStringLiteral("imageOffset"), 4096 + thread},
                                  {QStringLiteral("symbol"), QStringLiteral("thread%1_main").arg(thread)}});
        threads.append(QJsonObject{{QStringLiteral("frames"), frames}});
    }
    QJsonObject body{{QStringLiteral("threads"), threads},
                     {QStringLiteral("exception"), QJsonObject{{QStringLiteral("type"), QStringLiteral("EXC_CRASH")}}}};
    if (faultingThread >= 0)
        body.insert(QStringLiteral("faultingThread"), faultingThread);
    // The compact form matters to jsonSummaryPicksTheFaultingThread_data(), which edits this text.
    // QJsonObject sorts its keys, so without faultingThread the text begins with {"exception".
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

} // namespace

class TestCrashReports : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void safeCrashField_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<bool>("safe");
        QTest::newRow("symbol with every allowed sign")
            << QJsonValue(QStringLiteral("ns::Type<int>::run() + 12 $x:y_z.w-v")) << true;
        // 240 characters is the longest field accepted; the next row is one over.
        QTest::newRow("240 characters") << QJsonValue(QString(240, QLatin1Char('a'))) << true;
        QTest::newRow("241 characters") << QJsonValue(QString(241, QLatin1Char('a'))) << false;
        // A slash suggests a file path, which can contain a user's name, so the whole field is
        // refused, not just trimmed.
        QTest::newRow("slash") << QJsonValue(QStringLiteral("/Users/me/lib")) << false;
        QTest::newRow("at sign") << QJsonValue(QStringLiteral("me@example.com")) << false;
        QTest::newRow("square bracket") << QJsonValue(QStringLiteral("-[NSObject foo]")) << false;
        // A pattern that ends in $ would let this through, since $ also matches just before a
        // final line break. An accepted break could start a new line in the summary.
        QTest::newRow("line break") << QJsonValue(QStringLiteral("main\n")) << false;
        QTest::newRow("empty") << QJsonValue(QString()) << false;
        // Only strings qualify; a number is not converted to text.
        QTest::newRow("number") << QJsonValue(12) << false;
    }

    void safeCrashField()
    {
        QFETCH(QJsonValue, value);
        QFETCH(bool, safe);
        const std::optional<QString> field = CrashReportSubmitter::safeCrashField(value);
        QCOMPARE(field.has_value(), safe);
        // An accepted field comes back unchanged.
        if (safe)
            QCOMPARE(*field, value.toString());
    }

    void jsonSummaryMatchesGolden()
    {
        QJsonArray frames;
        frames.append(QJsonObject{{QStringLiteral("imageIndex"), 0},
                                  {QStringLiteral("imageOffset"), 1234},
                                  {QStringLiteral("symbol"), QStringLiteral("CatalogModel::load() + 8")}});
        // The symbol has a slash and so becomes "unsymbolicated", and the missing offset becomes
        // 0. The image index is valid and is kept.
        frames.append(
            QJsonObject{{QStringLiteral("imageIndex"), 2}, {QStringLiteral("symbol"), QStringLiteral("a/b")}});
        // A negative index and a fractional offset are both replaced by 0, and the frame keeps its
        // place in the list.
        frames.append(QJsonObject{{QStringLiteral("imageIndex"), -1}, {QStringLiteral("imageOffset"), 1.5}});
        // There is no faultingThread here, so the thread marked as triggered is used, the second
        // one. The signal and procPath are there to show that they do not reach the summary.
        const QJsonObject body{
            {QStringLiteral("exception"),
             QJsonObject{{QStringLiteral("type"), QStringLiteral("EXC_BAD_ACCESS")},
                         {QStringLiteral("signal"), QStringLiteral("SIGSEGV")}}},
            {QStringLiteral("procPath"), QStringLiteral("/home/someone/Veltrane.app")},
            {QStringLiteral("threads"),
             QJsonArray{QJsonObject{},
                        QJsonObject{{QStringLiteral("triggered"), true}, {QStringLiteral("frames"), frames}}}},
        };
        // The report starts with a one-line JSON header followed by the body, so the text as a
        // whole is not one JSON document.
        const QString report = QStringLiteral("{\"app_name\":\"Veltrane\",\"bug_type\":\"309\"}\n")
            + QString::fromUtf8(QJsonDocument(body).toJson());

        // The heading says thread 0 although the frames come from the thread at index 1: its
        // wording is fixed. In frame 0 the "+ 8" belongs to the symbol, and the image offset 1234
        // is added after it.
        QCOMPARE(CrashReportSubmitter::crashSummary(report),
                 QStringLiteral("Automatic crash summary for Veltrane\n"
                                "Exception Type: EXC_BAD_ACCESS\n"
                                "Thread 0 Crashed:\n"
                                "0 image0 CatalogModel::load() + 8 + 1234\n"
                                "1 image2 unsymbolicated + 0\n"
                                "2 image0 unsymbolicated + 0"));
    }

    void jsonSummaryPicksTheFaultingThread_data()
    {
        QTest::addColumn<QByteArray>("report");
        QTest::addColumn<QString>("frameLine");
        QTest::newRow("faultingThread 2") << jsonReport(2) << "0 image1 thread2_main + 4098";
        // With neither a faultingThread nor a triggered thread, the first thread is used.
        QTest::newRow("neither: thread 0") << jsonReport(-1) << "0 image1 thread0_main + 4096";
        QByteArray negative = jsonReport(-1);
        // Puts the key into the finished text, because jsonReport() leaves it out for a negative
        // argument. A bad index does not fall back to thread 0, which might not be the one that
        // crashed.
        negative.replace("{\"exception\"", "{\"faultingThread\":-1,\"exception\"");
        QTest::newRow("negative index: no frames") << negative << "";
        // There are three threads, so index 7 points past the end.
        QByteArray outOfRange = jsonReport(7);
        QTest::newRow("index past the threads: no frames") << outOfRange << "";
    }

    void jsonSummaryPicksTheFaultingThread()
    {
        QFETCH(QByteArray, report);
        QFETCH(QString, frameLine);
        QString expected = QStringLiteral("Automatic crash summary for Veltrane\nException Type: EXC_CRASH");
        // Without frames the thread heading is left out too, so the summary ends after the
        // exception type.
        if (!frameLine.isEmpty())
            expected += QStringLiteral("\nThread 0 Crashed:\n") + frameLine;
        QCOMPARE(CrashReportSubmitter::crashSummary(QString::fromUtf8(report)), expected);
    }

    void jsonSummaryListsAtMost40Frames()
    {
        QJsonArray frames;
        for (int frame = 0; frame < 60; ++frame)
            frames.append(QJsonObject{{QStringLiteral("imageIndex"), 0}, {QStringLiteral("imageOffset"), frame}});
        // This body has no header line in front, and it is still read as JSON. It also has no
        // exception, which gives "unknown" below.
        const QJsonObject body{
            {QStringLiteral("threads"), QJsonArray{QJsonObject{{QStringLiteral("frames"), frames}}}}};
        const QStringList lines = CrashReportSubmitter::crashSummary(QString::fromUtf8(QJsonDocument(body).toJson()))
                                      .split(QLatin1Char('\n'));
        // Three lines come first: the title, the exception type and the thread heading. Then 40 of
        // the 60 frames follow, numbered 0 to 39.
        QCOMPARE(lines.size(), 3 + 40);
        QCOMPARE(lines.at(1), QStringLiteral("Exception Type: unknown"));
        QCOMPARE(lines.at(3), QStringLiteral("0 image0 unsymbolicated + 0"));
        QCOMPARE(lines.last(), QStringLiteral("39 image0 unsymbolicated + 39"));
    }

    void textSummaryMatchesGolden()
    {
        // Only the exception type and frame lines may pass. The path, user ID, exception codes and
        // registers must not appear, and frames 3 and 4 are dropped whole for their slash and at
        // sign.
        const QString report =
            QStringLiteral("Process:               Veltrane [4242]\n"
                           "Path:                  /home/someone/Applications/Veltrane.app/Contents/MacOS/Veltrane\n"
                           "User ID:               1000\n"
                           "\n"
                           "Exception Type:  EXC_BAD_ACCESS (SIGSEGV)\n"
                           "Exception Codes: KERN_INVALID_ADDRESS at 0x0000000000000010\n"
                           "\n"
                           "Thread 0 Crashed:: Dispatch queue: com.apple.main-thread\n"
                           "0   Veltrane                      0x000000010a1b2c3d CatalogModel::load() + 61\n"
                           "1   libstdc++.so.6                0x00007fff2a3b4c5d std::terminate() + 12\n"
                           "2   libsystem_kernel.dylib        0x00007fff2a3b4c5d __pthread_kill + 10\n"
                           "3   Veltrane                      0x000000010a1b2c3d /home/someone/secret + 1\n"
                           "4   Veltrane                      0x000000010a1b2c3d someone@example.com\n"
                           "\n"
                           "Thread 0 crashed with X86 Thread State (64-bit):\n"
                           "  rax: 0x0000000000000000  rbx: 0x00007ff7b5d4e8f0\n");
        // Kept lines are copied as they stand, with their spacing. The thread heading, which the
        // JSON summary has, is absent here.
        QCOMPARE(CrashReportSubmitter::crashSummary(report),
                 QStringLiteral("Automatic crash summary for Veltrane\n"
                                "Exception Type:  EXC_BAD_ACCESS (SIGSEGV)\n"
                                "0   Veltrane                      0x000000010a1b2c3d CatalogModel::load() + 61\n"
                                "1   libstdc++.so.6                0x00007fff2a3b4c5d std::terminate() + 12"));
    }

    void textSummarySearchesTheFirst400Lines()
    {
        QString report;
        // Each filler is followed by a blank line, and blank lines do not count. So the first
        // exception line is number 400 and is still read, while the second is number 401 and is
        // not. If blank lines counted, neither would be found.
        for (int line = 0; line < 399; ++line)
            report += QStringLiteral("filler %1\n\n").arg(line);
        report += QStringLiteral("Exception Type: EXC_CRASH\nException Type: EXC_GUARD\n");
        QCOMPARE(CrashReportSubmitter::crashSummary(report),
                 QStringLiteral("Automatic crash summary for Veltrane\nException Type: EXC_CRASH"));
        // With nothing usable the summary is the title alone. That also holds for JSON whose
        // threads are not objects: it does not even get an "unknown" exception type.
        QCOMPARE(CrashReportSubmitter::crashSummary(QString()), QStringLiteral("Automatic crash summary for Veltrane"));
        QCOMPARE(CrashReportSubmitter::crashSummary(QStringLiteral("{\"threads\": [1, 2]}")),
                 QStringLiteral("Automatic crash summary for Veltrane"));
    }

    void scanFindsPendingReportsNewestFirst()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        // The oldest time still accepted. A file at exactly this time is in, and one a second
        // older is out.
        const QDateTime cutoff = scanTime.addSecs(-CrashReportSubmitter::ageLimitSeconds);
        struct Entry
        {
            QString name;
            QByteArray bytes;
            QDateTime modified;
        };
        const QByteArray text = "Exception Type: EXC_CRASH\n";
        // Apart from the files that should be found, each entry breaks one rule: age, already
        // settled, ending, name prefix, leading dot or valid UTF-8. The ending in capitals is
        // accepted. The order here is not by time, so the result shows that the scan sorts.
        const QList<Entry> entries{
            {QStringLiteral("Veltrane-exactly-14-days.ips"), text, cutoff},
            {QStringLiteral("Veltrane-one-second-older.ips"), text, cutoff.addSecs(-1)},
            {QStringLiteral("Veltrane-capitals.IPS"), text, scanTime.addSecs(-60)},
            {QStringLiteral("Veltrane-newest.crash"), jsonReport(0), scanTime},
            {QStringLiteral("Veltrane-settled.ips"), text, scanTime},
            {QStringLiteral("Veltrane-notes.txt"), text, scanTime},
            {QStringLiteral("Othello-2026.ips"), text, scanTime},
            {QStringLiteral(".Veltrane-hidden.ips"), text, scanTime},
            {QStringLiteral("Veltrane-not-utf8.ips"), QByteArray("\xff\xfe bad"), scanTime},
            {QStringLiteral("Veltrane-middle.ips"), text, scanTime.addDays(-3)},
        };
        for (const Entry& entry : entries) {
            QVERIFY(writeFile(folder.filePath(entry.name), entry.bytes));
            // Comes after the write, which would set the time to now.
            QVERIFY(touch(folder.filePath(entry.name), entry.modified));
        }

        // A pipe named like a report: opening it would wait for a writer that never comes.
        QCOMPARE(::mkfifo(QFile::encodeName(folder.filePath(QStringLiteral("Veltrane-pipe.ips"))).constData(), 0600),
                 0);

        const QList<PendingCrashReport> pending = CrashReportSubmitter::pendingCrashReports(
            {QStringLiteral("Veltrane-settled.ips")}, folder.path(), scanTime);
        QStringList names;
        for (const PendingCrashReport& report : pending)
            names.append(report.name);
        // Times run from the scan itself through 60 seconds and 3 days back to the limit. The pipe
        // is missing because only regular files may be opened.
        QCOMPARE(names,
                 QStringList({QStringLiteral("Veltrane-newest.crash"), QStringLiteral("Veltrane-capitals.IPS"),
                              QStringLiteral("Veltrane-middle.ips"), QStringLiteral("Veltrane-exactly-14-days.ips")}));
        // The text is already the summary, so the raw contents of a report do not leave the scan.
        QCOMPARE(pending.last().text,
                 QStringLiteral("Automatic crash summary for Veltrane\nException Type: EXC_CRASH"));
        // The .crash file contains JSON, and its thread heading shows that the contents and not
        // the ending decide how it is read.
        QVERIFY(pending.first().text.contains(QStringLiteral("Thread 0 Crashed:")));

        // A folder that does not exist gives an empty list and not an error.
        QCOMPARE(CrashReportSubmitter::pendingCrashReports({}, folder.filePath(QStringLiteral("missing")), scanTime),
                 QList<PendingCrashReport>());
    }

    void submission_data()
    {
        QTest::addColumn<int>("reports");
        QTest::addColumn<QList<std::optional<int>>>("statuses");
        QTest::addColumn<int>("turnConsentOffAfter"); // 0: never
        QTest::addColumn<int>("recordedBefore");
        QTest::addColumn<int>("expectSent");
        QTest::addColumn<QStringList>("expectSettled"); // the names this pass appended
        QTest::addColumn<int>("expectRecorded");

        QStringList all;
        for (int report = 1; report <= 10; ++report)
            all.append(QStringLiteral("Veltrane-%1.ips").arg(report));
        // Answers go to the reports in order, newest first: 200, 403 and 204 settle reports 1, 3
        // and 5. Reports 2 and 4 stay unrecorded, so nothing marks them as done. All five are
        // sent, so a failed one does not stop the pass.
        QTest::newRow("2xx and 403 settle, 500 and no answer do not")
            << 5 << QList<std::optional<int>>{200, 500, 403, std::nullopt, 204} << 0 << 0 << 5
            << QStringList{all.at(0), all.at(2), all.at(4)} << 3;
        // The empty script answers 200 to all ten. 195 + 10 is 205, five over the limit, so the
        // five oldest names go.
        QTest::newRow("195 recorded and 10 settled keep the newest 200")
            << 10 << QList<std::optional<int>>{} << 0 << 195 << 10 << all << 200;
        // Consent ends during the second post. That report was already sent and so is still
        // recorded, but the third is never posted.
        QTest::newRow("consent off after the second report")
            << 5 << QList<std::optional<int>>{200, 200} << 2 << 0 << 2 << all.mid(0, 2) << 2;
    }

    void submission()
    {
        QFETCH(int, reports);
        QFETCH(QList<std::optional<int>>, statuses);
        QFETCH(int, turnConsentOffAfter);
        QFETCH(int, recordedBefore);
        QFETCH(int, expectSent);
        QFETCH(QStringList, expectSettled);
        QFETCH(int, expectRecorded);

        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        // Veltrane-1 is the newest.
        for (int report = 1; report <= reports; ++report) {
            const QString path = folder.filePath(QStringLiteral("Veltrane-%1.ips").arg(report));
            QVERIFY(writeFile(path, "Exception Type: EXC_CRASH\n"));
            // Report 1 is one minute old, report 2 two minutes, and so on, so the sending order
            // matches the numbers, the scripted statuses and the expected names.
            QVERIFY(touch(path, scanTime.addSecs(-60 * report)));
        }
        // Settled in earlier launches, oldest first.
        QStringList recorded;
        for (int name = 0; name < recordedBefore; ++name)
            recorded.append(QStringLiteral("old-%1.ips").arg(name));

        InMemoryUserDefaults defaults;
        UserDefaultsDiagnosticsSettings settings(defaults);
        // Has to be set explicitly, since without it nothing is sent, as nothingWithoutConsent()
        // shows.
        settings.setDiagnosticsConsent(true);
        settings.setReportedCrashFiles(recorded);
        ScriptedPoster poster;
        poster.statuses = statuses;
        if (turnConsentOffAfter > 0) {
            // Holds the settings by reference, so the change reaches the same object that the
            // submitter reads.
            poster.afterPost = [&settings, turnConsentOffAfter](qsizetype count) {
                if (count == turnConsentOffAfter)
                    settings.setDiagnosticsConsent(false);
            };
        }

        // The clock always gives scanTime, so the reports stay within the age limit whenever the
        // test is run.
        CrashReportSubmitter submitter(settings, poster, {folder.path(), [] { return scanTime; }, {}});
        const auto outcome = finish(submitter.submitCrashReports());
        QVERIFY(outcome->finished() && !outcome->error);

        QCOMPARE(poster.sent.size(), expectSent);
        // Every report goes out with the kind "crash" and with an empty code and variant.
        for (const QStringList& sent : std::as_const(poster.sent)) {
            QCOMPARE(sent.value(1), QStringLiteral("crash"));
            QCOMPARE(sent.value(2), QString());
            QCOMPARE(sent.value(3), QString());
        }
        const QStringList stored = settings.reportedCrashFiles();
        QCOMPARE(stored.size(), expectRecorded);
        // New names go at the end in the order they were sent, so the start of the list is always
        // the oldest.
        QCOMPARE(stored.mid(stored.size() - expectSettled.size()), expectSettled);
        // Only the row that passes the limit gets here: 195 + 10 - 200 is 5, so old-0 to old-4 are
        // gone and old-5 is first.
        if (recordedBefore + expectSettled.size() > CrashReportSubmitter::maxSettledNames)
            QCOMPARE(stored.first(),
                     recorded.at(recordedBefore + expectSettled.size() - CrashReportSubmitter::maxSettledNames));
    }

    void appendingTrimsTheOldest()
    {
        QStringList recorded;
        for (int name = 0; name < 195; ++name)
            recorded.append(QString::number(name));
        QStringList added;
        for (int name = 195; name < 205; ++name)
            added.append(QString::number(name));
        // The names 0 to 204 are 205 in all, so 0 to 4 are dropped from the front and 5 becomes
        // the first.
        const QStringList result = CrashReportSubmitter::appendSettled(recorded, added);
        QCOMPARE(result.size(), 200);
        QCOMPARE(result.first(), QStringLiteral("5"));
        QCOMPARE(result.last(), QStringLiteral("204"));
    }

    void nothingWithoutConsent()
    {
        QTemporaryDir folder;
        // The file has just been written and the submitter gets the real time, so its age does not
        // rule it out and the missing consent is what holds it back.
        QVERIFY(writeFile(folder.filePath(QStringLiteral("Veltrane-1.ips")), "Exception Type: EXC_CRASH\n"));
        InMemoryUserDefaults defaults;
        UserDefaultsDiagnosticsSettings settings(defaults);
        ScriptedPoster poster;
        CrashReportSubmitter submitter(settings, poster,
                                       {folder.path(), [] { return QDateTime::currentDateTimeUtc(); }, {}});
        const auto outcome = finish(submitter.submitCrashReports());
        QVERIFY(outcome->finished());
        QVERIFY(poster.sent.isEmpty());
        // The report must not be marked as settled either, or it would be skipped after the user
        // agrees later.
        QVERIFY(settings.reportedCrashFiles().isEmpty());
    }
};

VELTRANE_GUILESS_TEST_MAIN(TestCrashReports)
#include "tst_crashreports.moc"

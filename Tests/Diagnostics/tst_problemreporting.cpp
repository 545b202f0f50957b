/*
 * Checks that filed problems reach a receiver later, on the main thread, with their code, detail
 * and place intact. Each test gets a new sink whose receiver appends to one shared list, so a test
 * files something, lets the event loop run and then reads that list. How a source path becomes a
 * short place text is checked apart from the sink, with a table of paths and through the macro for
 * the current place.
 */
#include "Support/Fixtures/Printers.h"
#include "Support/Problems/ProblemReporting.h"
#include "Support/Problems/QueuedProblemReporting.h"
#include "Support/TestProgram/TestMain.h"

#include <QList>
#include <QTest>
#include <QThread>

#include <memory>

namespace {

// One call of the receiver. The thread flag is worked out inside the receiver, so it tells where a
// report was handled and not where it was filed.
struct Filed
{
    ProblemCode code;
    QString detail;
    QString where;
    bool onMainThread;
};

// A defect value with a chosen classification. Without a code it stands for a failure that must
// not be filed at all.
class Classified : public DefectClassifiable
{
public:
    Classified(std::optional<ProblemCode> code, QString detail) : m_code(code), m_detail(std::move(detail)) {}
    std::optional<ProblemCode> problemCode() const override { return m_code; }
    QString problemDetail() const override { return m_detail; }

private:
    std::optional<ProblemCode> m_code;
    QString m_detail;
};

} // namespace

class tst_ProblemReporting : public QObject
{
    Q_OBJECT

private:
    QList<Filed> m_filed;
    std::unique_ptr<QueuedProblemReporting> m_sink;

    // The receiver captures this object and appends without a lock. That holds only while reports
    // are handled on the main thread, where the tests read the list.
    QueuedProblemReporting::Receiver recorder()
    {
        return [this](ProblemCode code, const QString& detail, const QString& where) {
            m_filed.append({code, detail, where, QThread::currentThread() == qApp->thread()});
        };
    }

private Q_SLOTS:
    void init()
    {
        m_filed.clear();
        m_sink = std::make_unique<QueuedProblemReporting>(recorder());
    }
    void cleanup() { m_sink.reset(); }

    // The folder part of the result is the same in every row, whether or not the path has such a
    // folder; only the file name comes from the path.
    void placeTextKeepsOnlyTheFileName_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("place");
        QTest::newRow("source tree") << "/work/main/Veltrane/Model/StateStore.cpp" << "Veltrane/StateStore.cpp:42";
        QTest::newRow("nested folders") << "/home/ada/src/Veltrane/Support/Json/JsonReader.cpp"
                                        << "Veltrane/JsonReader.cpp:42";
        QTest::newRow("checkout named Veltrane") << "/home/ada/Veltrane/Veltrane/Downloads/Engine.cpp"
                                                 << "Veltrane/Engine.cpp:42";
        QTest::newRow("name only ends with Veltrane") << "/build/NotVeltrane/x/File.cpp" << "Veltrane/File.cpp:42";
        QTest::newRow("relative path") << "Veltrane/Update/Checker.cpp" << "Veltrane/Checker.cpp:42";
        QTest::newRow("no Veltrane folder") << "/tmp/build/tst_thing.cpp" << "Veltrane/tst_thing.cpp:42";
        QTest::newRow("Windows separators") << "C:\\src\\Veltrane\\Model\\A.cpp" << "Veltrane/A.cpp:42";
    }
    void placeTextKeepsOnlyTheFileName()
    {
        QFETCH(QString, file);
        QFETCH(QString, place);
        QCOMPARE(ProblemReporting::placeText(file.toUtf8().constData(), 42), place);
    }

    void hereNamesThisFileWithoutTheBuildPath()
    {
        const QString here = VELTRANE_HERE;
        QVERIFY2(here.startsWith(QLatin1String("Veltrane/")), qPrintable(here));
        QVERIFY2(here.contains(QLatin1String("tst_problemreporting.cpp:")), qPrintable(here));
        QVERIFY2(!here.contains(QLatin1String("/work/")) && !here.contains(QLatin1String("Tests/")), qPrintable(here));
    }

    void reportArrivesOnTheNextTurnUnchanged()
    {
        m_sink->reportProblem(ProblemCode::persistedStateUnreadable, QStringLiteral("bothCopies"),
                              QStringLiteral("Veltrane/A.cpp:1"));
        m_sink->reportProblem(ProblemCode::catalogueUndecodable, QString(), QStringLiteral("Veltrane/B.cpp:2"));
        QVERIFY(m_filed.isEmpty()); // never synchronously
        // Runs the event loop until both reports are in or the wait times out. The checks by index
        // below also fix the order: first filed, first delivered.
        QTRY_COMPARE(m_filed.size(), 2);
        QCOMPARE(m_filed.at(0).code, ProblemCode::persistedStateUnreadable);
        QCOMPARE(m_filed.at(0).detail, QStringLiteral("bothCopies"));
        QCOMPARE(m_filed.at(0).where, QStringLiteral("Veltrane/A.cpp:1"));
        QCOMPARE(m_filed.at(1).code, ProblemCode::catalogueUndecodable);
        QVERIFY(m_filed.at(1).detail.isEmpty());
    }

    void reportFromAnotherThreadIsHandledOnTheMainThread()
    {
        QThread* worker = QThread::create([this] {
            m_sink->reportProblem(ProblemCode::persistedStateSelfCheckFailed, QString(),
                                  QStringLiteral("Veltrane/W.cpp:9"));
        });
        worker->start();
        // Waiting blocks the main thread without running its event loop, so a report queued for
        // that thread stays there until the check below. The worker must have ended before it is
        // deleted.
        QVERIFY(worker->wait(5000));
        delete worker;
        QTRY_COMPARE(m_filed.size(), 1);
        QVERIFY(m_filed.first().onMainThread);
    }

    void withoutReceiverReportsAreDroppedAndAThrowingReceiverIsContained()
    {
        QueuedProblemReporting(QueuedProblemReporting::Receiver())
            .reportProblem(ProblemCode::catalogLoadStalled, QString(), QString());
        // Gives a wrongly queued call its chance to run, so that an empty list means dropped and
        // not merely pending.
        QCoreApplication::processEvents();
        QVERIFY(m_filed.isEmpty());

        QueuedProblemReporting throwing(
            [](ProblemCode, const QString&, const QString&) { throw std::runtime_error("x"); });
        throwing.reportProblem(ProblemCode::catalogLoadStalled, QString(), QString());
        QCoreApplication::processEvents(); // must not terminate
        // A working sink used afterwards shows that the exception did not stop later deliveries.
        m_sink->reportProblem(ProblemCode::catalogLoadStalled, QString(), QString());
        QTRY_COMPARE(m_filed.size(), 1);
    }

    void aReportFiledBeforeTheSinkWentStillArrives()
    {
        m_sink->reportProblem(ProblemCode::artifactSizeMismatch, QString(), QStringLiteral("Veltrane/A.cpp:1"));
        // The report is still undelivered here, because the event loop has not run since it was
        // filed. Its delivery must therefore not need the sink.
        m_sink.reset();
        QTRY_COMPARE(m_filed.size(), 1);
        QCOMPARE(m_filed.first().code, ProblemCode::artifactSizeMismatch);
    }

    void reportDefectFilesOnlyClassifiedValues()
    {
        m_sink->reportDefect(Classified(std::nullopt, QStringLiteral("http404")), "/x/Veltrane/Downloads/Engine.cpp",
                             10);
        m_sink->reportDefect(Classified(ProblemCode::ownEndpointRejectedRequest, QStringLiteral("http403")),
                             "/x/Veltrane/Downloads/Engine.cpp", 11);
        QTRY_COMPARE(m_filed.size(), 1);
        // The wait above ends as soon as one report is in. Another turn lets a late second one,
        // from the unclassified value, show itself.
        QCoreApplication::processEvents();
        QCOMPARE(m_filed.size(), 1);
        QCOMPARE(m_filed.first().code, ProblemCode::ownEndpointRejectedRequest);
        QCOMPARE(m_filed.first().detail, QStringLiteral("http403"));
        QCOMPARE(m_filed.first().where, QStringLiteral("Veltrane/Engine.cpp:11"));

        // The macro supplies the current file and line itself. Only the start of the place is
        // compared, since the line number moves with edits.
        VELTRANE_REPORT_DEFECT(*m_sink, Classified(ProblemCode::artifactSizeMismatch, QString()));
        QTRY_COMPARE(m_filed.size(), 2);
        QVERIFY(m_filed.last().where.startsWith(QLatin1String("Veltrane/tst_problemreporting.cpp:")));
    }
};

VELTRANE_GUILESS_TEST_MAIN(tst_ProblemReporting)
#include "tst_problemreporting.moc"

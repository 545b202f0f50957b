/*
 * Feeds RestoreProgressReporter the text a restore tool writes, as key=value records or plain
 * message lines, and compares the InstallProgress values passed to its callback with a short
 * notation. Streams are added first, then receive chunks cut at any point, and finish() handles a
 * last line that has no line end. Each stream keeps its own partial line, while the stage reached
 * is shared, so a line on one pipe can silence a later one on the other.
 */
#include "Devices/RestoreProgressReporter.h"
#include "InstallProgressPrinter.h"
#include "Support/TestProgram/TestMain.h"

#include <QTest>

using Values = QList<InstallProgress>;

namespace {

// "preparing", "erasing", "restoring:0.25", "verifying".
Values values(const QStringList& notations)
{
    Values result;
    for (const QString& notation : notations) {
        // The prefix "restoring:" has 10 characters, so "restoring:0.25" leaves "0.25" to be read
        // as the fraction. A notation that fits no branch aborts the program, so a typing error in
        // a row cannot pass as a shorter list.
        if (notation == u"preparing")
            result.append(InstallProgress::preparing());
        else if (notation == u"erasing")
            result.append(InstallProgress::erasing());
        else if (notation == u"verifying")
            result.append(InstallProgress::verifying());
        else if (notation.startsWith(u"restoring:"))
            result.append(InstallProgress::restoring(notation.sliced(10).toDouble()));
        else
            qFatal("bad value notation %s", qPrintable(notation));
    }
    return result;
}

QByteArray stepRecord(const QByteArray& step)
{
    return "Step=" + step + ";\nType=Step;\n";
}

// Names no step: the reporter judges the fraction by the last Step value it has read, which is why
// the same record can give a restoring value, a repeated erasing or nothing.
QByteArray progressRecord(const QByteArray& fraction)
{
    return "Progress=" + fraction + ";\nType=Progress;\n";
}

} // namespace

class RestoreProgressReporterTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void derivation_data();
    void derivation();
    void eachStreamKeepsItsOwnPartialLine();
};

// Each chunk goes to standard output, or to standard error when it starts with "err:".
// The run always ends with finish().
void RestoreProgressReporterTest::derivation_data()
{
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<QStringList>("expected");

    // The installing step reports 0 before any fraction is known, and its StepComplete record is
    // what gives "verifying".
    QTest::newRow("a whole restore") << QList<QByteArray>{
        stepRecord("Step 1 of 4: Preparing") + stepRecord("Step 2 of 4: Erasing") + stepRecord("Step 3 of 4: Restoring")
        + progressRecord("0.25") + progressRecord("0.5")
        + "Type=StepComplete;\n"} << QStringList{"preparing",      "erasing",       "restoring:0",
                                                 "restoring:0.25", "restoring:0.5", "verifying"};
    // "Installing" counts as the same stage as "Restoring", so the new step repeats 0.5 instead of
    // falling back to 0.
    QTest::newRow("a second installing step keeps the fraction")
        << QList<QByteArray>{stepRecord("Restoring") + progressRecord("0.5") + stepRecord("Installing baseband")}
        << QStringList{"restoring:0", "restoring:0.5", "restoring:0.5"};
    // The stage does not go back to erasing, yet the late step still becomes the current one, so
    // the 0.9 that follows is not taken as restore progress.
    QTest::newRow("an erasing step after restoring says nothing")
        << QList<QByteArray>{stepRecord("Restoring") + stepRecord("Erasing") + progressRecord("0.9")}
        << QStringList{"restoring:0"};
    QTest::newRow("progress without a fraction repeats the last one")
        << QList<QByteArray>{stepRecord("Restoring") + progressRecord("0.4") + progressRecord("soon")}
        << QStringList{"restoring:0", "restoring:0.4", "restoring:0.4"};
    // The fraction 0.3 is ignored and the erasing value is sent again. The bare Step line then
    // changes the current step without a Type line, which is enough to make 0.1 silent.
    QTest::newRow("progress inside erasing repeats erasing; other steps' progress is silent")
        << QList<QByteArray>{stepRecord("Erasing") + progressRecord("0.3") + "Step=Preparing;\n"
                             + progressRecord("0.1")}
        << QStringList{"erasing", "erasing"};
    // Without a Type=Step line no "restoring:0" is sent; the progress record itself brings the
    // stage forward.
    QTest::newRow("an installing progress record moves on from preparing")
        << QList<QByteArray>{"Step=Restoring;\n" + progressRecord("0.2")} << QStringList{"restoring:0.2"};
    QTest::newRow("a completed step that is not installing says nothing")
        << QList<QByteArray>{stepRecord("Erasing") + "Type=StepComplete;\n"} << QStringList{"erasing"};

    QTest::newRow("a percentage message while preparing, then the word alone")
        << QList<QByteArray>{"Restoring 42%\nRestoring\n"} << QStringList{"restoring:0.42", "restoring:0.42"};
    // Case does not matter, and the 2 is passed over because no percent sign follows it. 150%
    // stays 1.5 here; limiting it to 100 is left to the status text.
    QTest::newRow("installing message takes the first percentage, unbounded")
        << QList<QByteArray>{"INSTALLING part 2, 150% done, 3%\n"} << QStringList{"restoring:1.5"};
    // Once verifying is reached, neither the erasing line nor the later percentage gives a value.
    QTest::newRow("verifying message from any stage")
        << QList<QByteArray>{stepRecord("Erasing") + "Verifying image\n" + "Erasing\n" + "Restoring 10%\n"}
        << QStringList{"erasing", "verifying"};
    QTest::newRow("verifying message straight from preparing")
        << QList<QByteArray>{"verifying\n"} << QStringList{"verifying"};
    QTest::newRow("erasing message after installing says nothing")
        << QList<QByteArray>{"Erasing\nRestoring 5%\nErasing again\n"} << QStringList{"erasing", "restoring:0.05"};
    // The device name and ECID are taken off before the message is matched. The rows vary the
    // form: a name with non-ASCII letters, digits with and without 0x, and a tab after the colon.
    QTest::newRow("plain lines that start with the device")
        << QList<QByteArray>{"iPhone (ECID: 0x1A75D23A2B803A): Erasing\n"
                             "Jo\xC3\xABl\xE2\x80\x99s iPad (ECID: 0x00AB): Restoring 42%\n"
                             "iPhone (ECID: 1a75d23a2b803a):\tVerifying image\n"}
        << QStringList{"erasing", "restoring:0.42", "verifying"};
    // The first line lacks the digits and the second the colon, so both still begin with "iPhone",
    // and a keyword counts only at the start of the text.
    QTest::newRow("a device prefix without ECID digits stays part of the text")
        << QList<QByteArray>{"iPhone (ECID: ): Restoring 5%\niPhone (ECID: 0x1) Restoring 5%\n"} << QStringList{};
    QTest::newRow("other messages say nothing")
        << QList<QByteArray>{"Hello\nThe device is restoring\n"} << QStringList{};

    QTest::newRow("waiting before any step is preparing, while erasing nothing")
        << QList<QByteArray>{stepRecord("Waiting for the device") + stepRecord("Erasing")
                             + stepRecord("waiting for the device to reconnect")}
        << QStringList{"preparing", "erasing"};
    QTest::newRow("a last percentage without a line end counts at the end")
        << QList<QByteArray>{stepRecord("Restoring") + "Restoring 100%"} << QStringList{"restoring:0", "restoring:1"};
    // The erasing message on the error pipe is too late and does not change the current step, so
    // 0.6 still counts. After "Verifying" on that pipe, 0.7 on the other is dropped.
    QTest::newRow("both pipes share one stage")
        << QList<QByteArray>{stepRecord("Restoring"), "err:Erasing\n", progressRecord("0.6"), "err:Verifying\n",
                             progressRecord("0.7")}
        << QStringList{"restoring:0", "restoring:0.6", "verifying"};
}

void RestoreProgressReporterTest::derivation()
{
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(QStringList, expected);

    Values emitted;
    // The callback holds a reference to the list, so the list is declared first and outlives the
    // reporter.
    RestoreProgressReporter reporter([&emitted](const InstallProgress& value) { emitted.append(value); });
    RestoreProgressReporter::Stream& output = reporter.addStream();
    RestoreProgressReporter::Stream& error = reporter.addStream();
    for (const QByteArray& chunk : std::as_const(chunks)) {
        if (chunk.startsWith("err:"))
            error.receive(chunk.sliced(4));
        else
            output.receive(chunk);
    }
    reporter.finish();
    QCOMPARE(emitted, values(expected));
}

// A line cut between reads stays with its pipe, and at the end the pipes are finished in
// the order they were added.
void RestoreProgressReporterTest::eachStreamKeepsItsOwnPartialLine()
{
    Values emitted;
    RestoreProgressReporter reporter([&emitted](const InstallProgress& value) { emitted.append(value); });
    RestoreProgressReporter::Stream& output = reporter.addStream();
    RestoreProgressReporter::Stream& error = reporter.addStream();
    // The two halves on this pipe must join to "Restoring 30%" although the other pipe's "Verif"
    // arrives between them. Only that line is complete by the first comparison; "Erasing" and
    // "Verifying" wait for finish().
    output.receive("Resto");
    error.receive("Verif");
    output.receive("ring 30%\nErasing");
    QCOMPARE(emitted, values({"restoring:0.3"}));
    error.receive("ying");
    reporter.finish();
    // Standard output's "Erasing" comes too late (installing); then standard error's line.
    QCOMPARE(emitted, values({"restoring:0.3", "verifying"}));
    QCOMPARE(reporter.stage(), CfgutilStage::verifying);
}

VELTRANE_GUILESS_TEST_MAIN(RestoreProgressReporterTest)
#include "tst_restoreprogressreporter.moc"

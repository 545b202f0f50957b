#include "Devices/CfgutilTranscript.h"
#include "Support/TestProgram/TestMain.h"

#include <QTest>

using Stream = CfgutilTranscript::Stream;

class CfgutilTranscriptTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void splitCharactersStayWhole_data();
    void splitCharactersStayWhole();
    void invalidAndCutOffBytes();
};

// A device name with two- three- and four-byte characters, cut at every byte between two
// reads of standard output, with a read of standard error between the two halves.
void CfgutilTranscriptTest::splitCharactersStayWhole_data()
{
    QTest::addColumn<qsizetype>("cut");
    const QByteArray line = QStringLiteral("Jo\u00EBl\u2019s iPhone \U0001F4F1 (ECID: 0x1A): Error: locked\n").toUtf8();
    for (qsizetype cut = 1; cut < line.size(); ++cut)
        QTest::addRow("cut at %lld", qlonglong(cut)) << cut;
}

void CfgutilTranscriptTest::splitCharactersStayWhole()
{
    QFETCH(qsizetype, cut);
    const QString name = QStringLiteral("Jo\u00EBl\u2019s iPhone \U0001F4F1 (ECID: 0x1A): Error: locked\n");
    const QByteArray line = name.toUtf8();
    CfgutilTranscript transcript;
    transcript.append(Stream::output, line.first(cut));
    transcript.append(Stream::error, "\xC3"); // the first byte of "é" on the other stream
    transcript.append(Stream::output, line.sliced(cut));
    transcript.append(Stream::error, "\xA9!\n"); // its second byte
    QCOMPARE(transcript.text(), name + QStringLiteral("\u00E9!\n"));
}

void CfgutilTranscriptTest::invalidAndCutOffBytes()
{
    CfgutilTranscript transcript;
    transcript.append(Stream::output, "bad \xFF byte\n");
    transcript.append(Stream::output, "cut \xE2\x80"); // the stream ends inside a character
    QCOMPARE(transcript.text(), QStringLiteral("bad \uFFFD byte\ncut "));

    CfgutilTranscript small(6);
    small.append(Stream::output, "ab\xC3\xA9\xC3\xA9\xC3\xA9");
    QCOMPARE(small.text(), QStringLiteral("ab\u00E9\u00E9"));
}

VELTRANE_GUILESS_TEST_MAIN(CfgutilTranscriptTest)
#include "tst_cfgutiltranscript.moc"

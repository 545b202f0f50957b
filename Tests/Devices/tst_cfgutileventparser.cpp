/*
 * Feeds cfgutil output to CfgutilEventParser and compares the events that come back with a compact
 * text notation, then checks the text helpers on their own. Stream rows pass through parse(),
 * which feeds a fresh parser piece by piece and calls finish() last, while event() turns the
 * expected strings into the same event type. Two tests repeat whole streams cut at each byte
 * position and byte by byte, because the parser has to carry half-read lines and characters from
 * one feed() to the next. The remaining data tables call the static pair and position functions,
 * the device prefix and trimming helpers and the stage classifier directly.
 */
#include "Devices/CfgutilEventParser.h"
#include "Devices/CfgutilStage.h"
#include "Support/TestProgram/TestMain.h"

#include <QTest>

#include <optional>

using Events = QList<CfgutilEvent>;

namespace QTest {
// QCOMPARE prints a failed comparison through this specialization. Qt Test frees the returned text
// with delete[], and the temporary QByteArray dies at the end of the statement, so the text has to
// be a qstrdup copy.
template<>
char* toString(const CfgutilEvent& event)
{
    return qstrdup(event.debugText().toUtf8().constData());
}
} // namespace QTest

namespace {

// Compact event notation for the tables:
//   "started:Restoring:2:4"  "started:Preparing"  "progress:Restoring:0.25"
//   "progress:Restoring"  "completed:Restoring"  "message:any text"  "waiting"
CfgutilEvent event(const QString& notation)
{
    // Without a colon this is -1, and left(-1) returns the whole string, so a bare "waiting" still
    // gives its kind.
    const qsizetype colon = notation.indexOf(u':');
    const QString kind = notation.left(colon);
    // The guard is needed because sliced(-1 + 1) would hand back the full notation as the rest.
    const QString rest = colon < 0 ? QString() : notation.sliced(colon + 1);
    if (kind == u"message")
        return CfgutilEvent::message(rest);
    if (kind == u"waiting")
        return CfgutilEvent::waitingForDevice();
    // Splitting an empty rest still gives one empty part, so parts[0] exists below and
    // "completed:" means a step with an empty name.
    const QStringList parts = rest.split(u':');
    if (kind == u"started") {
        // The position is the last two parts when both are numbers; the name may hold ":".
        bool indexOk = false;
        bool totalOk = false;
        // "Now Step 1 of 2: x:1:2" splits into four parts; the last two convert to 1 and 2, and
        // joining the others restores the name "Now Step 1 of 2: x".
        const int index = parts.size() >= 3 ? parts[parts.size() - 2].toInt(&indexOk) : 0;
        const int total = parts.size() >= 3 ? parts.back().toInt(&totalOk) : 0;
        if (indexOk && totalOk)
            return CfgutilEvent::stepStarted(parts.first(parts.size() - 2).join(u':'), index, total);
        // Without two trailing numbers the whole rest is the name, colons included.
        return CfgutilEvent::stepStarted(rest);
    }
    // Unlike "started", the name here ends at the first colon, so a step name holding ":" cannot
    // be written in this form.
    if (kind == u"progress")
        return CfgutilEvent::progress(parts[0], parts.size() > 1 ? std::optional(parts[1].toDouble()) : std::nullopt);
    if (kind == u"completed")
        return CfgutilEvent::stepCompleted(parts[0]);
    // A typo in a table aborts the run here instead of showing up as a parser failure.
    qFatal("bad event notation %s", qPrintable(notation));
}

Events events(const QStringList& notations)
{
    Events result;
    for (const QString& notation : notations)
        result.append(event(notation));
    return result;
}

// The events of a whole stream fed in the given pieces, the end of the stream included.
Events parse(const QList<QByteArray>& chunks)
{
    // The parser keeps state between calls, so each stream gets its own; otherwise the current
    // step of one row could leak into the next.
    CfgutilEventParser parser;
    Events result;
    for (const QByteArray& chunk : chunks)
        result += parser.feed(chunk);
    // Must follow the last feed(): a last line without a line end is complete only once the stream
    // is known to be over.
    result += parser.finish();
    return result;
}

// A restore's output with every form the parser meets: CR LF and bare CR line ends, a CR
// LF inside a record, quoted values, extra keys, messages in several scripts (two-, three-
// and four-byte characters), an invalid byte, and an unterminated last line.
const QByteArray mixedStream = "Step=Step 1 of 4: Preparing;\r\n"
                               "Type=Step;\r\n"
                               "Step=Step 2 of 4: Erasing;\r\nDevice=\"iPhone\";\r\nType=Step;\n"
                               "Progress=0.5;\nType=Progress;\n"
                               "Erasing – café 日本 \xF0\x9F\x93\xB1 done\n"
                               "\n"
                               "Step=Step 3 of 4: Restoring;\rType=Step;\r"
                               "Progress=\"0.125\";\nType=Progress;\n"
                               "bad \xFF byte\n"
                               "Type=StepComplete;\n"
                               "Restoring 100%";

} // namespace

// Qt Test runs each slot once per row of the slot with the same name plus "_data"; the two
// splitting tests have no table and run once.
class CfgutilEventParserTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void streams_data();
    void streams();
    void splittingAtAnyByteChangesNothing();
    void splittingBadSequencesAndByteOrderMarks();
    void keyValuePairs_data();
    void keyValuePairs();
    void stepPositions_data();
    void stepPositions();
    void devicePrefixes_data();
    void devicePrefixes();
    void horizontalTrimming_data();
    void horizontalTrimming();
    void stages_data();
    void stages();
};

// Pair lines collect into a record and a Type line closes it, so most rows end a record with Type
// and check what it emits.
void CfgutilEventParserTest::streams_data()
{
    // QFETCH looks columns up by name and type, so a change here has to be made in streams() too.
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("step, progress and completion take the current step")
        << QByteArray("Step=Step 2 of 4: Restoring;\nType=Step;\nProgress=0.25;\nType=Progress;\nType=StepComplete;\n")
        << QStringList{"started:Restoring:2:4", "progress:Restoring:0.25", "completed:Restoring"};
    // An empty name is still a step: the completion reports it, whereas a stream with no step at
    // all gives no completion event.
    QTest::newRow("an empty step name") << QByteArray("Step=;\nType=Step;\nType=StepComplete;\n")
                                        << QStringList{"started:", "completed:"};
    QTest::newRow("a Type line first ends its record; the next Step starts another")
        << QByteArray("Type=Step;\nStep=Erasing;\nType=Step;\n") << QStringList{"started:Erasing"};
    // The phrase is matched without regard to case and replaces the "started" event, yet the text
    // is remembered with its original case for the completion.
    QTest::newRow("waiting text in another case is still the current step")
        << QByteArray("Step=WAITING FOR THE DEVICE to restart;\nType=Step;\nType=StepComplete;\n")
        << QStringList{"waiting", "completed:WAITING FOR THE DEVICE to restart"};
    // A Step inside a progress record names that progress event, but the current step changes only
    // through Type=Step, so the completion still says Restoring.
    QTest::newRow("a progress record's own step does not become current")
        << QByteArray("Step=Restoring;\nType=Step;\nStep=Erasing;\nProgress=0.5;\nType=Progress;\nType=StepComplete;\n")
        << QStringList{"started:Restoring", "progress:Erasing:0.5", "completed:Restoring"};
    QTest::newRow("without a step anywhere, progress and completion say nothing")
        << QByteArray("Progress=0.5;\nType=Progress;\nType=StepComplete;\n") << QStringList{};

    // The step sits in the progress record itself, so these rows need no earlier Type=Step and
    // vary nothing but the value.
    const auto progressRow = [](const char* name, const QByteArray& value, const QString& expected) {
        QTest::newRow(name) << QByteArray("Step=Restoring;\nProgress=" + value + ";\nType=Progress;\n")
                            << QStringList{expected};
    };
    progressRow("plain decimal", "0.2531", "progress:Restoring:0.2531");
    progressRow("exponent form", "2.5e-1", "progress:Restoring:0.25");
    progressRow("more digits than a double holds", "0.12345678901234567891",
                "progress:Restoring:0.12345678901234567891");
    progressRow("progress 1.7 is 1", "1.7", "progress:Restoring:1");
    // Values above 1 are clamped, not read as percentages: 50 becomes 1, not 0.5.
    progressRow("progress 50 is 1", "50", "progress:Restoring:1");
    // The lower end is not clamped: -0.1 drops the fraction instead of becoming 0, and the event
    // itself is still sent.
    progressRow("negative progress has no fraction", "-0.1", "progress:Restoring");
    progressRow("text progress has no fraction", "almost", "progress:Restoring");
    // Qt's number conversion accepts "nan" and "inf", so a successful conversion is not enough;
    // inf must not be clamped to 1 either.
    progressRow("nan progress has no fraction", "nan", "progress:Restoring");
    progressRow("inf progress has no fraction", "inf", "progress:Restoring");
    progressRow("quoted white space makes progress unreadable", "\" 0.5\"", "progress:Restoring");
    QTest::newRow("a record without Progress has no fraction")
        << QByteArray("Step=Restoring;\nType=Progress;\n") << QStringList{"progress:Restoring"};
    // The last value wins even when it is unreadable: Progress=x does not fall back to the earlier
    // 0.5.
    QTest::newRow("a repeated key replaces the earlier value")
        << QByteArray("Step=A;\nProgress=0.5;\nStep=B;\nProgress=x;\nType=Progress;\n") << QStringList{"progress:B"};

    // In the second record the value is a single quote character, both first and last in the
    // value; stripping a pair without checking the length would go wrong on it.
    QTest::newRow("one pair of quotes goes; a lone quote stays")
        << QByteArray("Step=\"Restoring\";\nType=Step;\nStep=\";\nType=Step;\n")
        << QStringList{"started:Restoring", "started:\""};
    // The tab after ";" has to go before the line is tested for its closing ";", and the spaces
    // after "Step 1 of 2:" go along with the position.
    QTest::newRow("white space around keys, values and lines")
        << QByteArray("  Step = Step 1 of 2:   Erasing  ;\t\n Type = Step ;\n") << QStringList{"started:Erasing:1:2"};
    // If these keys were not accepted as letters, their lines would come out as messages and also
    // end the record.
    QTest::newRow("keys of any script; unknown keys are dropped")
        << QByteArray("Größe=1;\n\xD0\xBA\xD0\xBB\xD1\x8E\xD1\x87=2;\nStep=A;\nType=Step;\n")
        << QStringList{"started:A"};
    // Reading the position and stripping it are separate: 1 and 2 are found in mid-text, while the
    // name keeps its wording.
    QTest::newRow("only a leading step position is stripped")
        << QByteArray("Step=Now Step 1 of 2: x;\nType=Step;\n") << QStringList{"started:Now Step 1 of 2: x:1:2"};
    // The digits match the pattern but do not fit an int, so the prefix goes and the event carries
    // no position.
    QTest::newRow("a position too large for an int is still stripped")
        << QByteArray("Step=Step 99999999999 of 2: X;\nType=Step;\n") << QStringList{"started:X"};
    QTest::newRow("unknown and missing types give nothing")
        << QByteArray("Step=A;\nType=Other;\nType=;\n") << QStringList{};

    // Every line that is not a pair ends the pending record before its message.
    const auto interruptedRow = [](const char* name, const QByteArray& line, const QString& message) {
        // The line falls between Step and Type, so Type=Step closes a record without a step and
        // emits nothing. Were the record kept, "started:Restoring" would appear as well.
        QTest::newRow(name) << QByteArray("Step=Restoring;\n" + line + "\nType=Step;\n")
                            << (message.isEmpty() ? QStringList{} : QStringList{"message:" + message});
    };
    interruptedRow("a blank line ends the record", "   ", QString());
    interruptedRow("';' without '='", "hello;", "hello;");
    interruptedRow("a key with a space", "my key=1;", "my key=1;");
    interruptedRow("a key with a dot", "a.b=1;", "a.b=1;");
    interruptedRow("a key with a hyphen", "a-b=1;", "a-b=1;");
    interruptedRow("no ';' at the end", "Type=Step", "Type=Step");

    QTest::newRow("the unterminated last line counts at the end")
        << QByteArray("Step=Restoring;\nType=Step;\nDone") << QStringList{"started:Restoring", "message:Done"};
    QTest::newRow("an unterminated last pair still ends its record")
        << QByteArray("Step=Restoring;\nType=Step;") << QStringList{"started:Restoring"};
    // Counting CR LF as two line ends would put a blank line after Step=A; and drop the record, so
    // "started:A" depends on treating the pair as one.
    QTest::newRow("CR LF and a lone CR end lines")
        << QByteArray("Step=A;\r\nType=Step;\rmsg\r\n") << QStringList{"started:A", "message:msg"};
    // 0xFF can never occur in UTF-8, and 0xC3 needs a continuation byte but meets a space: one
    // replacement each, and the space survives.
    QTest::newRow("invalid bytes become replacement characters")
        << QByteArray("bad \xFF\xC3 end\n") << QStringList{"message:bad \uFFFD\uFFFD end"};
}

void CfgutilEventParserTest::streams()
{
    QFETCH(QByteArray, output);
    QFETCH(QStringList, expected);
    QCOMPARE(parse({output}), events(expected));
}

// Reads arrive in arbitrary pieces: a cut inside a line, a CR LF pair or a multi-byte
// character must not change the events.
void CfgutilEventParserTest::splittingAtAnyByteChangesNothing()
{
    const Events whole = parse({mixedStream});
    // The fixed count and the two messages below tie the baseline to known results; without them a
    // parser that is wrong in the same way for each cut would pass. The nine are three starts, two
    // progress events, three messages and one completion.
    QCOMPARE(whole.size(), 9);
    QCOMPARE(whole.at(3), CfgutilEvent::message(QStringLiteral("Erasing – café 日本 \U0001F4F1 done")));
    QCOMPARE(whole.at(6), CfgutilEvent::message(QStringLiteral("bad \uFFFD byte")));

    // Both ends are included, so the first or the second piece can be empty, and feeding no bytes
    // must change nothing.
    for (qsizetype cut = 0; cut <= mixedStream.size(); ++cut) {
        const Events split = parse({mixedStream.first(cut), mixedStream.sliced(cut)});
        QVERIFY2(split == whole, qPrintable(QStringLiteral("cut at byte %1").arg(cut)));
    }
    // One cut splits a character across two calls at most; single bytes spread the four-byte one
    // over four, so partial state has to survive several feeds.
    QList<QByteArray> bytes;
    for (char byte : mixedStream)
        bytes.append(QByteArray(1, byte));
    QCOMPARE(parse(bytes), whole);
}

// A sequence that is cut between two reads and then turns out invalid, or a byte order mark
// inside the stream, reads as it does whole: the byte after the bad sequence (here a CR that
// ends a line) is kept, and only the stream's first byte order mark is dropped.
void CfgutilEventParserTest::splittingBadSequencesAndByteOrderMarks()
{
    // Three sequences break off: 0xC3 before a CR, 0xF0 0x9F before a LF, and 0xE2 0x82 at the end
    // of the stream. The first gives one replacement character, the second gives two, and the last
    // adds nothing to "end".
    const QByteArray stream =
        "\xEF\xBB\xBFRestoring \xC3\rStep=A;\r\nType=Step;\n\xEF\xBB\xBFmiddle \xF0\x9F\nend\xE2\x82";
    const Events whole = parse({stream});
    // The outer parentheses keep the commas inside the braces from being taken as separate macro
    // arguments.
    QCOMPARE(whole,
             (Events{CfgutilEvent::message(QStringLiteral("Restoring \uFFFD")), CfgutilEvent::stepStarted("A"),
                     CfgutilEvent::message(QStringLiteral("\uFEFFmiddle \uFFFD\uFFFD")),
                     CfgutilEvent::message(QStringLiteral("end"))}));
    // Cuts at 1 and 2 fall inside the leading byte order mark, and a cut at 0 feeds an empty piece
    // before it; the mark must be dropped in each case.
    for (qsizetype cut = 0; cut <= stream.size(); ++cut) {
        const Events split = parse({stream.first(cut), stream.sliced(cut)});
        QVERIFY2(split == whole, qPrintable(QStringLiteral("cut at byte %1").arg(cut)));
    }
    QList<QByteArray> bytes;
    for (char byte : stream)
        bytes.append(QByteArray(1, byte));
    QCOMPARE(parse(bytes), whole);
}

// Rows that are no pair leave key and value empty as fillers, which keyValuePairs() does not
// compare.
void CfgutilEventParserTest::keyValuePairs_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("isPair");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");

    QTest::newRow("plain") << "Key=Value;" << true << "Key" << "Value";
    QTest::newRow("spaced and quoted") << "K = \"v w\" ;" << true << "K" << "v w";
    QTest::newRow("empty value") << "K=;" << true << "K" << "";
    QTest::newRow("empty quotes") << "K=\"\";" << true << "K" << "";
    // The value ends with a quote but does not start with one, so nothing is stripped.
    QTest::newRow("inner quotes stay") << "K=a\"b\";" << true << "K" << "a\"b\"";
    QTest::newRow("split at the first '='") << "K=a=b;" << true << "K" << "a=b";
    QTest::newRow("digits in the key") << "K2=x;" << true << "K2" << "x";
    QTest::newRow("empty key") << "=v;" << false << "" << "";
    QTest::newRow("no ';'") << "K=v" << false << "" << "";
    QTest::newRow("no '='") << "K v;" << false << "" << "";
    QTest::newRow("underscore in the key") << "a_b=1;" << false << "" << "";
}

void CfgutilEventParserTest::keyValuePairs()
{
    QFETCH(QString, line);
    QFETCH(bool, isPair);
    QFETCH(QString, key);
    QFETCH(QString, value);
    const auto pair = CfgutilEventParser::keyValuePair(line);
    QCOMPARE(pair.has_value(), isPair);
    // Reading an empty optional would be undefined, so key and value are compared only when there
    // is a pair.
    if (pair) {
        QCOMPARE(pair->first, key);
        QCOMPARE(pair->second, value);
    }
}

void CfgutilEventParserTest::stepPositions_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("index"); // -1: no position
    QTest::addColumn<int>("total");

    QTest::newRow("leading") << "Step 2 of 4: Restoring" << 2 << 4;
    QTest::newRow("anywhere, any white space") << "xStep  3\tof 10: y" << 3 << 10;
    // "Step a of 2" does not match the pattern, so the search moves on and finds 3 of 4.
    QTest::newRow("the first that matches") << "Step a of 2, Step 3 of 4" << 3 << 4;
    QTest::newRow("case-sensitive") << "step 2 of 4" << -1 << -1;
    QTest::newRow("incomplete") << "Step 2 of" << -1 << -1;
    QTest::newRow("too large") << "Step 1 of 99999999999" << -1 << -1;
    // Here the first match is taken although its digit does not convert to an int; the search does
    // not go on to "Step 1 of 2", and the result is no position.
    QTest::newRow("other digits match but do not convert") << "Step \u0663 of 4, Step 1 of 2" << -1 << -1;
}

void CfgutilEventParserTest::stepPositions()
{
    QFETCH(QString, text);
    QFETCH(int, index);
    QFETCH(int, total);
    const auto position = CfgutilEventParser::stepPosition(text);
    // The -1 in the table stands for an empty result, so the sign of index decides whether a
    // position is expected.
    QCOMPARE(position.has_value(), index >= 0);
    if (position)
        QCOMPARE(*position, (CfgutilText::StepPosition{index, total}));
}

// Both helpers get the full line, so the error check has to recognise "Error:" behind a device
// prefix that is still there. When no prefix matches, the line comes back unchanged.
void CfgutilEventParserTest::devicePrefixes_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("rest");
    QTest::addColumn<bool>("error");

    QTest::newRow("error after the device")
        << "iPhone (ECID: 0x1A75D23A2B803A): Error: The device is locked." << "Error: The device is locked." << true;
    QTest::newRow("progress after the device") << "iPad (ECID: 0x00ab): Restoring 42%" << "Restoring 42%" << false;
    QTest::newRow("ECID without 0x, tab after the colon") << "X (ECID: 1A75D23A2B803A):\tErasing" << "Erasing" << false;
    // The brackets and colon in "(work):" must not end the prefix; it runs up to the ECID group.
    QTest::newRow("a name holding brackets and colons")
        << "Jo's (work): phone (ECID: 0xAB): cfgutil: error: no pairing" << "cfgutil: error: no pairing" << true;
    QTest::newRow("at the start of the line") << "(ECID: 0xAB): Verifying" << "Verifying" << false;
    QTest::newRow("no digits") << "X (ECID: 0x): Erasing" << "X (ECID: 0x): Erasing" << false;
    QTest::newRow("not hexadecimal") << "X (ECID: 0xZZ): Erasing" << "X (ECID: 0xZZ): Erasing" << false;
    QTest::newRow("no colon after the bracket") << "X (ECID: 0xAB) Erasing" << "X (ECID: 0xAB) Erasing" << false;
    // Away from the start of the line, the bracket needs white space before it to count as a
    // device prefix.
    QTest::newRow("glued to the name") << "X(ECID: 0xAB): Erasing" << "X(ECID: 0xAB): Erasing" << false;
    QTest::newRow("no device") << "cfgutil: error: no device" << "cfgutil: error: no device" << true;
    QTest::newRow("error word without colons") << "Errors: none" << "Errors: none" << false;
    // Lower-case "error:" counts after "cfgutil:", as in the rows above, but not after another
    // word.
    QTest::newRow("lower-case error after a colon is not the marker")
        << "note: error: later" << "note: error: later" << false;
}

void CfgutilEventParserTest::devicePrefixes()
{
    QFETCH(QString, line);
    QFETCH(QString, rest);
    QFETCH(bool, error);
    QCOMPARE(CfgutilText::strippingDevicePrefix(line).toString(), rest);
    QCOMPARE(CfgutilText::isErrorLine(line), error);
}

void CfgutilEventParserTest::horizontalTrimming_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("trimmed");
    QTest::newRow("empty") << "" << "";
    QTest::newRow("nothing to trim") << "Type=Progress;" << "Type=Progress;";
    QTest::newRow("spaces and tabs") << " \tType=Step;\t " << "Type=Step;";
    QTest::newRow("only white space") << " \t " << "";
    QTest::newRow("Unicode space separators") << QString::fromUtf8("\u00a0Erasing\u3000") << "Erasing";
    // QString::trimmed() would remove the CR and LF too; this helper leaves them in place.
    QTest::newRow("line ends stay") << "\rErasing\n" << "\rErasing\n";
    QTest::newRow("letters beyond ASCII stay")
        << QString::fromUtf8("\u00e9tape 2 ") << QString::fromUtf8("\u00e9tape 2");
    QTest::newRow("one character") << "x" << "x";
}

void CfgutilEventParserTest::horizontalTrimming()
{
    QFETCH(QString, line);
    QFETCH(QString, trimmed);
    QCOMPARE(CfgutilText::trimmedHorizontally(line).toString(), trimmed);
}

void CfgutilEventParserTest::stages_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<CfgutilStage>("stage");

    QTest::newRow("erase") << "Erasing the device" << CfgutilStage::erasing;
    // The text holds both words, so the result depends on testing for erase before install, and on
    // ignoring case.
    QTest::newRow("erase wins over install") << "ERASE and install" << CfgutilStage::erasing;
    QTest::newRow("restore") << "Restoring" << CfgutilStage::installing;
    QTest::newRow("install") << "Installing firmware" << CfgutilStage::installing;
    QTest::newRow("update") << "Updating baseband" << CfgutilStage::installing;
    QTest::newRow("flash") << "FLASHING NAND" << CfgutilStage::installing;
    QTest::newRow("verify") << "Verifying" << CfgutilStage::verifying;
    QTest::newRow("boot") << "Booting" << CfgutilStage::verifying;
    QTest::newRow("finalize") << "Finalizing" << CfgutilStage::verifying;
    // Text with none of the known words falls back to preparing, so an unfamiliar step still has a
    // stage.
    QTest::newRow("anything else") << "Preparing" << CfgutilStage::preparing;
}

void CfgutilEventParserTest::stages()
{
    QFETCH(QString, step);
    QFETCH(CfgutilStage, stage);
    QCOMPARE(CfgutilStages::classify(step), stage);
}

// The moc include below is needed because the Q_OBJECT class is declared in this source file
// rather than in a header.
VELTRANE_GUILESS_TEST_MAIN(CfgutilEventParserTest)
#include "tst_cfgutileventparser.moc"

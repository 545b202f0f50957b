/*
 * Checks that a JSON document read from a stream of pieces gives the same values, errors and paths
 * as JsonReader::parse() on the whole text. The splitter cuts one watched array out of the
 * arriving bytes into batches, pool threads parse and decode them, and finish() joins them with
 * the envelope, the text left around the emptied array. Helpers build texts, feed them in pieces
 * and reduce a reading to comparable strings. Counting decodes tells a list taken over from one
 * decoded again. Item's counter and hook are shared by all threads, so a test must set them while
 * no batch is running.
 */
#include "Support/Fixtures/Printers.h"
#include "Support/Json/DecodingError.h"
#include "Support/Json/JsonArraySplitter.h"
#include "Support/Json/JsonDocumentStream.h"
#include "Support/Json/JsonReader.h"
#include "Support/Json/JsonTree.h"
#include "Support/Json/JsonTreeAssembly.h"
#include "Support/TestProgram/TestMain.h"

#include <QException>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QSemaphore>
#include <QTest>
#include <QThread>

#ifdef Q_OS_LINUX
#include <sched.h>
#endif

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>

using namespace Json;

namespace {

// A record of the watched array: a required name and an optional size.
struct Item
{
    QString name;
    std::optional<qint64> size;

    // Compares the optional as well, so a record without a size differs from one with size 0.
    friend bool operator==(const Item&, const Item&) = default;

    // Counts the calls of fromJson() on all threads; atomic because batches decode at the same
    // time. A test sets it to 0 just before the stream it measures, since earlier decodes, such as
    // those for its expected list, are counted too.
    static inline std::atomic<int> decodes = 0;
    // Called with each item decoded, when set (before the stream starts, cleared after).
    static inline std::function<void(const Item&)> decoded;
    // Passed by address both to ArrayPredecoding and to array(): the list decoded ahead is taken
    // when the two get the same function. A lambda that merely calls this one does not count as
    // the same.
    static Item fromJson(const JsonReader& reader)
    {
        // Counted before the members are read, so an element whose name or size fails to decode is
        // counted as well.
        ++decodes;
        Item item{reader.string("name"), reader.optionalInt64("size")};
        if (decoded)
            decoded(item);
        return item;
    }
};

// Found by QCOMPARE through argument-dependent lookup to print an Item when a comparison fails.
// The text comes from qstrdup() because Qt Test frees it with delete[].
char* toString(const Item& item)
{
    const QString size = item.size ? QString::number(*item.size) : QStringLiteral("none");
    // Both arguments go into one arg() call, which fills the places in a single pass, so a name
    // holding %2 would not be filled again.
    return qstrdup(QStringLiteral("Item(%1, %2)").arg(item.name, size).toUtf8().constData());
}

// The bytes of a literal, NULs inside included.
template<qsizetype N>
QByteArray raw(const char (&text)[N])
{
    // N counts the terminating NUL the language adds, so N - 1 keeps the written bytes:
    // raw("[1]\0") has N = 5 and gives 4 bytes, the last a NUL. The constructor taking a bare
    // pointer would stop at the first NUL.
    return QByteArray(text, N - 1);
}

// Arrays inside each other, the innermost empty: nested(3) is [[[]]], three levels.
QByteArray nested(int depth)
{
    return QByteArray(depth, '[') + QByteArray(depth, ']');
}

// About a kilobyte per record, with the characters that end strings, elements and arrays
// inside its strings, so that a few hundred of them make several batches.
QByteArray record(int index)
{
    // The raw literal keeps its escapes as written; the ordinary literal after it adds two UTF-8
    // bytes, which a raw literal could not spell as \x escapes. Together they are 19 bytes, 60
    // times over: 1140.
    static const QByteArray note = QByteArray(R"(\"],[{}\\,x\u00e9)"
                                              "\xc3\xa9")
                                       .repeated(60);
    // The index stands in three places, so a lost or misplaced record shows in the compared
    // values. Item reads the first two members and ignores the rest.
    return R"({"name":"item)" + QByteArray::number(index) + R"(","size":)" + QByteArray::number(index) + R"(,"note":")"
        + note + R"(","n":[[)" + QByteArray::number(index) + "]]}";
}

// Gives the elements without brackets and without a comma at either end, so callers can wrap them
// in a root array or a member, or put a flaw after them. A count of 0 gives an empty text.
QByteArray records(int count, const std::function<QByteArray(int)>& recordAt = record)
{
    QByteArray elements;
    for (int i = 0; i < count; ++i)
        elements += (i ? ",\n" : "") + recordAt(i);
    return elements;
}

// Kind, path and description go into one string, so comparing two such texts catches a difference
// in any of them.
QString errorText(const DecodingError& error)
{
    return DecodingError::kindName(error.kind()) + QStringLiteral(" at ") + error.codingPathText()
        + QStringLiteral(": ") + error.debugDescription();
}

// A walk through a value with the reader's own reads: members in order, strings, numbers
// read as Int64 (or the error, with its path, where that fails).
QString walk(const JsonReader& reader)
{
    // Keys go in unquoted and strings are not escaped, so the result is for comparing, not for
    // parsing: {"a":["x",1]} gives {a:["x",1]}.
    if (reader.isObject()) {
        QStringList members;
        for (const QString& key : reader.keys())
            members.append(key + u':' + walk(reader.at(key)));
        return u'{' + members.join(u',') + u'}';
    }
    if (reader.isArray()) {
        QStringList elements;
        for (const JsonReader& element : reader.elements())
            elements.append(walk(element));
        return u'[' + elements.join(u',') + u']';
    }
    if (reader.isString())
        return u'"' + reader.string() + u'"';
    if (reader.isNumber()) {
        // Not every number fits: 1e20 is past the Int64 range, so int64() throws. The walk then
        // goes on with the double and the error text, and both the value and the path of the
        // failed read are compared.
        try {
            return QString::number(reader.int64());
        } catch (const DecodingError& error) {
            // 17 significant digits tell any two different doubles apart.
            return QString::number(reader.number(), 'g', 17) + u'(' + errorText(error) + u')';
        }
    }
    if (reader.isBool())
        return reader.boolean() ? QStringLiteral("true") : QStringLiteral("false");
    return QStringLiteral("null");
}

// Elements walked through on this thread: the batches' decodes run on others (or before).
thread_local int elementWalks = 0;

QString elementWalk(const JsonReader& reader)
{
    // The way into an element goes through walk(), not back through here, so an element with many
    // nested values still adds one.
    ++elementWalks;
    return walk(reader);
}

// All that reading a document gives: the value Qt holds, the reader's walk and the watched
// array decoded element by element (or that decode's error), or the error of the reading;
// and how many elements array() decoded itself rather than take from the predecoded list.
struct Reading
{
    QJsonValue value;
    QString walked;
    QString decoded;
    int decodedAgain = 0;
    // Set by the caller when the reading itself threw; the other fields then keep their defaults.
    QString error;
};

// Runs directly on a parsed text and as the decode function of a stream, so both go through the
// same reads.
Reading readingOf(const JsonReader& reader, const QByteArray& member)
{
    // walk() does not touch elementWalks, so the difference taken below is array()'s work alone.
    Reading reading{reader.value(), walk(reader), {}, 0, {}};
    const int walksBefore = elementWalks;
    try {
        // An empty member stands for the root array. elementWalk is also the function given to the
        // predecoding; with another one the list would be decoded again.
        const QStringList decoded = member.isEmpty() ? reader.array(&elementWalk) : reader.array(member, &elementWalk);
        reading.decoded = decoded.join(u'\n');
    } catch (const DecodingError& error) {
        reading.decoded = errorText(error);
    }
    // Both counts are taken on the thread running this function. A difference of 0 means that
    // array() called elementWalk for no element: it took the finished list, or the array was empty
    // or could not be read.
    reading.decodedAgain = elementWalks - walksBefore;
    return reading;
}

// Keeps every thread of a pool busy until released (at the latest when it goes).
class PoolHold
{
public:
    // Returns once as many tasks as the pool has threads are all running, so each thread is taken.
    // Work already running has to make room first, and work queued later waits for release().
    explicit PoolHold(QThreadPool& pool) : m_threads(pool.maxThreadCount())
    {
        for (int i = 0; i < m_threads; ++i) {
            pool.start([this] {
                m_started.release();
                // m_held starts at 0, so a task stays here until release() hands out the permits.
                m_held.acquire();
                m_left.release();
            });
        }
        m_started.acquire(m_threads);
    }
    ~PoolHold() { release(); }
    // The waiting tasks hold this object's address, so it must stay where it is.
    PoolHold(const PoolHold&) = delete;
    PoolHold& operator=(const PoolHold&) = delete;

    void release()
    {
        // A second call, such as the destructor's after an explicit release(), does nothing.
        // Without this it would wait on m_left for tasks that have already gone.
        if (std::exchange(m_released, true))
            return;
        m_held.release(m_threads);
        // Waits until each task has got past m_held, since the tasks use this object's semaphores
        // and the destructor comes through here.
        m_left.acquire(m_threads);
    }

private:
    const int m_threads;
    QSemaphore m_started;
    QSemaphore m_held;
    QSemaphore m_left;
    bool m_released = false;
};

// The result of a stream's decode, its exception unwrapped.
template<class T>
T resultOf(QFuture<T> future)
{
    // Qt wraps an exception that is not a QException in QUnhandledException. Throwing the inner
    // one again lets callers catch DecodingError just as they do from parse().
    try {
        future.waitForFinished();
    } catch (const QUnhandledException& wrapped) {
        if (wrapped.exception())
            std::rethrow_exception(wrapped.exception());
        throw;
    }
    return future.result();
}

// T is deduced when decode is a std::function; a caller passing a lambda has to name it, as in
// streamed<Reading>. pieceSize is the step of the loop, so it must be above 0 for a text that is
// not empty.
template<class T>
QFuture<T> streamed(const QByteArray& text, qsizetype pieceSize, std::optional<ArrayPredecoding> predecoding,
                    std::function<T(const JsonReader&)> decode)
{
    auto stream = std::make_shared<JsonDocumentStream>(std::move(predecoding));
    if (pieceSize >= 4096) // as a sender that announces its length
        stream->setExpectedSize(text.size());
    // The last piece is what is left: 10 bytes in pieces of 7 go as 7 and 3. An empty text appends
    // nothing and goes straight to finish().
    for (qsizetype at = 0; at < text.size(); at += pieceSize)
        stream->append(QByteArrayView(text).sliced(at, std::min(pieceSize, text.size() - at)));
    // The local pointer goes when this returns, so the future has to finish without the caller
    // keeping the stream.
    return stream->finish<T>(std::move(decode));
}

// Reads the items of the root array, or of the root object's `member`.
std::function<QList<Item>(const JsonReader&)> itemsOf(const QByteArray& member)
{
    // Captures member by value, as the returned function outlives the reference passed in.
    return [member](const JsonReader& reader) {
        return member.isEmpty() ? reader.array(&Item::fromJson) : reader.array(member, &Item::fromJson);
    };
}

// The error `read` throws.
DecodingError errorOf(const std::function<void()>& read)
{
    try {
        read();
    } catch (const DecodingError& error) {
        return error;
    }
    // Reached when nothing was thrown. The path is empty, which matches no path the rows expect,
    // so a test waiting for an error fails instead of passing unnoticed.
    return DecodingError::dataCorrupted({}, QStringLiteral("(no error)"));
}

void addDocuments()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("member");
    QTest::addColumn<bool>("taken"); // array() takes the list decoded as the text came

    const QByteArray items = "items";
    const QByteArray rootArray;
    bool taken = true;
    // Takes the flag by reference, so each row gets its value at the time of the call: the place
    // of a row in this function decides whether its list is expected to be taken.
    const auto add = [&taken](const char* name, const QByteArray& text, const QByteArray& member) {
        QTest::addRow("%s", name) << text << member << taken;
    };
    // Read from its batches and envelope.
    add("member array of records",
        R"({"version":1,"items":[{"name":"a","size":1},{"name":"b"}],"after":{"items":[true]}})", items);
    add("root array of records", R"( [ {"name":"a"} ,
        {"name":"b","size":-2} ] )",
        rootArray);
    add("empty root array", "[]", rootArray);
    add("empty root array with a space", "[ ]", rootArray);
    add("empty member array", R"({"items":[ ],"x":0})", items);
    // The first value under the name is no array, so the one cut is the second, which is also the
    // one array() reads.
    add("member null, then an array", "{ \"items\" : null ,\n \"items\" :\n[{\"name\":\"last\"}] }", items);
    add("member array, then null", R"({"items":[{"name":"first"}],"items":null})", items);
    add("strings holding quotes, backslashes and brackets",
        R"({"x]":"[,\"items\":[","items":["\"",  "\\", "]", ",", "[", "{}", "\\\"],[", "a\\\\"],"z":"]"})", items);
    add("text beyond ASCII",
        "{\"\xc3\xa9\":\"\xc3\xbc\",\"items\":[\"a\",\"\xf0\x9f\x98\x80\",\"\\u00e9\\ud83d\\ude00\"]}", items);
    add("beyond ASCII in an element only", "[\"a\",{\"\xc3\xa9\":1}]", rootArray);
    // 9007199254740993 is 2^53 + 1, the first whole number a double cannot hold, and
    // 9223372036854775807 is the largest Int64. Around these limits it shows whether a batch reads
    // numbers just as parse() does.
    add("large integers",
        R"({"n":9007199254740993.0,"items":[9007199254740993,9007199254740993.0,9007199254740992,)"
        R"(-9223372036854775808,9223372036854775807,9223372036854775808,1e20,-0,2.5,1E2]})",
        items);
    add("nested arrays and objects", R"([[1,[2,[3,[]]]],{"a":[[],{"b":[{}]}]},[],{}])", rootArray);
    add("scalars", "[1,2,3]", rootArray);
    add("mixed scalars", "[true,false,null,\"s\",1.5,\n0\r\n,\t-1]", rootArray);
    // The levels add up to 512: here the root array and 511 nested ones, in the next row an
    // object, an array and 510, in the envelope row an object and 511. The rows for 513 further
    // down have one level more and belong to the group whose list is not taken.
    add("root array depth 512", "[0," + nested(511) + "]", rootArray);
    add("member depth 512", R"({"items":[0,)" + nested(510) + "]}", items);
    add("envelope depth 512", R"({"deep":)" + nested(511) + R"(,"items":[[1]]})", items);
    add("several batches", R"({"version":2,"items":[)" + records(300) + R"(],"more":{"a":[1]}})", items);
    // The long string ends in an escaped backslash, an escaped quote and then the real closing
    // quote. After the comma comes white space that is itself a batch long, before an element of
    // one digit.
    add("an element larger than a batch",
        "[\"a\",\"" + QByteArray(100000, 'x') + R"(\\\"", )" + QByteArray(JsonDocumentStream::batchBytes, ' ') + "1]",
        rootArray);
    add("several batches in a root array", "[" + records(200) + "]", rootArray);
    add("large integer in a late batch",
        "[" + records(200) + R"(,{"name":"x","size":9007199254740993.0},9007199254740993.0])", rootArray);
    // Decoded again by array(): the array read is not the one cut, or the text is read whole
    // by parse() (not cut, or a piece that does not parse alone).
    taken = false;
    add("member named twice: the last", R"({"items":[{"name":"first"}],"x":1,"items":[{"name":"last"}]})", items);
    add("escaped name after the plain one", R"({"items":[{"name":"a"}],"it\u0065ms":[{"name":"b"}]})", items);
    add("unpaired low surrogate escape", R"({"items":["a","\uDC00b"]})", items);
    add("unpaired high surrogate escape", R"(["\ud800"])", rootArray);
    add("member missing", R"({"other":[1,2]})", items);
    add("member null", R"({"items":null})", items);
    add("member an object", R"({"items":{"items":[1]}})", items);
    add("member a string", R"({"items":"[1,2]"})", items);
    add("member name escaped", R"({"firm\u0077ares":[{"name":"a"}]})", "firmwares");
    add("root array watched as a member", R"([{"items":[1]}])", items);
    add("root object watched as the root array", R"({"items":[1]})", rootArray);
    add("root array depth 513", "[0," + nested(512) + "]", rootArray);
    add("member depth 513", R"({"items":[0,)" + nested(511) + "]}", items);
    add("envelope depth 513", R"({"deep":)" + nested(512) + R"(,"items":[[1]]})", items);
    add("unpaired surrogate in the envelope", R"({"x":"\uDC00","items":[1]})", items);
    add("NUL in a string (Qt takes it)", raw("{\"items\":[\"a\0b\"]}"), items);
    add("byte order mark (Qt takes it)", "\xef\xbb\xbf[1]", rootArray);
    add("unpaired surrogate in a late batch", "[" + records(200) + R"(,"\uDC00"])", rootArray);
    // Not JSON: the same error as parse().
    add("trailing comma", "[1,]", rootArray);
    add("leading comma", "[,1]", rootArray);
    add("empty element", "[1,,2]", rootArray);
    add("lone comma", "[,]", rootArray);
    add("member trailing comma", R"({"items":[1, ]})", items);
    add("member leading comma", R"({"items":[ ,1]})", items);
    add("member empty element", R"({"items":[1,,2]})", items);
    // records() ends without a comma, so the one added here is the flaw, and it comes after
    // several batches' worth of valid elements.
    add("trailing comma after several batches", R"({"items":[)" + records(200) + ",]}", items);
    add("empty element after several batches", "[" + records(200) + ",,1]", rootArray);
    add("bad element in a late batch", "[" + records(200) + ",{\"name\":tru}]", rootArray);
    add("missing bracket", R"({"items":[1,2})", items);
    add("missing brace", R"({"items":[1,2])", items);
    add("missing comma", "[1 2]", rootArray);
    add("missing colon", R"({"items" [1]})", items);
    add("mismatched brackets", "[[}]", rootArray);
    add("garbage after root", R"({"items":[1]} x)", items);
    add("second root", "[1] [2]", rootArray);
    add("NUL between elements", raw("[1,\0 2]"), rootArray);
    add("NUL after root", raw("[1]\0"), rootArray);
    add("number past a double", "[1e400]", rootArray);
    add("bad UTF-8", "[\"\xff\"]", rootArray);
    add("empty text", "", rootArray);
    add("white space only", " \n", items);
    add("scalar root", "1", rootArray);
    add("far too deep", R"({"items":[)" + nested(2000) + "]}", items);
}

} // namespace

// Qt Test calls a slot whose name ends in _data to fill a table, then the slot of the same name
// without that ending once for each row.
class JsonDocumentStreamTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void streamReadsWhatParseReads_data();
    void streamReadsWhatParseReads();
    void predecodedListIsTakenAsIs_data();
    void predecodedListIsTakenAsIs();
    void failingElementIsReportedAtItsPath_data();
    void failingElementIsReportedAtItsPath();
    void droppedStreamRunsNoWaitingBatch();
    void endRunsHoweverTheLastBatchIsJoined_data();
    void endRunsHoweverTheLastBatchIsJoined();
    void batchThreadsRunAsBatchWork();
    void splitterCutsTheWatchedArray_data();
    void splitterCutsTheWatchedArray();
    void splitterCutsTheSameInBlocksAsByteByByte_data();
    void splitterCutsTheSameInBlocksAsByteByByte();
    void assemblyBuildsTheWholeTextsTree_data();
    void assemblyBuildsTheWholeTextsTree();
};

void JsonDocumentStreamTest::streamReadsWhatParseReads_data()
{
    addDocuments();
}

void JsonDocumentStreamTest::streamReadsWhatParseReads()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, member);
    QFETCH(bool, taken);

    Reading whole;
    try {
        // The reference for the streams below. No list was decoded ahead here, so its decodedAgain
        // is the number of elements array() has to decode itself.
        whole = readingOf(JsonReader::parse(text), member);
        // parse() itself holds what Qt's parser holds.
        const QJsonDocument qt = QJsonDocument::fromJson(text);
        QCOMPARE(whole.value, qt.isArray() ? QJsonValue(qt.array()) : QJsonValue(qt.object()));
    } catch (const DecodingError& error) {
        whole.error = errorText(error);
    }
    // A row marked as taken has to be a valid document; otherwise there would be no list to take.
    QVERIFY2(!taken || whole.error.isEmpty(), qPrintable(whole.error));
    const auto read = [&member](const JsonReader& reader) { return readingOf(reader, member); };
    struct Feed
    {
        qsizetype pieceSize;
        bool predecode;
    };
    const qsizetype all = std::max(text.size(), qsizetype(1));
    // Pieces of 1 and 7 bytes split names, escapes and UTF-8 sequences between two appends. From
    // 4096 bytes up streamed() announces the length. The last feed watches no array at all.
    for (const auto& [pieceSize, predecode] :
         {Feed{1, true}, Feed{7, true}, Feed{4096, true}, Feed{all, true}, Feed{7, false}}) {
        const QByteArray how = "pieces of " + QByteArray::number(pieceSize) + (predecode ? "" : ", no predecoding");
        std::optional<ArrayPredecoding> predecoding;
        if (predecode)
            predecoding.emplace(member, &elementWalk);
        Reading reading;
        try {
            reading = resultOf(streamed<Reading>(text, pieceSize, std::move(predecoding), read));
        } catch (const DecodingError& error) {
            reading.error = errorText(error);
        }
        // Errors come first: when both readings failed, the other fields are defaults on both
        // sides and the checks below hold by themselves.
        QVERIFY2(reading.error == whole.error, (how + ": " + reading.error.toUtf8()).constData());
        QVERIFY2(reading.value == whole.value, how.constData());
        QVERIFY2(reading.walked == whole.walked, how.constData());
        QVERIFY2(reading.decoded == whole.decoded, (how + ": " + reading.decoded.left(500).toUtf8()).constData());
        // The elements decoded as they came are taken, not decoded again; a text announced
        // as a few batches long is read whole at the end.
        const bool cut = !(pieceSize >= 4096 && text.size() < 4 * JsonDocumentStream::batchBytes);
        // Where no list is taken, array() has to decode as many elements as it does after parse(),
        // neither skipping nor repeating one.
        QVERIFY2(reading.decodedAgain == (taken && predecode && cut ? 0 : whole.decodedAgain), how.constData());
    }
}

void JsonDocumentStreamTest::predecodedListIsTakenAsIs_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("member");
    QTest::addColumn<int>("decodes"); // per stream
    QTest::addColumn<QString>("lastName");

    // A bare literal streamed into a row becomes a QString, as lastName needs; the QByteArray
    // columns need a real QByteArray, so the member name is wrapped.
    QTest::newRow("member") << R"({"x":[1],"items":[)" + records(300) + "]}" << QByteArray("items") << 300 << "item299";
    QTest::newRow("root array") << "[" + records(300) + "]" << QByteArray() << 300 << "item299";
    // The first is decoded as it arrives, but array() reads the last (and decodes it).
    QTest::newRow("member named twice") << R"({"items":[)" + records(300) + R"(],"items":[{"name":"last"}]})"
                                        << QByteArray("items") << 301 << "last";
}

void JsonDocumentStreamTest::predecodedListIsTakenAsIs()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, member);
    QFETCH(int, decodes);
    QFETCH(QString, lastName);
    // With fewer batches the counts below would say little about joining them.
    QVERIFY(text.size() > 3 * JsonDocumentStream::batchBytes);

    const std::function<QList<Item>(const JsonReader&)> decode = itemsOf(member);
    const QList<Item> expected = decode(JsonReader::parse(text));
    QCOMPARE(expected.last().name, lastName);
    // 1000 is below the piece size from which streamed() announces the length and the whole text
    // is above it, so both ways of receiving are covered.
    for (const qsizetype pieceSize : {qsizetype(1000), text.size()}) {
        Item::decodes = 0;
        QCOMPARE(resultOf(streamed(text, pieceSize, ArrayPredecoding(member, &Item::fromJson), decode)), expected);
        QCOMPARE(Item::decodes.load(), decodes);
    }
    // Another function decodes the array again.
    Item::decodes = 0;
    const std::function<QList<Item>(const JsonReader&)> otherDecode = [&member](const JsonReader& reader) {
        const auto item = [](const JsonReader& element) { return Item::fromJson(element); };
        return member.isEmpty() ? reader.array(item) : reader.array(member, item);
    };
    QCOMPARE(resultOf(streamed(text, 4096, ArrayPredecoding(member, &Item::fromJson), otherDecode)), expected);
    // The 300 elements of the cut array are decoded on arrival whoever reads them later, and
    // array() then decodes the array it reads: 300 + 300 = 600 for the first two rows, 300 + 1 =
    // 301 for the member named twice.
    QCOMPARE(Item::decodes.load(), 300 + expected.size());
}

void JsonDocumentStreamTest::failingElementIsReportedAtItsPath_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("member");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("kind");

    // Gives a recordAt function that swaps one element. It captures by value because it is called
    // after this lambda has returned.
    const auto without = [](int broken, const QByteArray& replacement) {
        return [=](int index) { return index == broken ? replacement : record(index); };
    };
    const auto member = [](const QByteArray& elements) { return R"({"version":2,"items":[)" + elements + "]}"; };
    const int keyNotFound = int(DecodingError::Kind::keyNotFound);
    // An element without a name fails at the element, items[70], while a size that is there but
    // cannot be read fails at the member, items[70].size.
    QTest::newRow("no name, second batch")
        << member(records(300, without(70, R"({"size":70})"))) << QByteArray("items") << "items[70]" << keyNotFound;
    QTest::newRow("size of the wrong type")
        << member(records(300, without(70, R"({"name":"x","size":"70"})"))) << QByteArray("items") << "items[70].size"
        << int(DecodingError::Kind::typeMismatch);
    // As a double this number rounds to 9007199254740992, so reading it as an Int64 has to fail
    // rather than give a size that is off by one.
    QTest::newRow("rounded size") << member(records(300, without(70, R"({"name":"x","size":9007199254740993.0})")))
                                  << QByteArray("items") << "items[70].size" << int(DecodingError::Kind::typeMismatch);
    QTest::newRow("null element") << member(records(300, without(70, "null"))) << QByteArray("items") << "items[70]"
                                  << int(DecodingError::Kind::valueNotFound);
    QTest::newRow("first element") << member(records(300, without(0, "{}"))) << QByteArray("items") << "items[0]"
                                   << keyNotFound;
    QTest::newRow("last element") << member(records(300, without(299, "{}"))) << QByteArray("items") << "items[299]"
                                  << keyNotFound;
    // Batches decode in parallel, so element 250 may fail before element 70 does. The error
    // reported still has to be the one that a reading in order meets first.
    QTest::newRow("two failing: the first") << member(
        records(300, [](int index) { return index == 70 || index == 250 ? QByteArray("{}") : record(index); }))
                                            << QByteArray("items") << "items[70]" << keyNotFound;
    QTest::newRow("root array") << "[" + records(300, without(70, "{}")) + "]" << QByteArray() << "[70]" << keyNotFound;
}

void JsonDocumentStreamTest::failingElementIsReportedAtItsPath()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, member);
    QFETCH(QString, path);
    QFETCH(int, kind);
    QVERIFY(text.size() > 3 * JsonDocumentStream::batchBytes);

    const std::function<QList<Item>(const JsonReader&)> decode = itemsOf(member);
    // The error after parse() is checked against the row first, so the streams are then compared
    // with a reference that fails in the intended way.
    const DecodingError expected = errorOf([&] { decode(JsonReader::parse(text)); });
    QCOMPARE(int(expected.kind()), kind);
    QCOMPARE(expected.codingPathText(), path);
    for (const qsizetype pieceSize : {qsizetype(7), qsizetype(4096), text.size()}) {
        const DecodingError error =
            errorOf([&] { resultOf(streamed(text, pieceSize, ArrayPredecoding(member, &Item::fromJson), decode)); });
        QCOMPARE(int(error.kind()), kind);
        // A batch is an array of its own, so element 70 has a smaller index within it when it
        // falls into a later batch. The path has to carry the index in the whole array.
        QCOMPARE(error.codingPathText(), path);
        QCOMPARE(error.debugDescription(), expected.debugDescription());
    }
}

void JsonDocumentStreamTest::droppedStreamRunsNoWaitingBatch()
{
    QThreadPool& pool = JsonDocumentStream::pool();
    // The array and the object stay open: this text is never finished, just dropped.
    const QByteArray text = R"({"items":[)" + records(400);
    const auto dropAfterAppending = [&text] {
        auto stream = std::make_shared<JsonDocumentStream>(ArrayPredecoding("items", &Item::fromJson));
        for (qsizetype at = 0; at < text.size(); at += 10000)
            stream->append(QByteArrayView(text).sliced(at, std::min(qsizetype(10000), text.size() - at)));
    };
    // Batches still being parsed and decoded outlive the stream.
    dropAfterAppending();
    // The decodes of this first round have to be over before the counter is reset below.
    pool.waitForDone();

    // With every batch thread held, the batches are cut as the bytes come and the stream is
    // dropped before any of them starts: none runs.
    PoolHold hold(pool);
    Item::decodes = 0;
    dropAfterAppending();
    // Has to come before waitForDone(), which would otherwise wait for the held tasks for ever.
    // After that wait, a batch that was going to run has run, so the count is final.
    hold.release();
    pool.waitForDone();
    QCOMPARE(Item::decodes.load(), 0);
}

void JsonDocumentStreamTest::endRunsHoweverTheLastBatchIsJoined_data()
{
    QTest::addColumn<QString>("when");
    QTest::newRow("every batch joined before finish") << QStringLiteral("joined");
    QTest::newRow("batches not started at finish") << QStringLiteral("waiting");
    QTest::newRow("a batch still running at finish") << QStringLiteral("running");
}

// The end runs once and takes the list decoded as the text came: in finish() when every
// batch is in by then (finish() parses those no pool thread has started), else on the
// thread that joins the last one. The caller lets go of the stream at once.
void JsonDocumentStreamTest::endRunsHoweverTheLastBatchIsJoined()
{
    QFETCH(QString, when);
    QThreadPool& pool = JsonDocumentStream::pool();
    const QByteArray text = R"({"items":[)" + records(300) + "]}";
    const std::function<QList<Item>(const JsonReader&)> decode = itemsOf("items");
    const QList<Item> expected = decode(JsonReader::parse(text));

    // "running": the first batch's thread stops in its first item until let go.
    QSemaphore arrived;
    QSemaphore gate;
    QThread* const receiving = QThread::currentThread();
    if (when == QLatin1String("running")) {
        Item::decoded = [&](const Item& item) {
            // The receiving thread is left out because it is the one that opens the gate: stopped
            // here, it would wait for itself.
            if (item.name == QLatin1String("item0") && QThread::currentThread() != receiving) {
                arrived.release();
                gate.acquire();
            }
        };
    }
    Item::decodes = 0;
    std::optional<PoolHold> hold;
    QFuture<QList<Item>> future;
    {
        auto stream = std::make_shared<JsonDocumentStream>(ArrayPredecoding("items", &Item::fromJson));
        stream->setExpectedSize(text.size());
        stream->append(text);
        // Settles the state of the pool before finish(): drained, or with each thread held so that
        // none can pick up a batch, or with one thread known to stand inside item0.
        if (when == QLatin1String("joined"))
            pool.waitForDone();
        else if (when == QLatin1String("waiting"))
            hold.emplace(pool);
        else
            arrived.acquire();
        future = stream->finish<QList<Item>>(decode);
    }
    // In the first two cases finish() does what is left on this thread and the future is finished
    // on return. In the third it cannot be, as the first batch still stands at the gate.
    QCOMPARE(future.isFinished(), when != QLatin1String("running"));
    // Has to come before resultOf(), which would otherwise wait for the stopped batch for ever. In
    // the other cases nobody needs the permit.
    gate.release();
    hold.reset();
    QCOMPARE(resultOf(future), expected);
    QCOMPARE(Item::decodes.load(), 300);
    // The hook refers to semaphores local to this function, so no pool thread may still be inside
    // it when it is cleared and they go.
    pool.waitForDone();
    Item::decoded = nullptr;
}

// The batches' threads do not preempt the thread that hands them out: on Linux they run as
// batch work, and the receiving thread keeps its own class.
void JsonDocumentStreamTest::batchThreadsRunAsBatchWork()
{
#ifndef Q_OS_LINUX
    QSKIP("scheduling classes are Linux's");
#else
    QThread* const receiving = QThread::currentThread();
    // 0 asks for the calling thread, so the same call inside the hook gives the policy of the
    // thread that decodes.
    const int receivingPolicy = sched_getscheduler(0);
    std::mutex lock;
    QList<int> policies;
    // Called from several pool threads at once, hence the lock. Decodes on the receiving thread
    // are left out, as they would add its policy to the list.
    Item::decoded = [&](const Item&) {
        if (QThread::currentThread() == receiving)
            return;
        const std::lock_guard guard(lock);
        policies.append(sched_getscheduler(0));
    };
    const QByteArray text = R"({"items":[)" + records(2000) + "]}";
    auto stream = std::make_shared<JsonDocumentStream>(ArrayPredecoding("items", &Item::fromJson));
    stream->setExpectedSize(text.size());
    stream->append(text);
    // Batches not yet started when finish() is called would be parsed on this thread and add
    // nothing to policies.
    JsonDocumentStream::pool().waitForDone(); // every batch is parsed on the pool
    const QList<Item> items = resultOf(stream->finish<QList<Item>>(itemsOf("items")));
    Item::decoded = nullptr;
    QCOMPARE(items.size(), 2000);
    // all_of() is true for an empty list, so at least one entry is needed for the next check to
    // mean anything. No lock is taken, as the pool has finished its batches.
    QVERIFY(!policies.isEmpty());
    QVERIFY(std::all_of(policies.cbegin(), policies.cend(), [](int policy) { return policy == SCHED_BATCH; }));
    QCOMPARE(sched_getscheduler(0), receivingPolicy);
#endif
}

void JsonDocumentStreamTest::splitterCutsTheWatchedArray_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("member");
    QTest::addColumn<bool>("cut");
    // The text with the watched array emptied and everything else kept byte for byte, white space
    // included.
    QTest::addColumn<QByteArray>("envelope");
    // The array's place among the members of the root object, each one counted from 0, or -1 for a
    // root array.
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("count");
    QTest::addColumn<QByteArray>("content"); // between the array's brackets

    QTest::newRow("root array") << QByteArray(R"( [1, "a,]\"" ,[2,[3]],{"k":"}\\"}] )") << QByteArray() << true
                                << QByteArray(" [] ") << -1 << 4 << QByteArray(R"(1, "a,]\"" ,[2,[3]],{"k":"}\\"})");
    // The position is 2, as a and x come first; the items inside a's object and inside x's string
    // must not be taken for the member. The line break in the raw literal is part of the text and
    // shows up again in content.
    QTest::newRow("member") << QByteArray(R"({"a":{"items":[9]},"x":"\"items\":[","items":[ {"n":"\\"} ,
2 ],"z":[]})") << QByteArray("items")
                            << true << QByteArray(R"({"a":{"items":[9]},"x":"\"items\":[","items":[],"z":[]})") << 2
                            << 2 << QByteArray(" {\"n\":\"\\\\\"} ,\n2 ");
    QTest::newRow("empty") << QByteArray(R"({"items":[ ]})") << QByteArray("items") << true
                           << QByteArray(R"({"items":[]})") << 0 << 0 << QByteArray(" ");
    QTest::newRow("member named twice: the first")
        << QByteArray(R"({"items":[1],"items":[2]})") << QByteArray("items") << true
        << QByteArray(R"({"items":[],"items":[2]})") << 0 << 1 << QByteArray("1");
    QTest::newRow("first member not an array")
        << QByteArray(R"({"items":null,"items":[1]})") << QByteArray("items") << true
        << QByteArray(R"({"items":null,"items":[]})") << 1 << 1 << QByteArray("1");
    // From here on nothing is cut. The test goes no further than isCut() for such rows, so their
    // last four columns are fillers.
    QTest::newRow("escaped name") << QByteArray(R"({"it\u0065ms":[1]})") << QByteArray("items") << false << QByteArray()
                                  << -1 << 0 << QByteArray();
    QTest::newRow("escaped quote in a name")
        << QByteArray(R"({"items\"":[1]})") << QByteArray("items") << false << QByteArray() << -1 << 0 << QByteArray();
    QTest::newRow("empty element") << QByteArray("[1,,2]") << QByteArray() << false << QByteArray() << -1 << 0
                                   << QByteArray();
    QTest::newRow("trailing comma") << QByteArray("[1, ]") << QByteArray() << false << QByteArray() << -1 << 0
                                    << QByteArray();
    QTest::newRow("leading comma") << QByteArray(R"({"items":[,1]})") << QByteArray("items") << false << QByteArray()
                                   << -1 << 0 << QByteArray();
    QTest::newRow("root array, member watched")
        << QByteArray(R"([{"items":[1]}])") << QByteArray("items") << false << QByteArray() << -1 << 0 << QByteArray();
    QTest::newRow("root object, root array watched")
        << QByteArray(R"({"items":[1]})") << QByteArray() << false << QByteArray() << -1 << 0 << QByteArray();
    QTest::newRow("array not closed") << QByteArray(R"({"items":[1,2)") << QByteArray("items") << false << QByteArray()
                                      << -1 << 0 << QByteArray();
}

void JsonDocumentStreamTest::splitterCutsTheWatchedArray()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, member);
    QFETCH(bool, cut);
    QFETCH(QByteArray, envelope);
    QFETCH(int, position);
    QFETCH(int, count);
    QFETCH(QByteArray, content);

    for (const qsizetype pieceSize : {qsizetype(1), text.size()}) {
        // A limit of 1 byte closes a batch after each element; 2^20 bytes is more than these texts
        // hold, so all elements go into one batch.
        for (const qsizetype batchBytes : {qsizetype(1), qsizetype(1) << 20}) {
            const QByteArray how =
                "pieces of " + QByteArray::number(pieceSize) + ", batches of " + QByteArray::number(batchBytes);
            QByteArrayList contents;
            qsizetype next = 0;
            JsonArraySplitter splitter(member, batchBytes, [&](QByteArray batch, qsizetype first, qsizetype size) {
                // Batches have to follow each other without gaps or overlaps. A failed check
                // leaves just this lambda, but Qt Test has recorded the failure by then.
                QVERIFY2(first == next && size > 0 && (batchBytes > 1 || size == 1), how.constData());
                QVERIFY2(batch.startsWith('[') && batch.endsWith(']'), how.constData());
                // Each batch is a JSON array text of its own, so its brackets come off before the
                // contents are compared.
                contents.append(batch.sliced(1, batch.size() - 2));
                next = first + size;
            });
            for (qsizetype at = 0; at < text.size(); at += pieceSize)
                splitter.append(QByteArrayView(text).sliced(at, std::min(pieceSize, text.size() - at)));
            // Tells the splitter that the text is over, so an array still open here counts as not
            // cut.
            splitter.finish();
            QVERIFY2(splitter.isCut() == cut, how.constData());
            if (!cut)
                continue;
            QVERIFY2(splitter.envelope() == envelope, (how + ": " + splitter.envelope()).constData());
            QVERIFY2(splitter.memberPosition() == position, how.constData());
            QVERIFY2(splitter.elementCount() == count && next == count, how.constData());
            // The commas between batches belong to no batch, so joining with one restores the
            // original bytes, white space included. An empty array gives no batch at all, though
            // its content column may hold white space.
            QVERIFY2(contents.join(',') == content || (count == 0 && contents.isEmpty()),
                     (how + ": " + contents.join(',')).constData());
            QVERIFY2(batchBytes == 1 || contents.size() == std::min(count, 1), how.constData());
        }
    }
}

void JsonDocumentStreamTest::splitterCutsTheSameInBlocksAsByteByByte_data()
{
    QTest::addColumn<QByteArray>("member");
    QTest::addColumn<QByteArray>("flaw"); // put once into an element somewhere; none: valid
    QTest::newRow("member") << QByteArray("items") << QByteArray();
    QTest::newRow("root array") << QByteArray() << QByteArray();
    QTest::newRow("empty element") << QByteArray("items") << QByteArray(",  ,");
    QTest::newRow("brace at the array's level") << QByteArray() << QByteArray("}");
    // The added quote pairs with the next one, so after it text meant to be inside strings lies
    // outside them, and the reverse.
    QTest::newRow("unclosed string") << QByteArray("items") << QByteArray("\"");
    QTest::newRow("stray backslash") << QByteArray("items") << QByteArray("\\");
}

// A text read whole is scanned 64 bytes at a time wherever no backslash is near, a text
// fed byte by byte one byte at a time: both must cut the same, also around strings, escapes,
// brackets and white space that straddle the blocks.
void JsonDocumentStreamTest::splitterCutsTheSameInBlocksAsByteByByte()
{
    QFETCH(QByteArray, member);
    QFETCH(QByteArray, flaw);
    // The fixed seed gives the same texts on each run, so a failure can be repeated.
    QRandomGenerator random(42);
    const auto pick = [&random](const std::vector<QByteArray>& choices) {
        return choices[random.bounded(int(choices.size()))];
    };
    // Up to 89 picks of one to six bytes, so many strings are longer than a 64-byte block. Escapes
    // are picked whole, which keeps the string valid and its last quote the closing one.
    const auto stringOf = [&] {
        QByteArray text = "\"";
        const int length = random.bounded(90);
        for (int i = 0; i < length; ++i)
            text += pick({"a", "b", ",", "[", "]", "{", "}", " ", ":", "\\\"", "\\\\", "\\n", "\\u00e9", "\xc3\xa9"});
        return text + "\"";
    };
    // Nothing two times in three, otherwise up to 79 spaces, which can fill a whole block.
    const auto blank = [&] { return QByteArray(random.bounded(3) == 0 ? random.bounded(80) : 0, ' '); };
    for (int round = 0; round < 40; ++round) {
        // The string under a holds a bracket and the one under z a brace, so a scan that loses
        // track of strings goes wrong outside the watched array too.
        QByteArray text = member.isEmpty() ? QByteArray("[") : R"({"a":[1,{"b":"]"}],")" + member + R"(":[)";
        const int count = random.bounded(1, 60);
        // The index lies within count, so a flaw is put in exactly once; -1 matches no element.
        const int flawed = flaw.isEmpty() ? -1 : random.bounded(count);
        for (int i = 0; i < count; ++i) {
            if (i > 0)
                text += blank() + ",";
            text += blank();
            if (i == flawed)
                text += flaw;
            switch (random.bounded(4)) {
            case 0: text += stringOf(); break;
            case 1: text += QByteArray::number(random.bounded(100000)); break;
            case 2: text += R"({"k":)" + stringOf() + R"(,"n":[[1,2],{"x":)" + stringOf() + "}]}"; break;
            default: text += "[" + stringOf() + "," + blank() + "[]," + stringOf() + "]"; break;
            }
            text += blank();
        }
        text += member.isEmpty() ? QByteArray("]") : QByteArray(R"(],"z":"}"})");

        struct Cuts
        {
            bool cut = false;
            QByteArray envelope;
            QByteArrayList batches;
            QList<qsizetype> firsts;
        };
        const auto cutsOf = [&](qsizetype pieceSize, qsizetype batchBytes) {
            Cuts cuts;
            JsonArraySplitter splitter(member, batchBytes, [&](QByteArray batch, qsizetype first, qsizetype) {
                cuts.batches.append(batch);
                cuts.firsts.append(first);
            });
            for (qsizetype at = 0; at < text.size(); at += pieceSize)
                splitter.append(QByteArrayView(text).sliced(at, std::min(pieceSize, text.size() - at)));
            splitter.finish();
            cuts.cut = splitter.isCut();
            cuts.envelope = splitter.envelope();
            return cuts;
        };
        // 1 gives a batch for each element, while 200 groups short ones, so the places where
        // batches close are compared too.
        for (const qsizetype batchBytes : {qsizetype(1), qsizetype(200)}) {
            const Cuts bytes = cutsOf(1, batchBytes);
            const Cuts blocks = cutsOf(text.size(), batchBytes);
            QVERIFY2(blocks.cut == bytes.cut, text.constData());
            // Two scans that both refuse a text would agree, so a text without a flaw has to be
            // cut.
            QVERIFY2(flaw.isEmpty() ? bytes.cut : true, text.constData());
            if (!bytes.cut)
                continue;
            QCOMPARE(blocks.envelope, bytes.envelope);
            QCOMPARE(blocks.batches, bytes.batches);
            QCOMPARE(blocks.firsts, bytes.firsts);
        }
    }
}

void JsonDocumentStreamTest::assemblyBuildsTheWholeTextsTree_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("member");

    QTest::newRow("records") << QByteArray(R"({"v":1,"items":[{"name":"a","n":[1,{"m":2}]},{"name":"b"},[],3]})")
                             << QByteArray("items");
    QTest::newRow("root array") << QByteArray(R"([{"a":"\"]"},[[1],[2]],"x",null,true,-1.5])") << QByteArray();
    QTest::newRow("empty") << QByteArray(R"({"a":[1],"items":[],"b":{"c":"d"}})") << QByteArray("items");
    // The first array is the one cut, at position 0; the second stays whole in the envelope.
    QTest::newRow("member named twice") << QByteArray(R"({"items":[1,2],"x":{"y":[3]},"items":[4]})")
                                        << QByteArray("items");
    QTest::newRow("beyond ASCII in a later element")
        << QByteArray("{\"items\":[\"a\",\"b\",\"\\u00e9\"]}") << QByteArray("items");
    QTest::newRow("beyond ASCII in the envelope only")
        << QByteArray("{\"\xc3\xa9\":\"\xc3\xbc\",\"items\":[\"a\",{\"b\":\"c\"}]}") << QByteArray("items");
    QTest::newRow("large integers") << QByteArray(R"([9007199254740993,9007199254740993.0,{"n":1e20}])")
                                    << QByteArray();
}

void JsonDocumentStreamTest::assemblyBuildsTheWholeTextsTree()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, member);

    // One element to a part, a few to a part, and all in one. The row with the empty array hands
    // over no part, and the assembly still has to finish.
    for (const qsizetype batchBytes : {qsizetype(1), qsizetype(10), qsizetype(1) << 20}) {
        std::vector<std::shared_ptr<const JsonTree>> parts;
        JsonArraySplitter splitter(member, batchBytes, [&parts](QByteArray batch, qsizetype, qsizetype) {
            // Not checked here, as a failed QVERIFY would leave just this lambda; the loop below
            // checks each part.
            parts.push_back(JsonTree::build(batch));
        });
        splitter.append(text);
        splitter.finish();
        QVERIFY(splitter.isCut());

        JsonTreeAssembly assembly;
        for (const auto& part : parts) {
            QVERIFY(part);
            QVERIFY(assembly.append(part));
        }
        // The envelope is a document of its own in which the watched array is present but empty,
        // the place where the parts belong.
        const std::shared_ptr<const JsonTree> envelope = JsonTree::build(splitter.envelope());
        QVERIFY(envelope);
        const int position = splitter.memberPosition();
        // The return type is spelled out because a lambda would otherwise return a copy, and
        // indexOf() is asked about the node in the tree itself.
        const auto arrayOf = [position](const JsonTree& tree) -> const JsonTree::Node& {
            return position < 0 ? tree.root() : tree.memberAt(tree.root(), quint32(position));
        };
        const quint32 array = envelope->indexOf(arrayOf(*envelope));
        const std::shared_ptr<JsonTree> tree = assembly.finish(*envelope, array);
        QVERIFY(tree);
        // Filling the array does not move it: its node index is the one it had in the envelope.
        QCOMPARE(tree->indexOf(arrayOf(*tree)), array);
        const JsonReader whole = JsonReader::parse(text);
        QCOMPARE(tree->toJsonValue(tree->root()), whole.value());

        // Each element read on its own, wherever its part keeps it: its value and its place.
        const JsonReader root = JsonReader::rootOf(tree);
        const JsonReader elements = member.isEmpty() ? root : root.at(QString::fromUtf8(member));
        const JsonReader expected = member.isEmpty() ? whole : whole.at(QString::fromUtf8(member));
        // The counts come first, as the loop runs over the expected elements and would miss extra
        // ones.
        QCOMPARE(elements.count(), expected.count());
        for (qsizetype i = 0; i < expected.count(); ++i) {
            QCOMPARE(elements.at(i).value(), expected.at(i).value());
            // The path has to give the index in the whole array, not the one within the part.
            QCOMPARE(elements.at(i).codingPathText(), expected.at(i).codingPathText());
        }
    }
}

// The class is declared with Q_OBJECT in a .cpp file, so its generated moc code is included at the
// end, after the class is known.
VELTRANE_GUILESS_TEST_MAIN(JsonDocumentStreamTest)
#include "tst_jsondocumentstream.moc"

#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <functional>

namespace Json {

// Cuts a JSON text, as it arrives, into pieces that parse apart: the elements of one array
// - the first member named `member` of the root object, or the root array when `member` is
// empty - handed out in batches of about `batchBytes`, each wrapped as an array of its own,
// and the envelope: the whole text with that array emptied ("[]").
//
// It checks nothing the parser checks: it follows strings, escapes and nesting only, and a
// text that is not JSON gives pieces that do not parse (or are not cut at all). The pieces
// of valid JSON parse to exactly the document's values. The one thing it must refuse
// itself, since the batches would hide it, is an element of nothing but white space
// ("[1,,2]", "[1,]"): the text is then not cut. A member name written with an escape is not
// recognised (the array is then not cut either).
class JsonArraySplitter
{
public:
    // A batch: "[" + elements `first`… (`count` of them) with their commas + "]".
    using BatchReady = std::function<void(QByteArray batch, qsizetype first, qsizetype count)>;

    JsonArraySplitter(QByteArray member, qsizetype batchBytes, BatchReady ready);

    // The size of the whole text, when the sender announced it: batches near its end are
    // cut smaller.
    void setExpectedSize(qint64 size);
    void append(QByteArrayView bytes);
    // The end of the text: hands out the last batch.
    void finish();

    // Whether the array was found, closed and cut (after finish()).
    bool isCut() const { return m_phase == Phase::after && !m_refused; }
    QByteArray envelope() const { return m_envelope; }
    // Which member of the root object the array is (0 for the first, in the text's order).
    int memberPosition() const { return m_memberPosition; }
    qsizetype elementCount() const { return m_elements; }

private:
    enum class Phase { beforeRoot, envelope, array, after };
    // Where the root object's scan stands at its own level.
    enum class Member { key, inKey, colon, value, inValue };

    // Scans the root object up to where the array opens (just after its bracket) or the
    // piece ends; returns that place.
    qsizetype scanEnvelopeUntilArray(const char* bytes, qsizetype at, qsizetype size);
    // Scans the array's content into batches up to its closing bracket (left unread) or the
    // piece's end; returns that place.
    qsizetype scanArray(const char* bytes, qsizetype at, qsizetype size);
    // Scans the 64 bytes at `at` at once (without a backslash among them); returns where the
    // scan stopped (as scanArray), or -1 when the block needs scanBytes().
    qsizetype scanBlock(const char* bytes, qsizetype at, qsizetype& run);
    // Scans byte by byte up to `end`; returns where the scan stopped (as scanArray).
    qsizetype scanBytes(const char* bytes, qsizetype at, qsizetype end, qsizetype& run);
    // Skips string content from `at`; returns where the string ends (after its quote) or
    // `size` when it goes on in the next piece.
    qsizetype skipString(const char* bytes, qsizetype at, qsizetype size);
    void endElement(bool last);
    void startBatch();
    void handOut();

    static constexpr qsizetype blockBytes = 64;

    QByteArray m_member;
    qsizetype m_batchBytes;
    qint64 m_expectedSize = -1;
    qint64 m_received = 0;
    qint64 m_pieceStart = 0;    // of the piece at hand, in the text
    qsizetype m_batchLimit = 0; // the batch size for the bytes at hand
    BatchReady m_ready;

    Phase m_phase = Phase::beforeRoot;
    bool m_refused = false;
    bool m_inString = false;
    bool m_escape = false;
    int m_depth = 0; // containers open

    // The root object's own level.
    Member m_memberState = Member::key;
    QByteArray m_key;
    int m_members = 0;
    int m_memberPosition = -1;
    bool m_matches = false;

    QByteArray m_envelope;
    int m_arrayDepth = 0; // m_depth inside the array
    QByteArray m_batch;
    qsizetype m_batchFirst = 0;
    qsizetype m_elements = 0;
    bool m_elementHasContent = false;
};

} // namespace Json

#include "Support/Json/JsonArraySplitter.h"

#include "Support/Json/JsonTree.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Json {

namespace {

bool isWhiteSpace(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

// The first quote or backslash in [at, size), or `size`. Strings are short, so this looks
// at 16 bytes at a time rather than calling memchr twice per string.
qsizetype findQuoteOrBackslash(const char* bytes, qsizetype at, qsizetype size)
{
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    for (; size - at >= 16; at += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
        const int found =
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(block, quote), _mm_cmpeq_epi8(block, backslash)));
        if (found)
            return at + __builtin_ctz(unsigned(found));
    }
#endif
    for (; at < size; ++at) {
        if (bytes[at] == '"' || bytes[at] == '\\')
            return at;
    }
    return size;
}

} // namespace

JsonArraySplitter::JsonArraySplitter(QByteArray member, qsizetype batchBytes, BatchReady ready)
    : m_member(std::move(member)), m_batchBytes(batchBytes), m_ready(std::move(ready))
{
}

void JsonArraySplitter::setExpectedSize(qint64 size)
{
    m_expectedSize = size;
}

void JsonArraySplitter::append(QByteArrayView bytes)
{
    const char* const data = bytes.data();
    const qsizetype size = bytes.size();
    m_pieceStart = m_received;
    m_received += size;
    qsizetype at = 0;
    while (at < size && !m_refused) {
        switch (m_phase) {
        case Phase::beforeRoot: {
            const char c = data[at];
            if (isWhiteSpace(c)) {
                m_envelope.append(c);
                ++at;
                break;
            }
            m_envelope.append(c);
            ++at;
            m_depth = 1;
            if (m_member.isEmpty() && c == '[') {
                m_phase = Phase::array;
                m_arrayDepth = 1;
                startBatch();
            } else if (!m_member.isEmpty() && c == '{') {
                m_phase = Phase::envelope;
            } else {
                m_refused = true;
            }
            break;
        }
        case Phase::envelope: {
            const qsizetype end = scanEnvelopeUntilArray(data, at, size);
            m_envelope.append(data + at, end - at);
            at = end;
            break;
        }
        case Phase::array: at = scanArray(data, at, size); break;
        case Phase::after:
            m_envelope.append(data + at, size - at);
            at = size;
            break;
        }
    }
}

void JsonArraySplitter::finish()
{
    if (m_phase != Phase::after)
        m_refused = true;
}

qsizetype JsonArraySplitter::skipString(const char* bytes, qsizetype at, qsizetype size)
{
    if (m_escape && at < size) {
        m_escape = false;
        ++at;
    }
    while (at < size) {
        at = findQuoteOrBackslash(bytes, at, size);
        if (at == size)
            return size;
        if (bytes[at] == '"') {
            m_inString = false;
            return at + 1;
        }
        ++at; // the escaped character goes too
        if (at == size) {
            m_escape = true;
            return size;
        }
        ++at;
    }
    return size;
}

qsizetype JsonArraySplitter::scanEnvelopeUntilArray(const char* bytes, qsizetype at, qsizetype size)
{
    while (at < size) {
        if (m_inString) {
            const qsizetype end = skipString(bytes, at, size);
            if (m_memberState == Member::inKey) {
                // The key's own bytes, without its closing quote.
                m_key.append(bytes + at, (m_inString ? end : end - 1) - at);
                if (!m_inString)
                    m_memberState = Member::colon;
            }
            at = end;
            continue;
        }
        const char c = bytes[at];
        if (isWhiteSpace(c)) {
            ++at;
            continue;
        }
        const bool own = m_depth == 1; // at the root object's own level
        if (own && m_memberState == Member::value) {
            if (c == '[' && m_matches && m_memberPosition < 0) {
                m_memberPosition = m_members - 1;
                m_phase = Phase::array;
                m_depth = 2;
                m_arrayDepth = 2;
                startBatch();
                return at + 1;
            }
            m_memberState = Member::inValue;
        }
        switch (c) {
        case '"':
            m_inString = true;
            if (own && m_memberState == Member::key) {
                m_memberState = Member::inKey;
                m_key.clear();
            }
            break;
        case '{':
        case '[': ++m_depth; break;
        case '}':
        case ']': --m_depth; break;
        case ':':
            if (own && m_memberState == Member::colon) {
                m_memberState = Member::value;
                ++m_members;
                m_matches = m_key == m_member && !m_key.contains('\\');
            }
            break;
        case ',':
            if (own)
                m_memberState = Member::key;
            break;
        default: break;
        }
        ++at;
    }
    return at;
}

qsizetype JsonArraySplitter::scanArray(const char* bytes, qsizetype at, qsizetype size)
{
    qsizetype run = at; // the bytes from here on go to the batch
    while (at < size && m_phase == Phase::array && !m_refused) {
        // Near the announced end batches get smaller, so that the last ones, parsed after
        // the last byte, are quick.
        m_batchLimit = m_batchBytes;
        if (m_expectedSize >= 0) {
            const qint64 left = m_expectedSize - (m_pieceStart + at);
            m_batchLimit = qsizetype(std::clamp<qint64>(left / 2, m_batchBytes / 8, m_batchBytes));
        }
        qsizetype next = -1;
        if (!m_escape && size - at >= blockBytes)
            next = scanBlock(bytes, at, run);
        if (next < 0) // a backslash (or a short tail): byte by byte
            next = scanBytes(bytes, at, std::min(size, at + blockBytes), run);
        at = next;
    }
    if (m_refused)
        return size;
    if (m_phase == Phase::array)
        m_batch.append(bytes + run, size - run);
    return at;
}

#if defined(__SSE2__)
namespace {

struct BlockMasks
{
    quint64 quote = 0;
    quint64 backslash = 0;
    quint64 bracket = 0; // { [ } ]
    quint64 comma = 0;
    quint64 blank = 0; // white space (and the control characters, which JSON forbids here)
};

BlockMasks blockMasks(const char* bytes)
{
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i openBrace = _mm_set1_epi8('{');  // '[' | 0x20
    const __m128i closeBrace = _mm_set1_epi8('}'); // ']' | 0x20
    const __m128i comma = _mm_set1_epi8(',');
    const __m128i space = _mm_set1_epi8(0x20);
    const auto bits = [](__m128i mask, int part) { return quint64(unsigned(_mm_movemask_epi8(mask))) << (16 * part); };
    BlockMasks masks;
    for (int part = 0; part < 4; ++part) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * part));
        const __m128i folded = _mm_or_si128(block, space);
        masks.quote |= bits(_mm_cmpeq_epi8(block, quote), part);
        masks.backslash |= bits(_mm_cmpeq_epi8(block, backslash), part);
        masks.bracket |=
            bits(_mm_or_si128(_mm_cmpeq_epi8(folded, openBrace), _mm_cmpeq_epi8(folded, closeBrace)), part);
        masks.comma |= bits(_mm_cmpeq_epi8(block, comma), part);
        // Unsigned "at most 0x20".
        masks.blank |= bits(_mm_cmpeq_epi8(_mm_max_epu8(block, space), space), part);
    }
    return masks;
}

// Bit i: the xor of bits 0…i.
quint64 prefixXor(quint64 bits)
{
    bits ^= bits << 1;
    bits ^= bits << 2;
    bits ^= bits << 4;
    bits ^= bits << 8;
    bits ^= bits << 16;
    bits ^= bits << 32;
    return bits;
}

// Bits from…to-1.
quint64 bitRange(int from, int to)
{
    const quint64 below = to >= 64 ? ~quint64(0) : (quint64(1) << to) - 1;
    const quint64 before = from >= 64 ? ~quint64(0) : (quint64(1) << from) - 1;
    return below & ~before;
}

} // namespace
#endif

qsizetype JsonArraySplitter::scanBlock(const char* bytes, qsizetype at, qsizetype& run)
{
#if defined(__SSE2__)
    // Strings without escapes are told apart with masks: the quotes' running xor marks
    // what lies inside one (its opening quote included). Only the brackets outside strings,
    // and the array's own commas, are then looked at one by one.
    const BlockMasks masks = blockMasks(bytes + at);
    if (masks.backslash)
        return -1;
    const quint64 inside = prefixXor(masks.quote) ^ (m_inString ? ~quint64(0) : 0);
    m_inString = (inside >> 63) != 0;
    const quint64 content = ~masks.blank;
    quint64 brackets = masks.bracket & ~inside;
    const quint64 commas = masks.comma & ~inside;
    int done = 0; // the bits below are scanned
    int from = 0; // where the current element's own bytes start in this block
    for (;;) {
        if (m_depth > m_arrayDepth) {
            // Inside an element only the nesting counts.
            if (!brackets)
                return at + blockBytes;
            const int bit = __builtin_ctzll(brackets);
            brackets &= brackets - 1;
            const char c = bytes[at + bit];
            m_depth += c == '{' || c == '[' ? 1 : -1;
            done = from = bit + 1;
            continue;
        }
        // At the array's own level: its commas up to the next bracket, then that bracket.
        const int next = brackets ? __builtin_ctzll(brackets) : blockBytes;
        for (quint64 level = commas & bitRange(done, next); level; level &= level - 1) {
            const int bit = __builtin_ctzll(level);
            if (content & bitRange(from, bit))
                m_elementHasContent = true;
            from = bit + 1;
            m_batch.append(bytes + run, at + bit - run);
            run = at + bit + 1;
            endElement(false);
            if (m_refused)
                return at + bit + 1;
        }
        if (content & bitRange(from, next))
            m_elementHasContent = true;
        if (next == blockBytes)
            break;
        brackets &= brackets - 1;
        done = from = next + 1;
        switch (bytes[at + next]) {
        case ']':
            m_batch.append(bytes + run, at + next - run);
            endElement(true);
            m_depth = m_arrayDepth - 1;
            m_phase = Phase::after;
            return at + next; // the bracket belongs to the envelope
        case '}': m_refused = true; return at + next + 1;
        default: // { [
            ++m_depth;
            m_elementHasContent = true;
            break;
        }
    }
    return at + blockBytes;
#else
    Q_UNUSED(bytes);
    Q_UNUSED(at);
    Q_UNUSED(run);
    return -1;
#endif
}

qsizetype JsonArraySplitter::scanBytes(const char* bytes, qsizetype at, qsizetype end, qsizetype& run)
{
    while (at < end) {
        if (m_inString) {
            at = skipString(bytes, at, end);
            continue;
        }
        const char c = bytes[at];
        if (m_depth > m_arrayDepth) {
            switch (c) {
            case '"': m_inString = true; break;
            case '{':
            case '[': ++m_depth; break;
            case '}':
            case ']': --m_depth; break;
            default: break;
            }
            ++at;
            continue;
        }
        switch (c) {
        case ' ':
        case '\n':
        case '\r':
        case '\t': break;
        case ',':
            m_batch.append(bytes + run, at - run);
            run = at + 1;
            endElement(false);
            if (m_refused)
                return at + 1;
            break;
        case ']':
            m_batch.append(bytes + run, at - run);
            endElement(true);
            m_depth = m_arrayDepth - 1;
            m_phase = Phase::after;
            return at; // the bracket belongs to the envelope
        case '}': m_refused = true; return at + 1;
        case '"':
            m_inString = true;
            m_elementHasContent = true;
            break;
        case '{':
        case '[':
            ++m_depth;
            m_elementHasContent = true;
            break;
        default: m_elementHasContent = true; break;
        }
        ++at;
    }
    return at;
}

void JsonArraySplitter::endElement(bool last)
{
    if (!m_elementHasContent) {
        // "[]" (or white space alone) is an empty array; any other empty element is an error
        // of the text that the batches would not show.
        if (!last || m_elements > 0 || m_batch.trimmed() != "[")
            m_refused = true;
        return;
    }
    m_elementHasContent = false;
    ++m_elements;
    if (last || m_batch.size() >= std::max<qsizetype>(1, m_batchLimit))
        handOut();
    else
        m_batch.append(',');
}

void JsonArraySplitter::startBatch()
{
    m_batch = QByteArray();
    // Room for a whole batch (its last element may end well past the size) and for the
    // parser's reads past its end, so that it is parsed where it is.
    m_batch.reserve(m_batchBytes + std::min<qsizetype>(m_batchBytes, 4096) + 2 + JsonTree::paddingBytes);
    m_batch.append('[');
}

void JsonArraySplitter::handOut()
{
    if (m_elements > m_batchFirst) {
        m_batch.append(']');
        m_ready(std::move(m_batch), m_batchFirst, m_elements - m_batchFirst);
    }
    startBatch();
    m_batchFirst = m_elements;
}

} // namespace Json

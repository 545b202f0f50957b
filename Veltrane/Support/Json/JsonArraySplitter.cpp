#include "Support/Json/JsonArraySplitter.h"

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

void JsonArraySplitter::append(QByteArrayView bytes)
{
    const char* const data = bytes.data();
    const qsizetype size = bytes.size();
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
                m_batch = QByteArrayLiteral("[");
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
                m_batch = QByteArrayLiteral("[");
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
    while (at < size) {
        if (m_inString) {
            at = skipString(bytes, at, size);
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
                return size;
            break;
        case ']':
            m_batch.append(bytes + run, at - run);
            endElement(true);
            m_depth = m_arrayDepth - 1;
            m_phase = Phase::after;
            return at; // the bracket belongs to the envelope
        case '}': m_refused = true; return size;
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
    m_batch.append(bytes + run, size - run);
    return size;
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
    if (last || m_batch.size() >= m_batchBytes)
        handOut();
    else
        m_batch.append(',');
}

void JsonArraySplitter::handOut()
{
    if (m_elements > m_batchFirst) {
        m_batch.append(']');
        m_ready(std::move(m_batch), m_batchFirst, m_elements - m_batchFirst);
    }
    m_batch = QByteArrayLiteral("[");
    m_batchFirst = m_elements;
}

} // namespace Json

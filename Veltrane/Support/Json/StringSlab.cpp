/*
 * Carves strings out of one reference-counted block per scope. Opening a scope makes it the
 * thread's innermost and closing it restores the outer one, so scopes must close in reverse order
 * on the thread that opened them.
 */
#include "Support/Json/StringSlab.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Json {

namespace {

using Block = QTypedArrayData<char16_t>;

thread_local StringSlab::Scope* innermost = nullptr;

} // namespace

StringSlab::Scope::Scope(qsizetype units) : m_outer(innermost)
{
    if (units > 0) {
        const auto [block, data] = Block::allocate(units);
        if (block) {
            m_block = block;
            m_next = data;
            m_end = data + units;
        }
    }
    innermost = this;
}

StringSlab::Scope::~Scope()
{
    innermost = m_outer;
    if (m_block && !m_block->deref())
        Block::deallocate(m_block);
}

std::optional<QString> StringSlab::fromLatin1(QByteArrayView text)
{
    Scope* const scope = innermost;
    const qsizetype size = text.size();
    // Equality fails too, since the terminator needs a unit: 5 characters take 6. Without a block
    // the room is 0, which also ends here.
    if (!scope || size == 0 || scope->m_end - scope->m_next <= size)
        return std::nullopt;
    char16_t* const out = scope->m_next;
    const auto* in = reinterpret_cast<const uchar*>(text.data());
    qsizetype i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; size - i >= 16; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi8(bytes, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8), _mm_unpackhi_epi8(bytes, zero));
    }
#endif
    for (; i < size; ++i)
        out[i] = in[i];
    out[size] = u'\0'; // QString's data ends in a NUL
    scope->m_next += size + 1;
    // The QString adopts a reference without adding one, so each string's share is counted here;
    // otherwise the block could be freed under it.
    scope->m_block->ref();
    return QString(QString::DataPointer(static_cast<Block*>(scope->m_block), out, size));
}

} // namespace Json

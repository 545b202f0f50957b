#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

namespace Json {

// Makes the short strings of one decoded record from a single allocation. While a Scope is
// open on a thread, fromLatin1() writes each string into the scope's block and hands out a
// QString that counts itself among the block's owners, so the block lives until its last
// string goes; a string that is changed later gets its own copy as any shared QString does.
// The strings of a record mostly live and go together; one that is kept alone keeps the
// whole block, which is why a scope is sized for one record's strings and no more.
// Scopes nest (a record inside a record) and only the innermost one is used. Outside any
// scope, or when the block is full, there is none and the caller allocates as usual.
class StringSlab
{
public:
    class Scope
    {
    public:
        // Room for `units` UTF-16 units, each string's terminator included; none for 0.
        explicit Scope(qsizetype units);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        friend class StringSlab;
        Scope* m_outer;
        QArrayData* m_block = nullptr; // one reference held by the scope
        char16_t* m_next = nullptr;
        char16_t* m_end = nullptr;
    };

    // `text` (Latin-1, not empty) as a string in the innermost open block, or none.
    static std::optional<QString> fromLatin1(QByteArrayView text);
};

} // namespace Json

#pragma once

#include <QString>
#include <QVariantList>

namespace L10n {

// Fills the printf-style specifiers of a localised text with arguments, the way the
// system's string tables expect:
//
//   %@            the argument as text
//   %d %i %ld %lld %u %lu %llu %x %X   the argument as a whole number
//   %f %.Nf %e %g                      the argument as a decimal number ('.' as separator)
//   %c            the argument as one character
//   %%            a single '%'
//   %N$@, %N$lld, %N$.2f ...           the N-th argument (1-based), in any order
//
// Flags (-, +, space, 0, #) and a field width are honoured for numbers and text. Plain
// specifiers take the arguments in order; positional ones do not move that order. A
// missing or unusable argument fills as empty text; an unknown specifier is kept as it
// stands. Never fails.
class StringFormat
{
public:
    static QString fill(const QString& format, const QVariantList& arguments);
};

} // namespace L10n

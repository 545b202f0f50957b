#include "Library/LibrarySortKey.h"

#include "Support/L10n/L10n.h"

namespace {

struct Row
{
    LibrarySortKey value;
    const char* titleKey;
};

constexpr Row rows[] = {
    {LibrarySortKey::date, "library.sort.date"},
    {LibrarySortKey::name, "library.sort.name"},
    {LibrarySortKey::size, "library.sort.size"},
};
static_assert(RawValues::coversCases<LibrarySortKey>(rows));

} // namespace

namespace LibrarySortKeys {

QString titleKey(LibrarySortKey key)
{
    return QString::fromLatin1(RawValues::rowOf(rows, key).titleKey);
}

QString title(LibrarySortKey key)
{
    return L10n::tr(titleKey(key));
}

} // namespace LibrarySortKeys

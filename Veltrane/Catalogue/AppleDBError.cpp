#include "Catalogue/AppleDBError.h"

L10n::LocalizedString AppleDBError::description() const
{
    return {QString::fromLatin1(what()), {}};
}

const char* AppleDBError::what() const noexcept
{
    switch (m_kind) {
    case Kind::unavailable:
        return "appledb.error.unavailable";
    case Kind::notFound:
        return "appledb.error.not_found";
    }
    return "appledb.error.unavailable";
}

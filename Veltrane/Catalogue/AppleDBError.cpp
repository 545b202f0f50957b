/*
 * Builds the error from its case and derives its localisation key from that case alone.
 */
#include "Catalogue/AppleDBError.h"

#include <stdexcept>

AppleDBError::AppleDBError(Kind kind) : m_kind(kind)
{
    refreshWhat();
}

L10n::LocalizedString AppleDBError::description() const
{
    switch (m_kind) {
    case Kind::unavailable: return {QStringLiteral("appledb.error.unavailable"), {}};
    case Kind::notFound: return {QStringLiteral("appledb.error.not_found"), {}};
    }
    // Reached only by a value outside the enum, since both cases return above.
    throw std::logic_error("AppleDBError of no case");
}

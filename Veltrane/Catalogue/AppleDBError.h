#pragma once

#include "Support/L10n/LocalizedString.h"
#include "Support/Problems/AppError.h"

#include <QHashFunctions>
#include <QString>

// Why AppleDB gave no document: it answered 404 (notFound) or with another status outside
// 200 to 299, or not over HTTP (unavailable). Compared and hashed by case. The description
// is a localisation key without arguments, and what() is that key; there is no recovery
// advice.
class AppleDBError : public AppError
{
public:
    enum class Kind {
        unavailable,
        notFound,
    };

    explicit AppleDBError(Kind kind);
    static AppleDBError unavailable() { return AppleDBError(Kind::unavailable); }
    static AppleDBError notFound() { return AppleDBError(Kind::notFound); }

    Kind kind() const { return m_kind; }

    // "appledb.error.unavailable" or "appledb.error.not_found".
    L10n::LocalizedString description() const override;

    friend bool operator==(const AppleDBError& a, const AppleDBError& b) { return a.m_kind == b.m_kind; }

private:
    Kind m_kind;
};

inline size_t qHash(const AppleDBError& error, size_t seed = 0) noexcept
{
    return ::qHash(int(error.kind()), seed);
}

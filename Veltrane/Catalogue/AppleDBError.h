#pragma once

#include "Support/L10n/LocalizedString.h"

#include <QHashFunctions>
#include <QString>

#include <exception>

// Why AppleDB gave no document: it answered 404 (notFound) or with another status outside
// 200 to 299, or not over HTTP (unavailable). Compared and hashed by case. The description
// is a localisation key without arguments; there is no recovery advice.
class AppleDBError : public std::exception
{
public:
    enum class Kind {
        unavailable,
        notFound,
    };

    explicit AppleDBError(Kind kind) : m_kind(kind) {}
    static AppleDBError unavailable() { return AppleDBError(Kind::unavailable); }
    static AppleDBError notFound() { return AppleDBError(Kind::notFound); }

    Kind kind() const { return m_kind; }

    // "appledb.error.unavailable" or "appledb.error.not_found".
    L10n::LocalizedString description() const;
    QString errorDescription() const { return description().text(); }

    // The description key, for logs; never localised.
    const char* what() const noexcept override;

    friend bool operator==(const AppleDBError& a, const AppleDBError& b) { return a.m_kind == b.m_kind; }

private:
    Kind m_kind;
};

inline size_t qHash(const AppleDBError& error, size_t seed = 0) noexcept
{
    return ::qHash(int(error.kind()), seed);
}

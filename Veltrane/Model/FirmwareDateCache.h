#pragma once

#include "Support/Json/Date.h"

#include <QHash>
#include <QString>

#include <mutex>
#include <optional>

// The shared parser of the catalogue's release-date texts, with a cache of successful
// parses keyed by the exact text. It accepts only the internet date-and-time form of
// ISO 8601: "YYYY-MM-DDTHH:MM:SS", optionally a fraction of a second, then "Z" or an
// offset "+HH:MM"/"-HH:MM". A date alone, a space in place of "T", a missing zone and the
// empty text give none. Every use is serialised through its own lock.
class FirmwareDateCache
{
public:
    static constexpr qsizetype maximumEntries = 2048;

    // The shared instance, created on first use and kept for the life of the process.
    static FirmwareDateCache& shared();

    // The date the text names, from the cache when it was parsed before. Failures are not
    // cached. When the cache already holds `maximumEntries` texts, it is emptied before a
    // new success is stored.
    std::optional<Date> date(const QString& text);

    // Number of texts currently cached.
    qsizetype cachedCount() const;

    // Parses without touching any cache (the rules above).
    static std::optional<Date> parse(const QString& text);

private:
    mutable std::mutex m_lock;
    QHash<QString, Date> m_values;
};

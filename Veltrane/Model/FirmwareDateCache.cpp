/*
 * Turns release-date texts into dates through one mutex-guarded table, parsing on a miss and
 * storing only what parsed.
 */
#include "Model/FirmwareDateCache.h"


FirmwareDateCache& FirmwareDateCache::shared()
{
    static FirmwareDateCache instance;
    return instance;
}

std::optional<Date> FirmwareDateCache::date(const QString& text)
{
    // Held during the parse too, so a second thread asking for the same new, valid text waits and
    // then finds it stored.
    std::lock_guard guard(m_lock);
    if (!m_values.isEmpty()) {
        const auto found = m_values.constFind(text);
        if (found != m_values.constEnd())
            return *found;
    }
    const std::optional<Date> parsed = parse(text);
    if (!parsed)
        return std::nullopt;
    if (m_values.size() >= maximumEntries) {
        // Emptied in one step; erasing (unlike clear()) keeps the table's storage.
        m_values.removeIf([](const auto&) { return true; });
    }
    m_values.insert(text, *parsed);
    return parsed;
}

qsizetype FirmwareDateCache::cachedCount() const
{
    std::lock_guard guard(m_lock);
    return m_values.size();
}

std::optional<Date> FirmwareDateCache::parse(const QString& text)
{
    return Date::fromISO8601(text);
}

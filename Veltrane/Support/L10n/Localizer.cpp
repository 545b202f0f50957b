/*
 * Chooses a language, loads its string tables on demand and fills the format found for a key.
 * Changing the language or the table root only clears the loaded flag, and the next table lookup
 * reloads. One mutex guards the settings, the tables and the missing keys; lookups take the format
 * under it and fill in the arguments after releasing it.
 */
#include "Support/L10n/Localizer.h"

#include "Support/L10n/StringFormat.h"

#include <QDir>
#include <QMutexLocker>
#include <QtDebug>

#include <utility>

namespace L10n {

namespace {

StringsTable loadLanguage(const QString& root, const QString& language)
{
    StringsTable merged;
    const QDir dir(root + u'/' + language);
    // Sorted by name, so the merge order does not depend on how the folder lists its files.
    const QStringList files = dir.entryList({QStringLiteral("*.strings")}, QDir::Files, QDir::Name);
    for (const QString& name : files) {
        const StringsTable table = StringsTable::load(dir.filePath(name));
        for (const QString& error : table.errors())
            qWarning().noquote() << "String table problem:" << error;
        const QStringList replaced = merged.merge(table);
        for (const QString& key : replaced)
            qWarning().noquote() << "String table" << dir.filePath(name) << "repeats key" << key;
    }
    return merged;
}

} // namespace

Localizer& Localizer::shared()
{
    static Localizer instance;
    return instance;
}

QString Localizer::languageFor(const QStringList& preferred, const QLocale& system)
{
    if (!preferred.isEmpty()) {
        // Only the first entry counts, by prefix: " it-IT" gives Italian, while "fr" followed by
        // "it" is left to the system locale.
        const QString first = preferred.first().trimmed().toLower();
        if (first.startsWith(QLatin1String(italian)))
            return QString::fromLatin1(italian);
        if (first.startsWith(QLatin1String(english)))
            return QString::fromLatin1(english);
    }
    return QString::fromLatin1(system.language() == QLocale::Italian ? italian : english);
}

void Localizer::setPreferredLanguages(const QStringList& languages)
{
    const QString language = languageFor(languages);
    QMutexLocker lock(&m_mutex);
    // A language not chosen yet compares unequal, so the first call stores its choice; repeating
    // the current one keeps the loaded tables.
    if (m_language == language)
        return;
    m_language = language;
    m_loaded = false;
}

QString Localizer::currentLanguage()
{
    QMutexLocker lock(&m_mutex);
    if (!m_language)
        m_language = languageFor({});
    return *m_language;
}

void Localizer::setKeyEchoMode(bool on)
{
    QMutexLocker lock(&m_mutex);
    m_echo = on;
}

bool Localizer::keyEchoMode()
{
    QMutexLocker lock(&m_mutex);
    return m_echo;
}

void Localizer::setRecordingMissingKeys(bool on)
{
    QMutexLocker lock(&m_mutex);
    m_recordMissing = on;
    if (!on)
        m_missing.clear();
}

QStringList Localizer::takeMissingKeys()
{
    QMutexLocker lock(&m_mutex);
    // Taken and cleared under one lock, so a key noted meanwhile by another thread is neither lost
    // nor returned twice.
    return std::exchange(m_missing, {});
}

void Localizer::setTableRoot(const QString& root)
{
    QMutexLocker lock(&m_mutex);
    m_root = root;
    m_loaded = false;
}

// The caller must hold the mutex. It is not recursive, so calling currentLanguage() from here
// would deadlock.
void Localizer::loadLocked()
{
    if (m_loaded)
        return;
    if (!m_language)
        m_language = languageFor({});
    m_table = loadLanguage(m_root, *m_language);
    m_fallback =
        *m_language == QLatin1String(english) ? StringsTable() : loadLanguage(m_root, QString::fromLatin1(english));
    m_loaded = true;
}

std::optional<QString> Localizer::textIfPresent(const QString& key, const QVariantList& arguments)
{
    QString format;
    {
        QMutexLocker lock(&m_mutex);
        // Tested before loading, so echo mode reads no table files.
        if (m_echo)
            return std::nullopt;
        loadLocked();
        if (m_table.contains(key))
            format = m_table.value(key);
        else if (m_fallback.contains(key))
            format = m_fallback.value(key);
        else
            return std::nullopt;
    }
    // The lock is already released, so filling in arguments does not hold up lookups on other
    // threads.
    return StringFormat::fill(format, arguments);
}

QString Localizer::text(const QString& key, const QVariantList& arguments)
{
    QString format;
    {
        QMutexLocker lock(&m_mutex);
        if (m_echo) {
            format = key;
        } else {
            loadLocked();
            const bool found = m_table.contains(key);
            if (found)
                format = m_table.value(key);
            else if (m_fallback.contains(key))
                format = m_fallback.value(key);
            else
                format = key;
            // With Italian chosen, a key only English has is shown in English and still noted.
            if (!found && m_recordMissing && !m_missing.contains(key))
                m_missing.append(key);
        }
    }
    return StringFormat::fill(format, arguments);
}

} // namespace L10n

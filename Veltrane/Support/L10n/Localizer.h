#pragma once

#include "Support/L10n/StringsTable.h"

#include <QLocale>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <optional>

namespace L10n {

// The process-wide text lookup behind L10n::tr. At first use it loads every table of the
// chosen language from the resource folder (":/l10n/<language>/*.strings") and merges
// them, with the English tables as the fallback for keys the language lacks; a key found
// in neither shows as the key itself. All members are safe to call from any thread.
class Localizer
{
public:
    static Localizer& shared();

    // Looks the key up and fills its specifiers (see StringFormat) with the arguments.
    // In key-echo mode the key itself is the format.
    QString text(const QString& key, const QVariantList& arguments = {});
    // The same when the chosen language or English has the key; none otherwise, and the
    // key is not noted as missing (a probe for an optional entry, such as a singular form).
    // In key-echo mode: none.
    std::optional<QString> textIfPresent(const QString& key, const QVariantList& arguments = {});

    // "it" or "en" as the preferred languages and the system locale decide: the first
    // entry starting with "it" gives Italian, with "en" English; any other first entry, or
    // none, gives Italian when the system locale is Italian and English otherwise. Takes
    // effect on the next lookup.
    void setPreferredLanguages(const QStringList& languages);
    static QString languageFor(const QStringList& preferred, const QLocale& system = QLocale::system());
    QString currentLanguage();

    void setKeyEchoMode(bool on);
    bool keyEchoMode();

    // Test mode: while on, every key looked up that the chosen language's table lacks is
    // noted (also when the English fallback had it), so a window test fails on a text
    // that would show as its key or in the wrong language. Key-echo lookups note nothing.
    void setRecordingMissingKeys(bool on);
    // The keys noted since the last call, each once, in the order first seen; clears them.
    QStringList takeMissingKeys();

    // Folder holding one sub-folder per language; ":/l10n" unless changed (tests).
    void setTableRoot(const QString& root);

    static constexpr const char* english = "en";
    static constexpr const char* italian = "it";

private:
    Localizer() = default;
    void loadLocked();

    QMutex m_mutex;
    QString m_root = QStringLiteral(":/l10n");
    std::optional<QString> m_language;
    bool m_echo = false;
    bool m_recordMissing = false;
    QStringList m_missing;
    bool m_loaded = false;
    StringsTable m_table;    // chosen language
    StringsTable m_fallback; // English, when the chosen language is another one
};

} // namespace L10n

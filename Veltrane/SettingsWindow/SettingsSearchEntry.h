#pragma once

#include "SettingsWindow/SettingsDestination.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// One thing the settings search can find: a card, or a setting inside one, with the page it
// is on and the card to bring into view there (none: the page's top). The texts are
// already localised, in the language in use when the index was built.
struct SettingsSearchEntry
{
    SettingsDestination destination;
    QString title;
    QString detail;
    std::optional<QString> section;

    // The page's raw value, a colon and the title. Two entries may share one in some
    // language; a list of results keys its rows by position, not by this.
    QString id() const;

    // Whether every word of the search text occurs somewhere in the title, the detail or
    // the page's title (not the section), ignoring case and accents; a text of white space
    // only matches every entry.
    bool matches(QStringView searchText) const;

    // The fixed index, built afresh in the language in use, in its order.
    static QList<SettingsSearchEntry> index();
    // The entries that match, in index order.
    static QList<SettingsSearchEntry> results(QStringView searchText);

    friend bool operator==(const SettingsSearchEntry&, const SettingsSearchEntry&) = default;
};

namespace SettingsSearch {

// The form texts are compared in: decomposed, combining marks dropped, case folded.
QString fold(QStringView text);
// The words of a search text, split at any white space, empty ones dropped.
QStringList words(QStringView text);

} // namespace SettingsSearch

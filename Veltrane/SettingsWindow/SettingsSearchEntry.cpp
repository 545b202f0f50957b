/*
 * Turns a fixed table of cards and settings into localised entries and finds those that fit a
 * typed text. A lookup starts in results, which has index build the whole list through entryOf and
 * then asks matches about each entry. matches splits the text into words and looks for them in one
 * string made of the entry's texts, with both sides put through fold first. No built entry is kept
 * between calls, so a change of language shows at the next call, at the price of localising the
 * table each time.
 */
#include "SettingsWindow/SettingsSearchEntry.h"

#include "SettingsWindow/SettingsCardTitles.h"
#include "Support/L10n/L10n.h"

#include <iterator>
#include <utility>

namespace {

namespace Card = SettingsCardTitle;
using D = SettingsDestination;

// How an entry names itself and its card.
enum class Title { key, text };
// `section` null: the entry's own title names its card, unless `atTop`.
struct IndexRow
{
    D destination;
    // A localisation key or the very text to show, as `titleIs` tells.
    const char* title;
    Title titleIs;
    // Looked up as a key in either case, so a row with a literal title still needs one here.
    const char* detailKey;
    const char* section = nullptr;
    bool atTop = false;
};

// The order here is the order of the results. A row for a setting inside a card names that card
// last, with the same constant the card's own row has as its title, so both end up with the same
// section text.
constexpr IndexRow searchRows[] = {
    {D::general, Card::language, Title::key, "settings.language.relaunch_note"},
    {D::general, Card::startup, Title::key, "redesign.settings.search.startup"},
    {D::general, Card::updates, Title::key, "settings.updates.subtitle"},
    {D::general, Card::safety, Title::key, "prefs.safety.confirm.detail"},
    {D::general, Card::access, Title::key, "prefs.access.subtitle"},
    {D::general, Card::privacy, Title::key, "prefs.privacy.local.detail"},
    {D::general, "prefs.privacy.crash.title", Title::key, "prefs.privacy.crash.detail", Card::privacy},
    {D::appearance, Card::theme, Title::key, "settings.appearance.theme.footer"},
    {D::appearance, "settings.appearance.mode.title", Title::key, "redesign.settings.search.appearance", Card::theme},
    {D::appearance, Card::bannerBackground, Title::key, "settings.background.banner.subtitle"},
    {D::appearance, Card::windowBackground, Title::key, "settings.background.window.subtitle"},
    {D::appearance, Card::appIcon, Title::key, "prefs.appicon.subtitle"},
    {D::interface, Card::presence, Title::key, "prefs.presence.subtitle"},
    {D::interface, "prefs.menubar.icon", Title::key, "prefs.menubar.hint", Card::presence},
    {D::interface, "prefs.dockbadge.title", Title::key, "prefs.dockbadge.detail", Card::presence},
    {D::interface, Card::layout, Title::key, "redesign.settings.search.layout"},
    {D::interface, Card::visibility, Title::key, "redesign.settings.search.visibility"},
    {D::notifications, Card::notifyMac, Title::key, "prefs.notify.mac.download.detail"},
    {D::notifications, Card::notifyChannels, Title::key, "prefs.notify.channels.subtitle"},
    {D::notifications, "ntfy", Title::text, "prefs.notify.ntfy.detail", Card::notifyChannels},
    {D::notifications, "Telegram", Title::text, "prefs.notify.telegram.detail", Card::notifyChannels},
    {D::notifications, "Discord", Title::text, "prefs.notify.discord.detail", Card::notifyChannels},
    {D::notifications, "prefs.notify.webhook.title", Title::key, "prefs.notify.webhook.detail", Card::notifyChannels},
    {D::notifications, Card::notifyEvents, Title::key, "prefs.notify.events.subtitle"},
    {D::catalog, Card::catalogTypes, Title::key, "prefs.catalog.types.subtitle"},
    {D::catalog, "prefs.catalog.betas.title", Title::key, "prefs.catalog.betas.detail", Card::catalogVersions},
    {D::catalog, "prefs.catalog.empty.title", Title::key, "prefs.catalog.empty.detail", Card::catalogVersions},
    {D::downloads, Card::parallelDownloads, Title::key, "prefs.downloads.parallel.detail"},
    {D::downloads, Card::verification, Title::key, "prefs.downloads.verify.detail"},
    {D::storage, Card::storageFolder, Title::key, "prefs.storage.folder.subtitle"},
    {D::storage, Card::superseded, Title::key, "prefs.storage.superseded.subtitle"},
    {D::storage, "prefs.storage.retention.title", Title::key, "prefs.storage.retention.detail", Card::superseded},
    {D::storage, Card::deleting, Title::key, "prefs.storage.delete.subtitle"},
    {D::storage, Card::budget, Title::key, "prefs.storage.budget.detail"},
    {D::advanced, Card::compression, Title::key, "prefs.processing.compression.subtitle"},
    {D::advanced, Card::iCloudCopy, Title::key, "prefs.processing.icloud.subtitle"},
    {D::automation, Card::schedule, Title::key, "prefs.automation.schedule.subtitle"},
    {D::automation, Card::watchedDevices, Title::key, "prefs.automation.watched.subtitle"},
    {D::automation, Card::wake, Title::key, "prefs.automation.wake.subtitle"},
    {D::automation, Card::lastRun, Title::key, "redesign.settings.search.report"},
    {D::automation, Card::testRun, Title::key, "prefs.automation.test.subtitle"},
    {D::devices, "Apple Configurator", Title::text, "prefs.devices.configurator.subtitle", Card::configurator},
    {D::devices, Card::deviceArrival, Title::key, "prefs.devices.arrival.subtitle"},
    {D::devices, Card::automaticInstall, Title::key, "prefs.devices.install.subtitle"},
    {D::about, "prefs.about.title", Title::key, "prefs.about.subtitle", nullptr, true},
};
// Stops the build when a row is added or dropped without this number being changed too.
static_assert(std::size(searchRows) == 45);

// Localises one row. The Card::theme row has no section, so its title serves as one; the "ntfy"
// row keeps its title as written and takes the localised Card::notifyChannels; the last row, being
// `atTop`, gets no section at all.
SettingsSearchEntry entryOf(const IndexRow& row)
{
    const QString title =
        row.titleIs == Title::key ? L10n::tr(QString::fromLatin1(row.title)) : QString::fromUtf8(row.title);
    std::optional<QString> section;
    if (row.section)
        section = L10n::tr(QString::fromLatin1(row.section));
    else if (!row.atTop)
        section = title;
    return {row.destination, title, L10n::tr(QString::fromLatin1(row.detailKey)), section};
}

} // namespace

QString SettingsSearchEntry::id() const
{
    // The title is the localised one, so the same entry has another id in another language.
    return RawValues::text(destination) + QLatin1Char(':') + title;
}

// The words may come in any order and be found in different texts, and each may be just part of a
// longer word: "gram" finds Telegram.
bool SettingsSearchEntry::matches(QStringView searchText) const
{
    const QStringList searchWords = SettingsSearch::words(searchText);
    // Makes results return the full index for a blank text; callers that want nothing shown then
    // must check for it themselves.
    if (searchWords.isEmpty())
        return true;
    // The spaces keep a word from matching across a seam, with the end of the title and the start
    // of the detail, since a search word never holds white space.
    const QString searchable = SettingsSearch::fold(title + QLatin1Char(' ') + detail + QLatin1Char(' ')
                                                    + SettingsDestinations::title(destination));
    for (const QString& word : searchWords) {
        // A word of nothing but combining marks folds to an empty string, which any text contains,
        // so it rules nothing out.
        if (!searchable.contains(SettingsSearch::fold(word)))
            return false;
    }
    return true;
}

QList<SettingsSearchEntry> SettingsSearchEntry::index()
{
    QList<SettingsSearchEntry> entries;
    entries.reserve(qsizetype(std::size(searchRows)));
    for (const IndexRow& row : searchRows)
        entries.append(entryOf(row));
    return entries;
}

QList<SettingsSearchEntry> SettingsSearchEntry::results(QStringView searchText)
{
    QList<SettingsSearchEntry> found;
    for (const SettingsSearchEntry& entry : index()) {
        if (entry.matches(searchText))
            found.append(entry);
    }
    return found;
}

namespace SettingsSearch {

// Decomposing must come first: "É" is a single letter until it is split into "E" and its accent,
// and only then can the accent be dropped, leaving "e" after case folding.
QString fold(QStringView text)
{
    const QString decomposed = text.toString().normalized(QString::NormalizationForm_D);
    QString kept;
    kept.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        // Goes by UTF-16 unit, so both halves of a surrogate pair count as surrogates and are
        // kept, even when together they form a mark.
        switch (c.category()) {
        case QChar::Mark_NonSpacing:
        case QChar::Mark_SpacingCombining:
        case QChar::Mark_Enclosing: break;
        default: kept.append(c);
        }
    }
    return kept.toCaseFolded();
}

QStringList words(QStringView text)
{
    QStringList found;
    QString current;
    for (const QChar c : text) {
        if (c.isSpace()) {
            // Only the first space after a word ends it; further ones find `current` empty. The
            // exchange hands the word over and clears `current` for the next, so "  dark  mode"
            // gives "dark" and "mode".
            if (!current.isEmpty())
                found.append(std::exchange(current, {}));
        } else {
            current.append(c);
        }
    }
    // The last word has no space after it to end it.
    if (!current.isEmpty())
        found.append(current);
    return found;
}

} // namespace SettingsSearch

/*
 * Keeps one constant row per settings page and answers questions about a page by finding its row.
 * Keys come back either raw or translated, with title and subtitle built on top of the two key
 * lookups. The sidebar groups have no table of their own: they are derived by walking the rows in
 * order and cutting wherever the group key changes. Parsing a raw value bypasses these rows and
 * goes through RawValues.
 */
#include "SettingsWindow/SettingsDestination.h"

#include "Support/L10n/L10n.h"

namespace {

struct DestinationRow
{
    SettingsDestination value;
    const char* titleKey;
    const char* subtitleKey;
    SymbolName symbol;
    const char* groupKey;
};

// Row order is meaningful: groups() puts pages in the sidebar in this order and compares a row
// with the group just before it. Rows sharing a group key must stay adjacent, or the same group
// title would appear twice.
constexpr DestinationRow rows[] = {
    {SettingsDestination::general, "prefs.general.title", "prefs.general.subtitle", "gearshape"_sym, "prefs.group.app"},
    {SettingsDestination::appearance, "prefs.appearance.title", "prefs.appearance.subtitle", "paintbrush"_sym,
     "prefs.group.app"},
    {SettingsDestination::interface, "prefs.interface.title", "prefs.interface.subtitle", "macwindow"_sym,
     "prefs.group.app"},
    {SettingsDestination::notifications, "prefs.notifications.title", "prefs.notifications.subtitle", "bell.badge"_sym,
     "prefs.group.app"},
    {SettingsDestination::catalog, "prefs.catalog.title", "prefs.catalog.subtitle", "square.grid.2x2"_sym,
     "prefs.group.firmware"},
    {SettingsDestination::downloads, "prefs.downloads.title", "prefs.downloads.subtitle", "arrow.down.circle"_sym,
     "prefs.group.firmware"},
    {SettingsDestination::storage, "prefs.storage.title", "prefs.storage.subtitle", "externaldrive"_sym,
     "prefs.group.firmware"},
    {SettingsDestination::advanced, "prefs.processing.title", "prefs.processing.subtitle", "arrow.triangle.branch"_sym,
     "prefs.group.firmware"},
    {SettingsDestination::automation, "prefs.automation.title", "prefs.automation.subtitle", "calendar.badge.clock"_sym,
     "prefs.group.firmware"},
    {SettingsDestination::devices, "prefs.devices.title", "prefs.devices.subtitle", "ipad.and.iphone"_sym,
     "prefs.group.devices"},
    {SettingsDestination::about, "prefs.about.title", "prefs.about.subtitle", "info.circle"_sym, "prefs.group.account"},
};
// Ties the table to the enum at compile time, so a page added to one has to be added to the other.
static_assert(RawValues::coversCases<SettingsDestination>(rows));

const DestinationRow& rowOf(SettingsDestination destination)
{
    return RawValues::rowOf(rows, destination);
}

} // namespace

namespace SettingsDestinations {

std::optional<SettingsDestination> fromRawValue(QStringView rawValue)
{
    return RawValues::parse<SettingsDestination>(rawValue);
}

QString titleKey(SettingsDestination destination)
{
    return QString::fromLatin1(rowOf(destination).titleKey);
}

QString subtitleKey(SettingsDestination destination)
{
    return QString::fromLatin1(rowOf(destination).subtitleKey);
}

QString title(SettingsDestination destination)
{
    return L10n::tr(titleKey(destination));
}

QString subtitle(SettingsDestination destination)
{
    return L10n::tr(subtitleKey(destination));
}

SymbolName symbol(SettingsDestination destination)
{
    return rowOf(destination).symbol;
}

QString groupKey(SettingsDestination destination)
{
    return QString::fromLatin1(rowOf(destination).groupKey);
}

const QList<Group>& groups()
{
    // The lambda runs once, on the first call, and later calls return the same list by reference.
    static const QList<Group> built = [] {
        QList<Group> groups;
        for (const DestinationRow& row : rows) {
            const QString key = QString::fromLatin1(row.groupKey);
            // The isEmpty test must come first, since last() needs a non-empty list. For example,
            // general opens "prefs.group.app" and the next three pages join it; catalog has
            // another key and opens the second group.
            if (groups.isEmpty() || groupKey(groups.last().pages.first()) != key)
                groups.append({L10n::tr(key), {}});
            groups.last().pages.append(row.value);
        }
        return groups;
    }();
    return built;
}

} // namespace SettingsDestinations

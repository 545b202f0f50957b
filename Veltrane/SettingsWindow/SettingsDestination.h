#pragma once

#include "Shell/Kit/SymbolName.h"
#include "Support/Json/RawValue.h"

#include <QList>
#include <QMetaType>
#include <QString>

// The pages of the settings window, in sidebar order. Stored and routed by raw value
// ("openSettingsSection" names a page by it). `advanced` is the processing page: its raw
// value stays "advanced" while its texts are the processing ones.
enum class SettingsDestination {
    general,
    appearance,
    interface,
    notifications,
    catalog,
    downloads,
    storage,
    advanced,
    automation,
    devices,
    about,
};

template<>
struct RawValueTable<SettingsDestination>
{
    static constexpr const char* name = "SettingsDestination";
    static constexpr RawValueRow<SettingsDestination> rows[] = {
        {SettingsDestination::general, "general"},       {SettingsDestination::appearance, "appearance"},
        {SettingsDestination::interface, "interface"},   {SettingsDestination::notifications, "notifications"},
        {SettingsDestination::catalog, "catalog"},       {SettingsDestination::downloads, "downloads"},
        {SettingsDestination::storage, "storage"},       {SettingsDestination::advanced, "advanced"},
        {SettingsDestination::automation, "automation"}, {SettingsDestination::devices, "devices"},
        {SettingsDestination::about, "about"},
    };
};

Q_DECLARE_METATYPE(SettingsDestination)

namespace SettingsDestinations {

// The page a raw value names, exactly ("storage", never "Storage"); none otherwise.
std::optional<SettingsDestination> fromRawValue(QStringView rawValue);

QString titleKey(SettingsDestination destination);
QString subtitleKey(SettingsDestination destination);
// The title and subtitle in the language in use, looked up at every call.
QString title(SettingsDestination destination);
QString subtitle(SettingsDestination destination);
SymbolName symbol(SettingsDestination destination);
QString groupKey(SettingsDestination destination);

// One group of the sidebar: its title and its pages in order.
struct Group
{
    QString title;
    QList<SettingsDestination> pages;
};

// The sidebar's four groups, in order, every page in exactly one. Built once, on first use:
// the group titles keep the language of that moment for the rest of the process.
const QList<Group>& groups();

} // namespace SettingsDestinations

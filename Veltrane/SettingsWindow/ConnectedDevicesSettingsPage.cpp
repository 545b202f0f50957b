/*
 * Shows whether Apple Configurator can be used, and edits what a connected device triggers and how
 * downloaded firmware is installed. The build functions run once, in the constructor, and create
 * the widgets; the sync functions then copy the current state into them and run again when that
 * state changes. They must come in this order, because the sync functions use the widget pointers
 * unchecked. The state has three sources: m_configurator, which recheckConfigurator refreshes, the
 * stored install settings, and the hub's sessions, which affect only the target picker. Edits go
 * to the settings, and the settings' change signal brings them back to the widgets.
 */
#include "SettingsWindow/ConnectedDevicesSettingsPage.h"

#include "Devices/ConfiguratorLocator.h"
#include "Devices/ConnectedDeviceHub.h"
#include "Devices/NormalizedECID.h"
#include "Platform/ApplicationRegistry.h"
#include "Platform/SystemInfo.h"
#include "Platform/URLOpening.h"
#include "Settings/AppSettings.h"
#include "Settings/LinkConstants.h"
#include "SettingsWindow/SettingsCard.h"
#include "SettingsWindow/SettingsCardTitles.h"
#include "SettingsWindow/SettingsControlRow.h"
#include "SettingsWindow/SettingsRowParts.h"
#include "SettingsWindow/SettingsStatusBanner.h"
#include "SettingsWindow/SettingsToggleRow.h"
#include "Shell/Kit/AdaptiveButtonRow.h"
#include "Shell/Kit/KitEnvironment.h"
#include "Shell/Kit/KitStyle.h"
#include "Shell/Kit/KitText.h"
#include "Shell/Kit/SettingBinding.h"
#include "Shell/Kit/ToggleSwitch.h"
#include "Support/L10n/L10n.h"
#include "Support/L10n/TitleKeyTable.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QUrl>
#include <QVBoxLayout>

using namespace SettingsRowParts;

namespace {

// Looks up a text that takes no argument; texts with a %@ placeholder go to L10n::tr directly,
// together with their value.
QString devicesText(const char* key)
{
    return L10n::tr(QString::fromLatin1(key));
}

// Picks one switch of AutoInstallerSettings. The install card's bindings all name the same
// autoInstallerSettings property and differ in this field.
SettingField installField(bool AutoInstallerSettings::* member, const char* name)
{
    return SettingField::of(member, name);
}

// A caption in the secondary colour that follows the scheme.
class DevicesCaption : public QLabel, public KitThemed
{
public:
    DevicesCaption(const QString& text, const QFont& font) : QLabel(text)
    {
        // Plain text keeps Qt from reading markup into a translated caption.
        setTextFormat(Qt::PlainText);
        setFont(font);
        environmentChanged();
    }
    void environmentChanged() override { KitText::setColor(this, KitEnvironment::of(this).secondary()); }
};

} // namespace

ConnectedDevicesSettingsPage::ConnectedDevicesSettingsPage(AppSettings& settings, ConnectedDevicesPageServices services,
                                                           QWidget* parent)
    : SettingsPage(SettingsDestination::devices, parent), m_settings(settings), m_services(std::move(services))
{
    // This first reading only fills the page. The hub hears of the status from
    // recheckConfigurator, which runs at the latest when the page is shown.
    m_configurator =
        m_services.configuratorStatus ? m_services.configuratorStatus() : ConfiguratorStatus::notInstalled();
    buildConfigurator();
    buildArrival();
    buildInstall();

    // One signal stands for every install field, so both parts are refreshed: the switch and its
    // options for enableAutoInstall, the picker for preferredECID. The picker's own writes come
    // back this way too.
    connect(&m_settings, &AppSettings::autoInstallerSettingsChanged, this, [this] {
        syncInstall();
        syncTargets();
    });
    if (m_services.hub)
        connect(m_services.hub, &ConnectedDeviceHub::sessionsChanged, this, &ConnectedDevicesSettingsPage::syncTargets);
    // Installing or removing Apple Configurator while the window is open shows on return.
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(application, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            // Leaving the application also changes its state, but only the return to it calls for
            // a new check.
            if (state == Qt::ApplicationActive)
                recheckConfigurator();
        });
    syncConfigurator();
    syncInstall();
    syncTargets();
}

// Trimming comes first, so spaces pasted around an ECID do not matter; normalizedECID decides what
// counts as one. Callers in this class turn "none" into an empty string, which is the value
// carried by the "any" entry.
std::optional<QString> ConnectedDevicesSettingsPage::savedECID(const QString& stored)
{
    return normalizedECID(stored.trimmed());
}

// Example: session A is attached with ECID X, session B is detached with ECID Y, and Y is stored.
// The list is "any", then A with X, then the saved entry for Y. Once B is attached again, it is
// listed by name and the saved entry goes away. The name comes in as a function, so the list can
// be made without a hub.
QList<ConnectedDevicesSettingsPage::TargetOption>
ConnectedDevicesSettingsPage::targetOptions(const QList<ConnectedDeviceSession>& sessions,
                                            const std::function<QString(const ConnectedDeviceSession&)>& name,
                                            const QString& storedECID)
{
    QList<TargetOption> options{{L10n::tr(QStringLiteral("prefs.devices.install.target.any")), QString()}};
    const std::optional<QString> saved = savedECID(storedECID);
    bool savedListed = false;
    for (const ConnectedDeviceSession& session : sessions) {
        // Without an ECID there would be nothing to store for the session. A detached one is left
        // out here and can still appear below as the saved target.
        if (!session.ecid || !session.isAttached())
            continue;
        options.append({name(session) + QStringLiteral(" \u00B7 ") + *session.ecid, *session.ecid});
        // The session's ECID is compared as it stands with the canonical saved one. It has a value
        // at this point, so a missing saved ECID matches no session.
        savedListed = savedListed || session.ecid == saved;
    }
    if (saved && !savedListed)
        options.append({L10n::tr(QStringLiteral("prefs.devices.install.target.saved %@"), *saved), *saved});
    return options;
}

// MARK: - Building

void ConnectedDevicesSettingsPage::buildConfigurator()
{
    auto* card = new SettingsCard(devicesText(SettingsCardTitle::configurator),
                                  devicesText("prefs.devices.configurator.subtitle"));
    // Created empty; syncConfigurator sets the title, detail, symbol and colour.
    m_banner = new SettingsStatusBanner(QString(), QString(), "exclamationmark.triangle"_sym, KitStyle::orange());
    card->addRow(m_banner);
    m_buttons = new AdaptiveButtonRow(8);
    m_store = new SymbolButton(devicesText("settings.advanced.installer.get_configurator.action"), "arrow.down.app"_sym,
                               true);
    // The address is looked up at the press. It and the opener are both optional, and without
    // either the press does nothing.
    connect(m_store, &QPushButton::clicked, this, [this] {
        const std::optional<QUrl> store = LinkConstants::configuratorStoreURL();
        if (m_services.browser && store)
            m_services.browser->open(*store);
    });
    m_buttons->addWidget(m_store);
    m_open = new SymbolButton(devicesText("devices.open_configurator"), "arrow.up.forward.app"_sym);
    connect(m_open, &QPushButton::clicked, this, &ConnectedDevicesSettingsPage::openConfigurator);
    m_buttons->addWidget(m_open);
    m_recheck = new SymbolButton(devicesText("settings.advanced.installer.recheck"), "arrow.clockwise"_sym);
    connect(m_recheck, &QPushButton::clicked, this, &ConnectedDevicesSettingsPage::recheckConfigurator);
    m_buttons->addWidget(m_recheck);
    card->addRow(m_buttons);
    addCard(card);
}

void ConnectedDevicesSettingsPage::buildArrival()
{
    auto* card =
        new SettingsCard(devicesText(SettingsCardTitle::deviceArrival), devicesText("prefs.devices.arrival.subtitle"));
    const QString pickerTitle = devicesText("prefs.devices.arrival.picker");
    m_arrival = new QComboBox();
    m_arrival->setAccessibleName(pickerTitle);
    m_arrival->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // The order of this list is the order in the picker. The entries are added before the binding
    // is made, so that it meets a filled picker.
    for (DeviceArrivalAlert alert :
         {DeviceArrivalAlert::banner, DeviceArrivalAlert::openWorkspace, DeviceArrivalAlert::none})
        ChoiceBinding::addChoice(m_arrival, alert, TitleKeys::title(alert));
    new ChoiceBinding(m_arrival, {&m_settings, "deviceArrivalAlert", pickerTitle});
    card->addRow(new SettingsControlRow(new SymbolCaption("macwindow"_sym, pickerTitle, 13, false, false), m_arrival));
    card->addRow(new RowDivider());
    const QString backgroundTitle = devicesText("prefs.devices.arrival.background.title");
    auto* background = new SettingsToggleRow(backgroundTitle, devicesText("prefs.devices.arrival.background.detail"),
                                             "bell.badge"_sym);
    new ToggleBinding(background->toggle(), {&m_settings, "notifyDeviceArrivalInBackground", backgroundTitle});
    card->addRow(background);
    addCard(card);
}

void ConnectedDevicesSettingsPage::buildInstall()
{
    auto* card = new SettingsCard(devicesText(SettingsCardTitle::automaticInstall),
                                  devicesText("prefs.devices.install.subtitle"));
    const QString key = QString::fromLatin1(AutoInstallerSettings::userDefaultsKey);
    const QString installTitle = devicesText("prefs.devices.install.toggle");
    // The detail text stays empty here because it depends on the Configurator status; syncInstall
    // writes it.
    m_installRow = new SettingsToggleRow(installTitle, QString(), "iphone.and.arrow.forward"_sym);
    new ToggleBinding(m_installRow->toggle(),
                      {&m_settings, "autoInstallerSettings", installTitle, key,
                       installField(&AutoInstallerSettings::enableAutoInstall, "enableAutoInstall")});
    card->addRow(m_installRow);

    // Everything that matters only while automatic install is on sits in this one widget, its
    // leading divider included, so syncInstall can show or hide it in a single step. Hiding it
    // leaves the stored options as they are.
    m_installOptions = new QWidget();
    auto* options = new QVBoxLayout(m_installOptions);
    options->setContentsMargins(0, 0, 0, 0);
    options->setSpacing(16);
    options->addWidget(new RowDivider());
    const QString confirmTitle = devicesText("prefs.devices.install.confirm.title");
    auto* confirm = new SettingsToggleRow(confirmTitle, devicesText("prefs.devices.install.confirm.detail"),
                                          "questionmark.circle"_sym);
    new ToggleBinding(
        confirm->toggle(),
        {&m_settings, "autoInstallerSettings", confirmTitle, key,
         installField(&AutoInstallerSettings::requireConfirmationBeforeInstall, "requireConfirmationBeforeInstall")});
    options->addWidget(confirm);
    options->addWidget(new RowDivider());
    const QString deleteTitle = devicesText("prefs.devices.install.delete.title");
    auto* remove = new SettingsToggleRow(deleteTitle, devicesText("prefs.devices.install.delete.detail"), "trash"_sym);
    new ToggleBinding(remove->toggle(),
                      {&m_settings, "autoInstallerSettings", deleteTitle, key,
                       installField(&AutoInstallerSettings::deleteAfterInstall, "deleteAfterInstall")});
    options->addWidget(remove);
    options->addWidget(new RowDivider());

    auto* target = new QVBoxLayout();
    target->setSpacing(8);
    const QString targetTitle = devicesText("prefs.devices.install.target");
    m_target = new QComboBox();
    m_target->setAccessibleName(targetTitle);
    m_target->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // activated is sent for a choice by the user and not for setCurrentIndex, so refilling the
    // picker in syncTargets does not write to the settings.
    connect(m_target, &QComboBox::activated, this, &ConnectedDevicesSettingsPage::chooseTarget);
    target->addWidget(new SettingsControlRow(new SymbolCaption("target"_sym, targetTitle, 13, false, false), m_target));

    auto* ecidRow = new QHBoxLayout();
    ecidRow->setSpacing(8);
    const QString ecidTitle = devicesText("prefs.devices.install.ecid");
    ecidRow->addWidget(new DevicesCaption(ecidTitle, KitText::font(11, QFont::Medium)));
    // This field and the picker above edit the same preferredECID. Typed text is stored through
    // the binding, and the settings' change signal then makes syncTargets select the matching
    // entry in the picker.
    m_ecid = new QLineEdit();
    m_ecid->setPlaceholderText(devicesText("prefs.devices.install.ecid.placeholder"));
    m_ecid->setAccessibleName(ecidTitle);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(12);
    m_ecid->setFont(mono);
    m_ecid->setMaximumWidth(260);
    // Stored as typed; the picker reads it in its canonical form.
    new TextBinding(m_ecid,
                    {&m_settings, "autoInstallerSettings", ecidTitle, key,
                     SettingField::of(&AutoInstallerSettings::preferredECID, "preferredECID")});
    // The field and the stretch share the spare width until the field reaches its maximum of 260;
    // the stretch takes the rest, which keeps the field next to its caption.
    ecidRow->addWidget(m_ecid, 1);
    ecidRow->addStretch(1);
    target->addLayout(ecidRow);
    auto* hint = new DevicesCaption(devicesText("prefs.devices.install.target.hint"), KitText::font(11));
    hint->setWordWrap(true);
    target->addWidget(hint);
    options->addLayout(target);
    card->addRow(m_installOptions);
    addCard(card);
}

// MARK: - Showing

void ConnectedDevicesSettingsPage::showEvent(QShowEvent* event)
{
    SettingsPage::showEvent(event);
    recheckConfigurator();
}

// Shared by the button, showEvent and the return to the application. The status is read anew,
// handed to the hub if it differs, and then shown in the two parts that depend on it. The target
// picker does not use the status and is left alone.
void ConnectedDevicesSettingsPage::recheckConfigurator()
{
    m_configurator =
        m_services.configuratorStatus ? m_services.configuratorStatus() : ConfiguratorStatus::notInstalled();
    if (m_services.hub && m_services.hub->configurator() != m_configurator)
        m_services.hub->setConfigurator(m_configurator);
    syncConfigurator();
    syncInstall();
}

void ConnectedDevicesSettingsPage::syncConfigurator()
{
    // Worked out once, as each case below shows it as the second line of the banner. Only the
    // ready state is green; the others are orange.
    const QString detail = m_configurator.detail(SystemInfo::current().systemVersion).text();
    switch (m_configurator.kind) {
    case ConfiguratorStatus::Kind::ready:
        m_banner->setContent(devicesText("settings.advanced.installer.installed"), detail,
                             "iphone.and.arrow.forward"_sym, KitStyle::green());
        break;
    case ConfiguratorStatus::Kind::systemTooOld:
        m_banner->setContent(
            L10n::tr(QStringLiteral("settings.advanced.installer.system_too_old.short %@"), m_configurator.minimum),
            detail, "xmark.octagon"_sym, KitStyle::orange());
        break;
    case ConfiguratorStatus::Kind::untrusted:
        m_banner->setContent(devicesText("settings.advanced.installer.untrusted.short"), detail,
                             "exclamationmark.shield"_sym, KitStyle::orange());
        break;
    case ConfiguratorStatus::Kind::notInstalled:
        m_banner->setContent(devicesText("devices.configurator.title"), detail, "exclamationmark.triangle"_sym,
                             KitStyle::orange());
        break;
    }
    // Ready offers opening the application, untrusted and not installed offer the store link where
    // there is one, and a system that is too old offers neither. Checking again stays available in
    // each case.
    const ConfiguratorStatus::Kind kind = m_configurator.kind;
    // The store link only where the tool can be had (macOS); elsewhere the status says why not.
    m_store->setVisible(
        LinkConstants::configuratorStoreURL().has_value()
        && (kind == ConfiguratorStatus::Kind::untrusted || kind == ConfiguratorStatus::Kind::notInstalled));
    m_open->setVisible(kind == ConfiguratorStatus::Kind::ready);
    // Comes after both visibility changes, so that the row is arranged for the buttons now shown.
    m_buttons->rearrange();
}

// The switch is locked only when it is off and Configurator is not ready. Example: install is on
// and Configurator gets removed. The switch stays usable, so the user can turn it off; the
// settings' change signal then runs this function again, and the switch locks in the off position.
void ConnectedDevicesSettingsPage::syncInstall()
{
    const AutoInstallerSettings& install = m_settings.autoInstallerSettings();
    const bool ready = m_configurator.kind == ConfiguratorStatus::Kind::ready;
    // While Configurator is not ready, the row gives the reason in place of its usual description.
    const QString detail = ready ? devicesText("prefs.devices.install.toggle.detail")
                                 : m_configurator.detail(SystemInfo::current().systemVersion).text();
    m_installRow->detailLabel()->setText(detail);
    // Assistive technology gets the same detail that is on screen, so the two must be set
    // together.
    m_installRow->toggle()->setAccessibleTexts(m_installRow->titleLabel()->text(), detail);
    // Off can always be chosen; on only with a usable Apple Configurator.
    m_installRow->setSwitchDisabled(!ready && !install.enableAutoInstall);
    // Follows the stored switch and not the status: while install is on, its options can be edited
    // even if Configurator is not ready.
    m_installOptions->setVisible(install.enableAutoInstall);
}

void ConnectedDevicesSettingsPage::syncTargets()
{
    const QList<ConnectedDeviceSession> sessions =
        m_services.hub ? m_services.hub->sessions() : QList<ConnectedDeviceSession>();
    const QString stored = m_settings.autoInstallerSettings().preferredECID;
    // The name function uses the hub without a check. That holds because it is called only for
    // listed sessions, and without a hub the list is empty.
    const QList<TargetOption> options = targetOptions(
        sessions, [hub = m_services.hub](const ConnectedDeviceSession& session) { return hub->displayName(session); },
        stored);
    // Text that is not an ECID becomes an empty string here and so selects "any", while the stored
    // text itself is left unchanged.
    const QString selected = savedECID(stored).value_or(QString());
    // Clearing and refilling moves the current index several times; the blocker keeps these steps
    // from being signalled as changes.
    const QSignalBlocker blocker(m_target);
    m_target->clear();
    // Index 0 is "any", which targetOptions puts first, so the index is valid even if nothing
    // matches. The count is read before the entry is added and is therefore its index: with the
    // match in third place, two entries are present and current becomes 2.
    int current = 0;
    for (const TargetOption& option : options) {
        if (option.ecid == selected)
            current = int(m_target->count());
        m_target->addItem(option.title, option.ecid);
    }
    m_target->setCurrentIndex(current);
}

void ConnectedDevicesSettingsPage::chooseTarget(int index)
{
    if (index < 0)
        return;
    // Works on a copy and writes it back whole, so the other install options keep their values.
    AutoInstallerSettings install = m_settings.autoInstallerSettings();
    // Taken out of the picker before the write below, since the write can lead to syncTargets,
    // which clears the entries.
    const QString ecid = m_target->itemData(index).toString();
    // The picker shows the canonical form of the stored text: choosing what it already
    // shows keeps the text as the user typed it.
    if (savedECID(install.preferredECID).value_or(QString()) == ecid)
        return;
    install.preferredECID = ecid;
    m_settings.setAutoInstallerSettings(install);
}

std::optional<QString> ConnectedDevicesSettingsPage::configuratorApplication() const
{
    if (!m_services.applications)
        return std::nullopt;
    const QStringList found = m_services.applications->applications(ConfiguratorLocator::bundleIdentifier);
    // first() needs a non-empty list, so an application that was not found ends here, with the
    // same result as a missing registry.
    if (found.isEmpty())
        return std::nullopt;
    return found.first();
}

void ConnectedDevicesSettingsPage::openConfigurator()
{
    // Looked up at each press and not remembered, so the path is current. It is opened as a file
    // URL, through the same opener as the store link.
    const std::optional<QString> application = configuratorApplication();
    if (!application)
        return;
    if (m_services.browser)
        m_services.browser->open(QUrl::fromLocalFile(*application));
}

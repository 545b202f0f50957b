/*
 * Stacks the cards for one connected device and refills them all from a single method, refresh().
 * Signals from the hub and the model, the setters and a firmware pick all end there, so no card is
 * updated on its own. The cards send user actions back through callbacks: re-checks, reads and
 * device actions go to the hub, while a restore goes only to the requestRestore callback. The
 * session is a copy that is replaced when the hub publishes a newer one with the same id.
 */
#include "Workspaces/Devices/ConnectedDeviceDetail.h"

#include "Devices/ConnectedDeviceHub.h"
#include "ViewModel/IPSWViewModel.h"
#include "Workspaces/Devices/ConfiguratorCallout.h"
#include "Workspaces/Devices/DeviceActionsCard.h"
#include "Workspaces/Devices/DeviceDetailModel.h"
#include "Workspaces/Devices/DeviceFactsCard.h"
#include "Workspaces/Devices/DeviceHeaderCard.h"
#include "Workspaces/Devices/DeviceProgressPanel.h"
#include "Workspaces/Devices/DeviceRestoreCard.h"
#include "Workspaces/Devices/FilePicking.h"

#include <QFileInfo>
#include <QVBoxLayout>

// m_inputs is declared before the two guarded pointers, so it is already filled when they are set
// from it. The pointers turn null when the hub or the model is destroyed, which the references and
// raw pointers in m_inputs cannot show.
ConnectedDeviceDetail::ConnectedDeviceDetail(Inputs inputs, const ConnectedDeviceSession& session, QWidget* parent)
    : QWidget(parent), m_inputs(std::move(inputs)), m_hub(&m_inputs.hub), m_model(m_inputs.model), m_session(session)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    m_callout = new ConfiguratorCallout(m_inputs.hub.configurator(), m_inputs.browser, [this] {
        if (!m_hub)
            return;
        // The tool's status is read again first, then a device refresh is scheduled without delay.
        m_hub->refreshConfigurator();
        m_hub->scheduleRefresh(false, ConnectedDeviceHub::Duration::zero());
    });
    column->addWidget(m_callout);
    m_header = new DeviceHeaderCard(this);
    column->addWidget(m_header);
    m_panel = new DeviceProgressPanel(m_inputs.tint, this);
    column->addWidget(m_panel);
    m_factsCard = new DeviceFactsCard(
        [this] {
            // Passes true where the callout's re-check passes false: this is the facts card's own
            // request to read details.
            if (m_hub)
                m_hub->scheduleRefresh(true, ConnectedDeviceHub::Duration::zero());
        },
        this);
    column->addWidget(m_factsCard);
    m_restoreCard = new DeviceRestoreCard([this](const QString& id) { pick(id); }, [this] { requestChosenRestore(); },
                                          [this] { chooseFile(); }, this);
    column->addWidget(m_restoreCard);
    m_actionsCard = new DeviceActionsCard(
        [this](const DeviceDetailModel::Action& action) {
            // Copies: the hub publishes while it starts, and the detail re-reads its state.
            const DeviceDetailModel::Action started = action;
            const ConnectedDeviceSession target = m_session;
            if (m_hub)
                m_hub->perform(started.kind, target, started.arguments, started.showsProgress);
        },
        this);
    column->addWidget(m_actionsCard);
    column->addStretch(1);

    ConnectedDeviceHub* hub = &m_inputs.hub;
    connect(hub, &ConnectedDeviceHub::sessionsChanged, this, [this] {
        // The hub's newer view of the same device, while it still lists it.
        for (const ConnectedDeviceSession& current : m_hub->sessions()) {
            // A device the hub no longer lists matches nothing, so the last known session stays on
            // display.
            if (current.id == m_session.id)
                m_session = current;
        }
        refresh();
    });
    // These three signals need no handling of their own, so they connect straight to refresh().
    for (auto signal : {&ConnectedDeviceHub::operationChanged, &ConnectedDeviceHub::isRefreshingChanged,
                        &ConnectedDeviceHub::configuratorChanged})
        connect(hub, signal, this, &ConnectedDeviceDetail::refresh);
    if (m_model) {
        connect(m_inputs.model, &IPSWViewModel::publishedValueChanged, this, [this](PublishedProperty property) {
            // Only changes to the install or to the firmware lists lead to a refresh; other
            // properties of the model are ignored.
            switch (property) {
            case PublishedProperty::installProgress:
            case PublishedProperty::installingECID:
            case PublishedProperty::firmwareCatalog:
            case PublishedProperty::downloadedFirmware:
            case PublishedProperty::isInstalling: refresh(); break;
            default: break;
            }
        });
    }
    refresh();
}

void ConnectedDeviceDetail::setSession(const ConnectedDeviceSession& session)
{
    // Compared before m_session is overwritten, as the old id is needed. A newer snapshot of the
    // same device keeps the pick.
    if (session.id != m_session.id)
        m_chosenOptionID.reset();
    m_session = session;
    refresh();
}

void ConnectedDeviceDetail::setTint(const QColor& tint)
{
    // Only stored here; refresh() hands it to the header, the panel, the restore card and the
    // actions card.
    m_inputs.tint = tint;
    refresh();
}

void ConnectedDeviceDetail::setShowsConfiguratorCallout(bool shows)
{
    m_showsCallout = shows;
    refresh();
}

QList<DeviceFirmwareOption> ConnectedDeviceDetail::firmwareOptions() const
{
    if (!m_session.identifier || !m_model)
        return {};
    const QString& identifier = *m_session.identifier;
    const FirmwareCatalog::Entries& entries = m_model->firmwareCatalog().entries();
    const auto entry = entries.constFind(identifier);
    // An identifier the catalogue does not hold gives an empty list, and the downloaded files are
    // still offered to options().
    const QList<IPSWFirmware> catalog = entry == entries.cend() ? QList<IPSWFirmware>() : entry->firmwares;
    return DeviceFirmwareOption::options(identifier, catalog, m_model->downloadedFirmware(),
                                         &IPSWViewModel::firmwareVersion, &IPSWViewModel::buildID);
}

std::optional<DeviceFirmwareOption> ConnectedDeviceDetail::chosenOption() const
{
    // The options are built anew on each call, so the stored id is matched against the current
    // list and not an earlier one.
    return DeviceDetailModel::chosenOption(firmwareOptions(), m_chosenOptionID);
}

DeviceProgressPanel* ConnectedDeviceDetail::progressPanel() const
{
    // isHidden() reports the widget's own hidden state, so the answer is right even while the page
    // around it is not on screen, where isVisible() would be false.
    return m_panel->isHidden() ? nullptr : m_panel;
}

DeviceFactsCard* ConnectedDeviceDetail::factsCard() const
{
    return m_factsCard->isHidden() ? nullptr : m_factsCard;
}

DeviceActionsCard* ConnectedDeviceDetail::actionsCard() const
{
    return m_actionsCard->isHidden() ? nullptr : m_actionsCard;
}

// Reads the hub and the model from scratch and passes the results to the cards in their order on
// the page. It does nothing once the hub is gone, leaving the cards as they were.
void ConnectedDeviceDetail::refresh()
{
    if (!m_hub)
        return;
    ConnectedDeviceHub& hub = *m_hub;
    const QColor tint = m_inputs.tint;

    const ConfiguratorStatus& configurator = hub.configurator();
    const bool ready = configurator.kind == ConfiguratorStatus::Kind::ready;
    m_callout->setStatus(configurator);
    m_callout->setVisible(m_showsCallout && !ready);

    const QString name = hub.displayName(m_session);
    m_header->setTint(tint);
    m_header->update(m_session, name, hub.catalogName(m_session));

    DeviceDetailModel::PanelInputs panelInputs;
    // Without a model the install fields keep their defaults, and the panel can still follow the
    // hub's operation.
    if (m_model) {
        panelInputs.installingECID = m_model->installingECID();
        panelInputs.installProgress = m_model->installProgress();
    }
    panelInputs.operation = hub.operation();
    panelInputs.restoreQueued = hub.isRestoreQueued(m_session);
    const std::optional<DeviceDetailModel::Panel> panel = DeviceDetailModel::panel(m_session, panelInputs);
    if (panel) {
        using Work = DeviceDetailModel::Panel::Work;
        // Both stay empty unless the panel allows the action. They capture a copy of the guarded
        // pointer and test it when called, since the model or the hub may be gone by then.
        std::function<void()> cancel;
        std::function<void()> dismiss;
        if (panel->cancellable) {
            // An install belongs to the model and other work to the hub, so the kind of work
            // decides who is told to cancel or dismiss.
            if (panel->work == Work::install)
                cancel = [model = m_model] {
                    if (model)
                        model->cancelInstall();
                };
            else
                cancel = [hub = m_hub] {
                    if (hub)
                        hub->cancelOperation();
                };
        }
        if (panel->dismissible) {
            if (panel->work == Work::install)
                dismiss = [model = m_model] {
                    if (model)
                        model->dismissInstallProgress();
                };
            else
                dismiss = [hub = m_hub] {
                    if (hub)
                        hub->dismissOperation();
                };
        }
        m_panel->setTint(tint);
        m_panel->setState({panel->title, panel->stage, panel->fraction, panel->failed, panel->done, panel->warning},
                          std::move(cancel), std::move(dismiss));
    }
    // With no panel the widget is only hidden and keeps its old content, which is why
    // progressPanel() returns null then.
    m_panel->setVisible(panel.has_value());

    // Reading details is held back while a refresh is running and while the tool is not ready.
    const bool readEnabled = !hub.isRefreshing() && ready;
    m_factsCard->update(DeviceDetailModel::facts(m_session), DeviceDetailModel::showsReadDetails(m_session),
                        DeviceDetailModel::readDetailsHint(m_session), readEnabled);
    m_factsCard->setVisible(DeviceDetailModel::showsFactsCard(m_session));

    DeviceRestoreCard::State restore;
    restore.hasIdentifier = m_session.identifier.has_value();
    restore.identifier = m_session.identifier.value_or(QString());
    restore.options = firmwareOptions();
    // Resolved from the list just built, by the same rule as chosenOption(), so the card and the
    // restore request agree on the firmware.
    restore.chosen = DeviceDetailModel::chosenOption(restore.options, m_chosenOptionID);
    restore.preferred = DeviceFirmwareOption::preferred(restore.options);
    // No action kind stands for the restore here; requestChosenRestore() and chooseFile() ask the
    // hub the same question.
    restore.refusal = hub.refusal(std::nullopt, m_session);
    m_restoreCard->update(restore, tint);

    QList<DeviceActionsCard::Row> rows;
    // A refused action still gets its row, together with the refusal; the card is hidden only when
    // the mode offers no actions.
    for (const DeviceDetailModel::Action& action : DeviceDetailModel::actions(m_session))
        rows.append({action, hub.refusal(action.kind, m_session)});
    m_actionsCard->update(rows, tint);
    m_actionsCard->setVisible(!rows.isEmpty());
}

void ConnectedDeviceDetail::pick(const QString& optionID)
{
    // Keeps the id and not the option, so the pick is looked up again whenever the lists change.
    m_chosenOptionID = optionID;
    refresh();
}

void ConnectedDeviceDetail::requestChosenRestore()
{
    // Asked again at the click, as the hub's state may differ from what the last refresh showed.
    if (!m_hub || m_hub->refusal(std::nullopt, m_session))
        return;
    const std::optional<DeviceFirmwareOption> chosen = chosenOption();
    // The refusal is passed as none because it was ruled out above. The dereference below depends
    // on this test being false when there is no option.
    if (!DeviceDetailModel::restoreEnabled(std::nullopt, chosen))
        return;
    if (m_inputs.requestRestore)
        m_inputs.requestRestore(*chosen);
}

void ConnectedDeviceDetail::chooseFile()
{
    // Checked before the file dialog opens, so the user is not asked for a file that could not be
    // used.
    if (!m_hub || m_hub->refusal(std::nullopt, m_session))
        return;
    const std::optional<QUrl> file = m_inputs.files.chooseFirmwareFile();
    // No choice, or an address that is not a local path, ends the request without a message.
    if (!file || !file->isLocalFile())
        return;
    const QFileInfo info(file->toLocalFile());
    // Stays empty when the path is not a regular file, which keeps an unknown size apart from a
    // file of 0 bytes.
    std::optional<qint64> bytes;
    if (info.isFile())
        bytes = info.size();
    // The file goes straight to the request and leaves m_chosenOptionID alone, so the pick in the
    // list survives.
    const DeviceFirmwareOption option =
        DeviceDetailModel::fileOption(*file, bytes, &IPSWViewModel::firmwareVersion, &IPSWViewModel::buildID);
    if (m_inputs.requestRestore)
        m_inputs.requestRestore(option);
}

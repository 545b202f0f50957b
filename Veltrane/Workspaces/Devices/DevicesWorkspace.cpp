/*
 * Runs the devices page by turning the state of the device hub, the install view model and the
 * settings into widgets. The constructor builds the lasting parts and connects the signals; later
 * changes lead to refresh(), which picks the selected session once and hands it to the strip,
 * detail and guide steps. A restore begins in the detail, waits in requestRestore() as a stored
 * request behind a sheet, and reaches the hub from sheetFinished() if confirmed. Theme changes
 * take a separate path through refreshTint(), which recolours without rebuilding.
 */
#include "Workspaces/Devices/DevicesWorkspace.h"

#include "Devices/ApplicationLaunching.h"
#include "Devices/ConfiguratorLocator.h"
#include "Devices/ConnectedDeviceHub.h"
#include "Platform/ApplicationRegistry.h"
#include "Settings/AppSettings.h"
#include "Settings/ThemePalette.h"
#include "Shell/Kit/KitEnvironment.h"
#include "Shell/Kit/KitStyle.h"
#include "Shell/Kit/KitText.h"
#include "Shell/Kit/PremiumSectionHeader.h"
#include "Shell/Kit/SurfaceFrame.h"
#include "Shell/Kit/SymbolCatalog.h"
#include "Shell/Kit/WorkspacePageViews.h"
#include "Support/L10n/L10n.h"
#include "ViewModel/IPSWViewModel.h"
#include "Workspaces/Catalog/TidewellCard.h"
#include "Workspaces/Devices/ConfiguratorCallout.h"
#include "Workspaces/Devices/ConnectedDeviceDetail.h"
#include "Workspaces/Devices/ConnectedDeviceRow.h"
#include "Workspaces/Devices/DeviceGuideFamily.h"
#include "Workspaces/Devices/DeviceModeGuideView.h"
#include "Workspaces/Devices/DeviceRestoreSheet.h"
#include "Workspaces/Devices/DevicesEmptyState.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

// The parameter is moved from first, so m_hub takes its address from m_inputs. This needs m_inputs
// to be declared before m_hub in the class.
DevicesWorkspace::DevicesWorkspace(Inputs inputs, QWidget* parent)
    : QWidget(parent), m_inputs(std::move(inputs)), m_hub(&m_inputs.hub)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_page = new WorkspacePage(L10n::tr(QStringLiteral("workspace.devices")),
                               L10n::tr(QStringLiteral("devices.subtitle")), m_inputs.settings, this);
    outer->addWidget(m_page);
    m_page->addBlock(buildToolbar());

    // Captures the hub pointer by value and tests it, so the callout's button does nothing once
    // the hub is gone.
    m_callout = new ConfiguratorCallout(m_inputs.hub.configurator(), m_inputs.browser, [hub = m_hub] {
        if (!hub)
            return;
        hub->refreshConfigurator();
        hub->scheduleRefresh(false, ConnectedDeviceHub::Duration::zero());
    });
    m_page->addBlock(m_callout);

    // This card and m_devices are both permanent blocks; refresh() shows one and hides the other
    // depending on whether there are sessions.
    m_empty = new DevicesEmptyState(tint(), this);
    m_page->addBlock(m_empty);

    m_devices = new QWidget(this);
    m_devicesColumn = new QVBoxLayout(m_devices);
    m_devicesColumn->setContentsMargins(0, 0, 0, 0);
    m_devicesColumn->setSpacing(16);
    m_strip = new QWidget(m_devices);
    m_strip->setObjectName(QStringLiteral("device-strip"));
    auto* stripColumn = new QVBoxLayout(m_strip);
    stripColumn->setContentsMargins(0, 0, 0, 0);
    stripColumn->setSpacing(8);
    m_caption = KitText::label(QString(), KitText::font(KitStyle::captionPointSize + 1, QFont::DemiBold), m_strip);
    m_caption->setContentsMargins(4, 0, 4, 0);
    stripColumn->addWidget(m_caption);
    m_stripScroll = new QScrollArea(m_strip);
    m_stripScroll->setFrameShape(QFrame::NoFrame);
    // No scroll indicators: the strip scrolls by wheel, trackpad and keyboard focus.
    m_stripScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_stripScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_stripScroll->setWidgetResizable(true);
    m_stripScroll->viewport()->setAutoFillBackground(false);
    auto* rowsHost = new QWidget(m_stripScroll);
    rowsHost->setAutoFillBackground(false);
    m_rowsLayout = new QHBoxLayout(rowsHost);
    // The 1-point margins above and below the rows are the 2 that refreshStrip() adds to the
    // strip's height.
    m_rowsLayout->setContentsMargins(1, 1, 1, 1);
    m_rowsLayout->setSpacing(10);
    // This stretch stays last, because rows are inserted at indexes from 0 up, and it holds them
    // to the leading edge when they do not fill the strip.
    m_rowsLayout->addStretch(1);
    m_stripScroll->setWidget(rowsHost);
    stripColumn->addWidget(m_stripScroll);
    m_devicesColumn->addWidget(m_strip);
    // Made up front, hidden, so that Tab reaches the detail and the companion card where
    // they stand on the page.
    ConnectedDeviceDetail::Inputs detailInputs{
        m_inputs.hub,
        &m_inputs.model,
        m_inputs.files,
        m_inputs.browser,
        [this](const DeviceFirmwareOption& option) {
            // The session is read when the user asks, so the request is for the device the detail
            // shows at that moment.
            if (m_hub && m_detail)
                requestRestore(DeviceRestoreRequest::make(*m_hub, m_detail->session(), option));
        },
        tint(),
    };
    // Starts with an empty session; refreshDetail() gives it a real one before showing it.
    m_detail = new ConnectedDeviceDetail(std::move(detailInputs), ConnectedDeviceSession{}, m_devices);
    // The page shows the Configurator callout once, above the devices.
    m_detail->setShowsConfiguratorCallout(false);
    m_detail->hide();
    m_devicesColumn->addWidget(m_detail);
    m_page->addBlock(m_devices);
    // Without a companion the card is never made, so later uses test m_companionCard first.
    if (m_inputs.companion) {
        m_companionCard = new TidewellCard(*m_inputs.companion, tint(), this);
        m_companionCard->setObjectName(QStringLiteral("devices-companion-card"));
        m_companionCard->hide();
        m_page->addBlock(m_companionCard);
    }

    // The box and its layout must exist before buildGuideCard(), which adds to both.
    m_guideBox = new QWidget(this);
    m_guideLayout = new QVBoxLayout(m_guideBox);
    m_guideLayout->setContentsMargins(0, 0, 0, 0);
    m_guideLayout->setSpacing(14);
    m_page->addBlock(buildGuideCard());

    ConnectedDeviceHub* hub = &m_inputs.hub;
    // The five signals share one pointer type, which lets them stand in a braced list. Each leads
    // to the same full refresh.
    for (auto signal : {&ConnectedDeviceHub::sessionsChanged, &ConnectedDeviceHub::configuratorChanged,
                        &ConnectedDeviceHub::isRefreshingChanged, &ConnectedDeviceHub::selectedSessionIDChanged,
                        &ConnectedDeviceHub::operationChanged})
        connect(hub, signal, this, &DevicesWorkspace::refresh);
    connect(&m_inputs.model, &IPSWViewModel::publishedValueChanged, this, [this](PublishedProperty property) {
        // Other properties are skipped to avoid needless refreshes; the first two are what
        // isBusy() reads.
        if (property == PublishedProperty::installingECID || property == PublishedProperty::isInstalling
            || property == PublishedProperty::devices)
            refresh();
    });
    connect(&m_inputs.settings, &AppSettings::selectedThemeChanged, this, &DevicesWorkspace::refreshTint);
    // Coming back to the application re-checks Configurator (it may have been installed).
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive && m_hub)
            m_hub->refreshConfigurator();
    });
    // No signal has arrived yet, so the first state and the icon colours are applied by hand.
    refresh();
    environmentChanged();
}

DevicesWorkspace::~DevicesWorkspace()
{
    // The sheet is a child, so QWidget's destructor would delete it after this class's members are
    // gone. Deleting it here ends it while the members its finished handler uses still exist.
    if (m_sheet)
        delete m_sheet.data();
}

// Makes the buttons without icons or state: refresh() sets whether they are enabled or shown, and
// environmentChanged() gives them icons in the current colour.
QWidget* DevicesWorkspace::buildToolbar()
{
    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addStretch(1);
    m_refresh = new QPushButton(L10n::tr(QStringLiteral("devices.refresh")), bar);
    m_refresh->setObjectName(QStringLiteral("devices-refresh"));
    m_refresh->setToolTip(L10n::tr(QStringLiteral("devices.refresh.help")));
    m_refresh->setAutoDefault(false);
    connect(m_refresh, &QPushButton::clicked, this, [this] {
        if (m_hub)
            m_hub->scheduleRefresh(true, ConnectedDeviceHub::Duration::zero());
    });
    row->addWidget(m_refresh);
    m_openConfigurator = new QPushButton(L10n::tr(QStringLiteral("devices.open_configurator")), bar);
    m_openConfigurator->setObjectName(QStringLiteral("devices-open-configurator"));
    m_openConfigurator->setToolTip(m_openConfigurator->text());
    m_openConfigurator->setAutoDefault(false);
    connect(m_openConfigurator, &QPushButton::clicked, this, &DevicesWorkspace::openConfigurator);
    row->addWidget(m_openConfigurator);
    return bar;
}

QWidget* DevicesWorkspace::buildGuideCard()
{
    m_guideLayout->addWidget(new PremiumSectionHeader(L10n::tr(QStringLiteral("devices.guide.title")),
                                                      L10n::tr(QStringLiteral("devices.guide.subtitle")), nullptr,
                                                      m_guideBox));
    auto* card = new PremiumSurface(20, m_guideBox);
    // refreshGuide() finds the card by this name, so the two must stay the same.
    card->setObjectName(QStringLiteral("device-guide-card"));
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(20, 20, 20, 20);
    m_guideLayout->addWidget(card);
    return m_guideBox;
}

// Falls back to the first session when nothing is selected or the selected id has left the list,
// so there is a selection whenever there is a session. The hub's own selection is not changed.
std::optional<ConnectedDeviceSession> DevicesWorkspace::selectedSession() const
{
    if (!m_hub || m_hub->sessions().isEmpty())
        return std::nullopt;
    const QList<ConnectedDeviceSession>& sessions = m_hub->sessions();
    if (const std::optional<QString>& id = m_hub->selectedSessionID()) {
        for (const ConnectedDeviceSession& session : sessions) {
            if (session.id == *id)
                return session;
        }
    }
    return sessions.first();
}

QColor DevicesWorkspace::tint() const
{
    return ThemePalette::accentRGB(m_inputs.settings.selectedTheme()).toColor();
}

// A key for the kind of device, not for the device itself: two devices with the same identifier
// give the same key and share one guide.
QString DevicesWorkspace::guideIdentity(const std::optional<ConnectedDeviceSession>& session)
{
    if (session && session->identifier)
        return *session->identifier;
    if (session && session->deviceClass)
        return *session->deviceClass;
    return QStringLiteral("none");
}

// A session is busy in two ways: the view model is installing on its ECID, or the hub has an
// operation for it without an outcome yet. A session without an ECID can match just the second.
bool DevicesWorkspace::isBusy(const ConnectedDeviceSession& session) const
{
    const std::optional<QString>& installing = m_inputs.model.installingECID();
    if (session.ecid && installing && *installing == *session.ecid && m_inputs.model.isInstalling())
        return true;
    // The conditional makes a temporary optional, which this reference keeps alive to the end of
    // the function.
    const std::optional<DeviceOperation>& operation = m_hub ? m_hub->operation() : std::nullopt;
    return operation && operation->sessionID == session.id && !operation->outcome;
}

// The catalogue name is used if it adds something. When it equals the display name already on the
// row, the identifier is tried next, then the title of the mode.
QString DevicesWorkspace::rowSubtitle(const ConnectedDeviceSession& session) const
{
    if (m_hub) {
        if (const std::optional<QString> catalog = m_hub->catalogName(session);
            catalog && *catalog != m_hub->displayName(session))
            return *catalog;
    }
    if (session.identifier)
        return *session.identifier;
    return ConnectedDeviceModes::title(session.mode);
}

QWidget* DevicesWorkspace::strip() const
{
    // isHidden() does not look at parents, so the strip's own flag and that of the surrounding box
    // are both tested.
    return m_strip->isHidden() || m_devices->isHidden() ? nullptr : m_strip;
}

QList<ConnectedDeviceRow*> DevicesWorkspace::rows() const
{
    QList<ConnectedDeviceRow*> ordered;
    for (int i = 0; i < m_rowsLayout->count(); ++i) {
        // Read from the layout, which has the display order. The trailing stretch has no widget,
        // so the cast gives null and it is skipped.
        if (auto* row = qobject_cast<ConnectedDeviceRow*>(m_rowsLayout->itemAt(i)->widget()))
            ordered.append(row);
    }
    return ordered;
}

ConnectedDeviceDetail* DevicesWorkspace::detail() const
{
    return !m_detail->isHidden() && !m_devices->isHidden() ? m_detail : nullptr;
}

TidewellCard* DevicesWorkspace::companionCard() const
{
    return m_companionCard && !m_companionCard->isHidden() ? m_companionCard : nullptr;
}

// Derives the whole page again from the hub's current state, so the signals need to carry no
// details and may arrive in any order.
void DevicesWorkspace::refresh()
{
    if (!m_hub)
        return;
    ConnectedDeviceHub& hub = *m_hub;
    // Worked out once and passed down, so the strip, the detail and the guide agree on the device.
    const std::optional<ConnectedDeviceSession> selected = selectedSession();
    const bool ready = hub.configurator().kind == ConfiguratorStatus::Kind::ready;

    m_refresh->setEnabled(!hub.isRefreshing());
    m_openConfigurator->setVisible(ready);
    m_callout->setStatus(hub.configurator());
    m_callout->setVisible(!ready);

    const bool empty = hub.sessions().isEmpty();
    m_empty->setVisible(empty);
    m_devices->setVisible(!empty);
    refreshStrip(selected);
    refreshDetail(selected);

    if (m_companionCard)
        m_companionCard->setVisible(selected && selected->isMac());

    // Runs without a selection too, as the guide stays on the page when no device is connected.
    refreshGuide(selected);
}

void DevicesWorkspace::refreshStrip(const std::optional<ConnectedDeviceSession>& selected)
{
    const QList<ConnectedDeviceSession>& sessions = m_hub->sessions();
    // One device needs no chooser. Its row is deleted along with the rest, and rows are made again
    // when a second session appears.
    const bool shows = sessions.size() >= 2;
    m_strip->setVisible(shows);
    if (!shows) {
        qDeleteAll(m_rows);
        m_rows.clear();
        return;
    }
    // The caption counts attached sessions, not listed ones: three rows with one detached give 2.
    qsizetype attached = 0;
    for (const ConnectedDeviceSession& session : sessions)
        attached += session.isAttached() ? 1 : 0;
    m_caption->setText(L10n::tr(QStringLiteral("devices.connected_count %lld"), qint64(attached)));

    QSet<QString> listed;
    int index = 0;
    // The Tab chain starts at the callout's recheck button; each row is then linked behind the one
    // before it.
    QWidget* previous = m_callout->recheckButton();
    for (const ConnectedDeviceSession& session : sessions) {
        listed.insert(session.id);
        const QString name = m_hub->displayName(session);
        const bool isSelected = selected && selected->id == session.id;
        ConnectedDeviceRow* row = m_rows.value(session.id);
        if (row) {
            row->update(session, name, rowSubtitle(session), isSelected, isBusy(session));
            // Taken out and put back at its new index. If the list goes from A, B to B, A, then B
            // lands at 0 and A at 1, with the stretch still behind them.
            m_rowsLayout->removeWidget(row);
        } else {
            // The click handler holds the id and the hub pointer by value, as the session
            // reference ends with this loop pass.
            row = new ConnectedDeviceRow(
                session, name, rowSubtitle(session), isSelected, isBusy(session), tint(),
                [hub = m_hub, id = session.id] {
                    if (hub)
                        hub->setSelectedSessionID(id);
                },
                m_stripScroll->widget());
            row->setFixedWidth(rowWidth);
            m_rows.insert(session.id, row);
        }
        m_rowsLayout->insertWidget(index++, row);
        // Tab visits the rows in list order, right after the controls above them.
        QWidget::setTabOrder(previous, row);
        previous = row;
    }
    // Rows whose session has left the list are deleted. erase() returns the next position, so the
    // iterator advances by hand in the other branch.
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        if (listed.contains(it.key())) {
            ++it;
            continue;
        }
        delete it.value();
        it = m_rows.erase(it);
    }
    int rowHeight = 0;
    // The tallest row sets the height, since the strip has no vertical scroll bar to reach a part
    // that is cut off.
    for (ConnectedDeviceRow* row : std::as_const(m_rows))
        rowHeight = std::max(rowHeight, row->sizeHint().height());
    m_stripScroll->setFixedHeight(rowHeight + 2);
}

void DevicesWorkspace::refreshDetail(const std::optional<ConnectedDeviceSession>& selected)
{
    // The session is handed over when it differs, so a refresh for another reason leaves the
    // detail alone. Without a selection the detail keeps its last session and is hidden.
    if (selected && m_detail->session() != *selected)
        m_detail->setSession(*selected);
    m_detail->setVisible(selected.has_value());
}

void DevicesWorkspace::refreshGuide(const std::optional<ConnectedDeviceSession>& selected)
{
    // A session that is no longer attached has no mode to mark, even though it still records one.
    const std::optional<ConnectedDeviceMode> detected =
        selected && selected->isAttached() ? std::optional<ConnectedDeviceMode>(selected->mode) : std::nullopt;
    const QString identity = guideIdentity(selected);
    // For the same kind of device the existing view is kept and just its detected mode changes.
    if (m_guide && identity == m_guideIdentity) {
        m_guide->setDetectedMode(detected);
        return;
    }
    // Another kind of device: a fresh guide, with the family of this one.
    delete m_guide;
    m_guideIdentity = identity;
    const DeviceGuideFamily family = DeviceGuideFamilies::family(selected ? selected->identifier : std::nullopt,
                                                                 selected ? selected->deviceClass : std::nullopt);
    auto* card = m_guideBox->findChild<PremiumSurface*>(QStringLiteral("device-guide-card"));
    m_guide = new DeviceModeGuideView(family, detected, m_inputs.settings, m_inputs.companion, card);
    card->layout()->addWidget(m_guide);
}

// Covers widgets that were given a colour when made. The guide gets the settings instead of a
// colour, so it is not in this list.
void DevicesWorkspace::refreshTint()
{
    const QColor color = tint();
    m_empty->setTint(color);
    for (ConnectedDeviceRow* row : std::as_const(m_rows))
        row->setTint(color);
    m_detail->setTint(color);
    if (m_companionCard)
        m_companionCard->setTint(color);
}

void DevicesWorkspace::openConfigurator()
{
    // Both inputs are optional; without either of them, or when no installed copy is found, the
    // click does nothing.
    if (!m_inputs.applications || !m_inputs.launcher)
        return;
    const QStringList found = m_inputs.applications->applications(ConfiguratorLocator::bundleIdentifier);
    if (found.isEmpty())
        return;
    // Opening errors are not reported.
    m_inputs.launcher->launch(found.first(), {});
}

DeviceRestoreSheet* DevicesWorkspace::restoreSheet() const
{
    return m_sheet;
}

void DevicesWorkspace::requestRestore(const DeviceRestoreRequest& request)
{
    // The old sheet is disconnected before it goes, or its finished signal could reach
    // sheetFinished() and use up the newer request.
    if (m_sheet) {
        // A new request replaces the sheet of an older one.
        m_sheet->disconnect(this);
        m_sheet->deleteLater();
    }
    m_restoreRequest = request;
    m_sheet = new DeviceRestoreSheet(request, tint(), this);
    connect(m_sheet, &QDialog::finished, this, [this](int result) { sheetFinished(result == QDialog::Accepted); });
    // open() returns at once, so the answer arrives later through finished, and the request has to
    // wait in m_restoreRequest.
    m_sheet->open();
}

void DevicesWorkspace::sheetFinished(bool confirmed)
{
    // Taking the request out first means it can be confirmed once at most, and a cancelled one is
    // dropped as well.
    const std::optional<DeviceRestoreRequest> request = std::exchange(m_restoreRequest, std::nullopt);
    // Deletion is deferred because this runs inside a signal of the sheet itself.
    if (m_sheet)
        m_sheet->deleteLater();
    // Cleared before the hub is called, so a request made in response would not find the finished
    // sheet.
    m_sheet = nullptr;
    if (confirmed && request && m_hub)
        DeviceRestoreRequest::confirm(*m_hub, *request);
}

void DevicesWorkspace::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A window coming back from the dock is no new showing of the page.
    if (!m_hub || event->spontaneous())
        return;
    m_hub->refreshConfigurator();
    // Configurator is checked at once, while the device refresh waits for showRefreshDelay after
    // the page appears.
    m_hub->scheduleRefresh(true, showRefreshDelay);
}

// An icon is made in one fixed colour, so a change of scheme needs new ones. The caption is a
// plain label that does not recolour itself the way a ToneLabel does.
void DevicesWorkspace::environmentChanged()
{
    const KitEnvironment environment = KitEnvironment::of(this);
    KitText::setColor(m_caption, environment.secondary());
    m_refresh->setIcon(SymbolCatalog::icon("cable.connector"_sym, environment.primary()));
    m_openConfigurator->setIcon(SymbolCatalog::icon("arrow.up.forward.app"_sym, environment.primary()));
}

/*
 * Shows one device in a scrolling column, or an empty state while no device is set. The
 * constructor builds the widgets a single time; after that refresh() fills them from the model and
 * the settings, and it runs again whenever the model publishes a change or the theme changes.
 * setDevice() switches the device, while makeRequests() asks for the slower data (build details,
 * firmware history, betas) and is kept out of refresh() so that a published change cannot set off
 * another fetch. Buttons act on the device held at the moment of the click, and their effect is
 * drawn by a later refresh. The refresh helpers for identity, status, firmware and actions read
 * the device unchecked, so they may run only after refresh() has found one.
 */
#include "Shell/DeviceInspectorView.h"

#include "CatalogLoading/CatalogLoader.h"
#include "Catalogue/AppleDBBuild.h"
#include "Model/DeviceClassification.h"
#include "Model/LockedByteCountFormatter.h"
#include "Platform/URLOpening.h"
#include "Settings/AppSettings.h"
#include "Settings/ThemePalette.h"
#include "Shell/InspectorBuildSections.h"
#include "Shell/InspectorText.h"
#include "Shell/Kit/KitEnvironment.h"
#include "Shell/Kit/KitStyle.h"
#include "Shell/Kit/KitText.h"
#include "Shell/Kit/PremiumEmptyState.h"
#include "Shell/Kit/PremiumSectionHeader.h"
#include "Shell/Kit/PremiumStatusBadge.h"
#include "Shell/Kit/SurfaceFrame.h"
#include "Shell/Kit/SymbolCatalog.h"
#include "Shell/Kit/ThemedLinkButton.h"
#include "Shell/Kit/ToggleSwitch.h"
#include "Support/L10n/L10n.h"
#include "Transfers/DownloadFamilyOperations.h"
#include "Transfers/DownloadQueue.h"
#include "Update/FileRevealing.h"
#include "ViewModel/CatalogPresenter.h"
#include "ViewModel/IPSWViewModel.h"
#include "Workspaces/Catalog/CatalogDeviceDelegate.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Stands in for a firmware value that is not known, so the row keeps its place instead of
// vanishing.
const QString emDash = QString(QChar(0x2014));


// The device's symbol centred on a rounded tile of its accent at 12 %.
class InspectorDeviceTile final : public QWidget
{
public:
    explicit InspectorDeviceTile(QWidget* parent) : QWidget(parent)
    {
        // The fixed size is what paintEvent centres against: a 40 point symbol in 72 points leaves
        // (72 - 40) / 2 = 16 points on each side.
        setFixedSize(72, 72);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    // Hides QWidget::show() for callers holding this type: it stores what to draw and schedules a
    // repaint, and does not change whether the tile is visible.
    void show(const QString& symbol, const QColor& accent)
    {
        m_symbol = symbol;
        m_accent = accent;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = m_accent;
        fill.setAlphaF(0.12f);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 22, 22);
        painter.fillPath(shape, fill);
        const int side = 40;
        const QPixmap pixmap = SymbolCatalog::pixmap(m_symbol, m_accent, side, devicePixelRatioF());
        // The source rectangle is the pixmap's full size in its own pixels, so a pixmap made
        // denser for a high resolution screen is scaled into the same 40 point square instead of
        // being cropped.
        painter.drawPixmap(QRectF((width() - side) / 2.0, (height() - side) / 2.0, side, side), pixmap,
                           QRectF(pixmap.rect()));
    }

private:
    QString m_symbol;
    QColor m_accent;
};

// Puts a translated heading above `body` and takes the body over, which is why callers may create
// it without a parent. The returned section is not yet in a layout; the caller adds it.
QWidget* inspectorTitledSection(const QString& titleKey, QWidget* body, QWidget* parent)
{
    auto* section = new QWidget(parent);
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(new PremiumSectionHeader(L10n::tr(titleKey), std::nullopt, nullptr, section));
    body->setParent(section);
    column->addWidget(body);
    return section;
}

QPushButton* inspectorActionButton(const QString& titleKey, SymbolName symbol, const QString& name, QWidget* parent)
{
    // The grey icon is a placeholder. Pause and cancel get their colours in environmentChanged(),
    // resume and reveal in applyProminentStyle().
    auto* button = new QPushButton(SymbolCatalog::icon(symbol, QColor(Qt::gray)), L10n::tr(titleKey), parent);
    button->setObjectName(name);
    // Inside a dialog a push button would otherwise become a candidate for the Return key, which
    // must not pause or cancel a download by accident.
    button->setAutoDefault(false);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return button;
}

} // namespace

// build() has to come before the connections and the first refresh(), since refresh() uses the
// pages and rows without checking that they exist.
DeviceInspectorView::DeviceInspectorView(Inputs inputs, QWidget* parent)
    : QScrollArea(parent), m_inputs(std::move(inputs))
{
    setObjectName(QStringLiteral("device-inspector"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    // With a resizable widget and no horizontal bar the content has to fit the column's width, so
    // long text such as the device name must wrap.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    build();

    connect(&m_inputs.model, &IPSWViewModel::publishedValueChanged, this, [this] { refresh(); });
    connect(&m_inputs.settings, &AppSettings::selectedThemeChanged, this, &DeviceInspectorView::refresh);
    // Switching betas on adds the section and fetches its data if the inspector can be seen; a
    // hidden one fetches when it is next shown. Switching them off leaves m_betas null, so no
    // request is made.
    connect(&m_inputs.settings, &AppSettings::showBetaFirmwareChanged, this, [this] {
        refreshBetasPresence();
        if (isVisible() && m_betas && m_device)
            makeRequests();
    });
    refresh();
}

// The order of the calls is the order of the sections from top to bottom. The layout of m_content
// is installed first because the build helpers add their section through parent->layout().
void DeviceInspectorView::build()
{
    m_pages = new QStackedWidget;
    m_empty = new PremiumEmptyState(L10n::tr(QStringLiteral("premium.inspector.empty.title")),
                                    L10n::tr(QStringLiteral("premium.inspector.empty.message")), "sidebar.right"_sym,
                                    std::nullopt, nullptr, m_pages);
    m_pages->addWidget(m_empty);

    m_content = new QWidget(m_pages);
    auto* stack = new QVBoxLayout(m_content);
    stack->setContentsMargins(20, 20, 20, 20);
    stack->setSpacing(20);
    buildIdentity(m_content);
    buildStatus(m_content);
    buildFirmware(m_content);
    m_history = new InspectorHistorySection(m_inputs.model, m_content);
    stack->addWidget(m_history);
    // The betas section comes and goes with the setting, in this place.
    m_sectionsHost = new QWidget(m_content);
    auto* betasHost = new QVBoxLayout(m_sectionsHost);
    betasHost->setContentsMargins(0, 0, 0, 0);
    stack->addWidget(m_sectionsHost);
    buildActions(m_content);
    stack->addStretch(1);
    m_pages->addWidget(m_content);
    // The scroll area becomes the owner of m_pages here, which was created without a parent.
    setWidget(m_pages);
    // Has to follow setWidget(), because QScrollArea turns the background fill on for the widget
    // it is given. Set earlier, it would be undone and the pages would paint over what lies behind
    // them.
    m_pages->setAutoFillBackground(false);
    // Comes last because it needs m_sectionsHost and its layout to put the betas section into.
    refreshBetasPresence();
}

// Lays out the tile, the name and the copy button without any values; refreshIdentity() fills them
// in for each device.
void DeviceInspectorView::buildIdentity(QWidget* parent)
{
    auto* identity = new QWidget(parent);
    auto* column = new QVBoxLayout(identity);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    m_tile = new InspectorDeviceTile(identity);
    column->addWidget(m_tile);
    auto* names = new QVBoxLayout;
    names->setSpacing(5);
    m_name = KitText::label(QString(), KitText::font(17, QFont::DemiBold), identity);
    m_name->setWordWrap(true);
    names->addWidget(m_name);
    m_copy = new QToolButton(identity);
    m_copy->setObjectName(QStringLiteral("inspector-copy-identifier"));
    m_copy->setAutoRaise(true);
    m_copy->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    QFont mono = KitText::font(KitStyle::calloutPointSize);
    mono.setStyleHint(QFont::Monospace);
    mono.setFamily(QStringLiteral("monospace"));
    m_copy->setFont(mono);
    m_copy->setToolTip(L10n::tr(QStringLiteral("context.copy_identifier")));
    // The text is taken from the device and not from the button's label, so a change to how the
    // label is shown cannot alter what is copied.
    connect(m_copy, &QToolButton::clicked, this, [this] {
        if (!m_device)
            return;
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        clipboard->setText(m_device->identifier);
    });
    names->addWidget(m_copy, 0, Qt::AlignLeft);
    column->addLayout(names);
    parent->layout()->addWidget(identity);
}

void DeviceInspectorView::buildStatus(QWidget* parent)
{
    auto* card = new PremiumSurface(9);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(14, 14, 14, 14);
    // An empty holder that keeps the badge's place in the row: refreshStatus() deletes the badge
    // and makes a new one inside it, without having to find the right position in the row's
    // layout.
    m_badgeSlot = new QWidget(card);
    auto* slot = new QHBoxLayout(m_badgeSlot);
    slot->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_badgeSlot);
    row->addStretch(1);
    auto* selectedLabel = KitText::label(L10n::tr(QStringLiteral("premium.catalog.selected")),
                                         KitText::font(KitStyle::captionPointSize + 1), card);
    row->addWidget(selectedLabel);
    m_selected = new ToggleSwitch(card);
    m_selected->setObjectName(QStringLiteral("inspector-selected"));
    m_selected->setAccessibleTexts(selectedLabel->text(), QString());
    // The click changes the selection in the catalogue, not a state kept here. refreshStatus()
    // then sets the switch from the model's selection, so the model has the last word.
    connect(m_selected, &ToggleSwitch::clicked, this, [this] {
        if (m_device)
            m_inputs.model.catalog().toggleSelection(m_device->identifier);
    });
    row->addWidget(m_selected);
    parent->layout()->addWidget(inspectorTitledSection(QStringLiteral("premium.inspector.status"), card, parent));
}

void DeviceInspectorView::buildFirmware(QWidget* parent)
{
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    m_firmwareCard = new InspectorCard(body);
    // The first string is both the label's translation key and the key infoRow() searches for. A
    // key renamed here has to be renamed in refreshFirmware() too, which uses the returned row
    // without a null check.
    const QList<QPair<QString, QString>> rows{
        {QStringLiteral("premium.inspector.operating_system"), QStringLiteral("applelogo")},
        {QStringLiteral("premium.inspector.latest_version"), QStringLiteral("number")},
        {QStringLiteral("premium.inspector.build"), QStringLiteral("hammer")},
        {QStringLiteral("premium.inspector.release"), QStringLiteral("calendar")},
        {QStringLiteral("premium.inspector.size"), QStringLiteral("internaldrive")},
        {QStringLiteral("premium.inspector.build_train"), QStringLiteral("train.side.front.car")},
        {QStringLiteral("premium.inspector.baseband"), QStringLiteral("antenna.radiowaves.left.and.right")},
        {QStringLiteral("premium.inspector.prerelease"), QStringLiteral("hammer.circle")},
    };
    QList<QWidget*> widgets;
    for (const auto& [key, symbol] : rows) {
        auto* row = new InspectorInfoRow(symbol, L10n::tr(key));
        // m_infoRows and m_infoKeys run in parallel: the key at index 2 belongs to the row at
        // index 2. They have to be appended to together and in the same order.
        m_infoRows.append(row);
        m_infoKeys.append(key);
        widgets.append(row);
    }
    m_firmwareCard->setRows(widgets);
    column->addWidget(m_firmwareCard);

    m_notes = new QWidget(body);
    auto* notes = new QHBoxLayout(m_notes);
    notes->setContentsMargins(0, 0, 0, 0);
    notes->setSpacing(8);
    m_releaseNotes = new ThemedLinkButton(L10n::tr(QStringLiteral("premium.inspector.release_notes")), m_notes);
    m_releaseNotes->setObjectName(QStringLiteral("inspector-release-notes"));
    // The link is read at the click, so it belongs to the build last drawn by refreshFirmware().
    connect(m_releaseNotes, &ThemedLinkButton::clicked, this, [this] {
        if (m_releaseNotesURL)
            m_inputs.browser.open(*m_releaseNotesURL);
    });
    notes->addWidget(m_releaseNotes);
    m_securityNotes = new ThemedLinkButton(L10n::tr(QStringLiteral("premium.inspector.security_notes")), m_notes);
    m_securityNotes->setObjectName(QStringLiteral("inspector-security-notes"));
    connect(m_securityNotes, &ThemedLinkButton::clicked, this, [this] {
        if (m_securityNotesURL)
            m_inputs.browser.open(*m_securityNotesURL);
    });
    notes->addWidget(m_securityNotes);
    notes->addStretch(1);
    column->addWidget(m_notes);
    parent->layout()->addWidget(inspectorTitledSection(QStringLiteral("premium.inspector.firmware"), body, parent));
}

// Creates the controls for all download states at once; refreshActions() decides which of them can
// be seen.
void DeviceInspectorView::buildActions(QWidget* parent)
{
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    m_pause = inspectorActionButton(QStringLiteral("download.action.pause"), "pause.fill"_sym,
                                    QStringLiteral("inspector-pause"), body);
    // The queue is fetched anew for each click and may be null, in which case the click does
    // nothing.
    connect(m_pause, &QPushButton::clicked, this, [this] {
        if (DownloadQueue* queue = m_inputs.model.downloadQueue(); queue && m_device)
            queue->pauseDownload(*m_device);
    });
    m_resume = inspectorActionButton(QStringLiteral("download.action.resume"), "play.fill"_sym,
                                     QStringLiteral("inspector-resume"), body);
    connect(m_resume, &QPushButton::clicked, this, [this] {
        if (DownloadQueue* queue = m_inputs.model.downloadQueue(); queue && m_device)
            queue->resumeDownload(*m_device);
    });
    m_reveal = inspectorActionButton(QStringLiteral("download.show_in_finder"), "folder"_sym,
                                     QStringLiteral("inspector-reveal"), body);
    connect(m_reveal, &QPushButton::clicked, this, [this] {
        if (!m_device)
            return;
        // The state is read again here because the download may have changed since the button was
        // drawn. A file is revealed only if the state is still completed and its URL is a local
        // file.
        const DownloadState state = m_inputs.model.downloadState(*m_device);
        if (state.is(DownloadState::Kind::completed) && state.url().isLocalFile())
            m_inputs.revealer.reveal(state.url().toLocalFile());
    });
    m_cancel =
        inspectorActionButton(QStringLiteral("download.cancel"), "xmark"_sym, QStringLiteral("inspector-cancel"), body);
    connect(m_cancel, &QPushButton::clicked, this, &DeviceInspectorView::requestCancel);
    column->addWidget(m_pause);
    column->addWidget(m_resume);
    column->addWidget(m_reveal);
    column->addWidget(m_cancel);
    m_verifying = new PremiumSurface(9, body);
    auto* verifying = new QHBoxLayout(m_verifying);
    verifying->setContentsMargins(10, 10, 10, 10);
    auto* verifyingSymbol = new QLabel(m_verifying);
    // environmentChanged() finds this label by its object name to give it its picture; no member
    // points to it.
    verifyingSymbol->setObjectName(QStringLiteral("inspector-verifying-symbol"));
    verifying->addWidget(verifyingSymbol);
    m_verifyingText = KitText::label(L10n::tr(QStringLiteral("download.action.verifying")),
                                     KitText::font(KitStyle::calloutPointSize), m_verifying);
    verifying->addWidget(m_verifyingText, 1);
    column->addWidget(m_verifying);
    m_actions = inspectorTitledSection(QStringLiteral("premium.inspector.actions"), body, parent);
    parent->layout()->addWidget(m_actions);
}

// Picks the build the firmware rows and the details request are about: the newest signed one, else
// the newest of all. With 18.1 as the newest and 18.0 as the newest signed, the result is 18.0.
// Empty without a device or while the catalogue has no digest for its identifier.
std::optional<IPSWFirmware> DeviceInspectorView::currentBuild() const
{
    if (!m_device)
        return std::nullopt;
    const auto& digests = m_inputs.model.firmwareCatalog().digests();
    const auto digest = digests.constFind(m_device->identifier);
    if (digest == digests.cend())
        return std::nullopt;
    return digest->newestSigned ? digest->newestSigned : digest->newest;
}

InspectorInfoRow* DeviceInspectorView::infoRow(const QString& titleKey) const
{
    // indexOf() gives -1 for an unknown key, which becomes a null row.
    const qsizetype index = m_infoKeys.indexOf(titleKey);
    return index < 0 ? nullptr : m_infoRows.at(index);
}

void DeviceInspectorView::setDevice(const std::optional<IPSWDevice>& device)
{
    // Once both sides are known to agree on having a value, a set `device` means m_device is set
    // as well, so the dereferences after it are valid.
    const bool changed = device.has_value() != m_device.has_value()
        || (device && (device->identifier != m_device->identifier || device->name != m_device->name));
    if (!changed)
        return;
    // A new name for the same identifier is redrawn but fetches nothing, as the requests go by
    // identifier and build. Moving to another identifier does both.
    const bool other = !device || !m_device || device->identifier != m_device->identifier;
    m_device = device;
    // An open cancel question was asked about the device as it was. Left open, its button would
    // cancel the download of the new device, since cancelNow() reads m_device.
    if (m_confirmation)
        m_confirmation->close();
    refresh();
    // A hidden inspector makes no requests; showEvent() makes them for whichever device is set by
    // then.
    if (other && isVisible())
        makeRequests();
}

// Brings the widgets in line with the current state and may be called at any time, also
// repeatedly. It fetches nothing itself.
void DeviceInspectorView::refresh()
{
    m_pages->setCurrentWidget(m_device ? m_content : static_cast<QWidget*>(m_empty));
    if (!m_device)
        return;
    refreshIdentity();
    refreshStatus();
    refreshFirmware();
    m_history->setDevice(m_device->identifier);
    m_history->refresh();
    if (m_betas) {
        m_betas->setDevice(*m_device);
        m_betas->refresh();
    }
    refreshActions();
}

QColor DeviceInspectorView::accent() const
{
    return ThemePalette::accentRGB(m_inputs.settings.selectedTheme()).toColor();
}

// Resume and Show in Files are the prominent actions: the accent's fill under white text.
void DeviceInspectorView::applyProminentStyle()
{
    const QColor tint = accent();
    // refresh() runs on each published change, and setting a style sheet makes Qt restyle the
    // button, so an unchanged accent ends here. The icons can be skipped too, as they are white
    // under any theme.
    if (tint == m_prominentAccent)
        return;
    m_prominentAccent = tint;
    // Pressed is the accent at 1 / 1.25 of its brightness: a value of 200 becomes 160. The focus
    // ring is the accent made lighter by a factor of 1.5.
    const QString style =
        QStringLiteral(
            "QPushButton { background: %1; color: white; border: none; border-radius: 6px; padding: 5px 12px; }"
            "QPushButton:pressed { background: %2; }"
            "QPushButton:focus { border: 2px solid %3; }")
            .arg(tint.name(), tint.darker(125).name(), tint.lighter(150).name());
    for (QPushButton* button : {m_resume, m_reveal})
        button->setStyleSheet(style);
    m_resume->setIcon(SymbolCatalog::icon("play.fill"_sym, Qt::white));
    m_reveal->setIcon(SymbolCatalog::icon("folder"_sym, Qt::white));
}

void DeviceInspectorView::refreshIdentity()
{
    applyProminentStyle();
    // The cast is valid because buildIdentity() stores nothing but this tile in m_tile. It also
    // selects the two-argument show() that sets the symbol.
    static_cast<InspectorDeviceTile*>(m_tile)->show(DeviceClassification::deviceSymbolName(m_device->identifier),
                                                    accent());
    m_name->setText(m_device->name);
    m_copy->setText(m_device->identifier);
    m_copy->setIcon(SymbolCatalog::icon("doc.on.doc"_sym, KitEnvironment::of(this).secondary()));
}

void DeviceInspectorView::refreshStatus()
{
    const CatalogRowState::Status status = m_inputs.model.catalog().rowState(*m_device).status;
    // The badge takes its look when it is made, so a new status needs a new badge. An equal status
    // keeps the old one, which spares rebuilding it on each published change.
    if (!m_badge || !(status == m_status)) {
        m_status = status;
        // Deleting the widget also takes it out of the slot's layout, so the new badge is the
        // slot's only content.
        delete m_badge;
        // The badge draws its symbol when it is made; the name need not outlive it.
        const QByteArray symbol = status.symbolName().toLatin1();
        const SymbolName name{symbol.constData(), std::size_t(symbol.size())};
        m_badge =
            new PremiumStatusBadge(status.title(), name, catalogStatusColor(status.tint(), KitEnvironment::of(this)),
                                   status.detail(), m_badgeSlot);
        m_badgeSlot->layout()->addWidget(m_badge);
    }
    // Covers selections made elsewhere as well as clicks on the switch itself. A switch that
    // already agrees with the model is left alone.
    const bool selected = m_inputs.model.selectedDeviceIDs().contains(m_device->identifier);
    if (m_selected->isChecked() != selected)
        m_selected->setChecked(selected);
}

// Missing values are handled in two ways: version, build, release and size show a dash, while
// build train, baseband and prerelease hide their row.
void DeviceInspectorView::refreshFirmware()
{
    const std::optional<IPSWFirmware> build = currentBuild();
    std::optional<AppleDBBuild> details;
    if (build)
        details = m_inputs.model.catalogLoader().details().appleDBBuildInfo(*build);
    infoRow(QStringLiteral("premium.inspector.operating_system"))
        ->setValue(DeviceClassification::platformName(m_device->identifier));
    infoRow(QStringLiteral("premium.inspector.latest_version"))->setValue(build ? build->version : emDash);
    infoRow(QStringLiteral("premium.inspector.build"))->setValue(build ? build->buildid : emDash);
    // The dash covers two cases: no build at all, and a release date the formatter gives no text
    // for.
    infoRow(QStringLiteral("premium.inspector.release"))
        ->setValue(build ? InspectorText::releaseDate(build->releasedate).value_or(emDash) : emDash);
    infoRow(QStringLiteral("premium.inspector.size"))
        ->setValue(build && build->filesize ? FirmwareStorage::byteCountFormatter().string(*build->filesize) : emDash);

    InspectorInfoRow* train = infoRow(QStringLiteral("premium.inspector.build_train"));
    train->setVisible(details && details->buildTrain);
    if (details && details->buildTrain)
        train->setValue(*details->buildTrain);
    InspectorInfoRow* baseband = infoRow(QStringLiteral("premium.inspector.baseband"));
    // Looked up with the build's own identifier, so both the details and the build are needed;
    // without either the row is hidden.
    const std::optional<QString> basebandVersion =
        details && build ? details->basebandVersion(build->identifier) : std::nullopt;
    baseband->setVisible(basebandVersion.has_value());
    if (basebandVersion)
        baseband->setValue(*basebandVersion);
    InspectorInfoRow* prerelease = infoRow(QStringLiteral("premium.inspector.prerelease"));
    const bool rc = details && details->rc.value_or(false);
    const bool beta = details && details->beta.value_or(false);
    prerelease->setVisible(rc || beta);
    // A release candidate wins over a beta: with both flags set the row shows the rc text. A flag
    // that is not given counts as false.
    if (rc || beta)
        prerelease->setValue(L10n::tr(rc ? QStringLiteral("premium.inspector.prerelease.rc")
                                         : QStringLiteral("premium.inspector.prerelease.beta")));
    // Has to follow the visibility changes above, because the separators depend on which rows are
    // shown.
    m_firmwareCard->refreshSeparators();

    // Kept in members because the click handlers open them later. Without details both are
    // cleared, so a link of the previous device cannot be opened.
    m_releaseNotesURL = details ? InspectorText::notesLink(details->releaseNotes) : std::nullopt;
    m_securityNotesURL = details ? InspectorText::notesLink(details->securityNotes) : std::nullopt;
    m_notes->setVisible(details && (details->releaseNotes || details->securityNotes));
    m_releaseNotes->setVisible(m_releaseNotesURL.has_value());
    m_securityNotes->setVisible(m_securityNotesURL.has_value());
    if (m_releaseNotesURL)
        m_releaseNotes->setToolTip(m_releaseNotesURL->toDisplayString());
    if (m_securityNotesURL)
        m_securityNotes->setToolTip(m_securityNotesURL->toDisplayString());
}

// Maps the download state to controls. Downloading or queued shows pause and cancel, paused shows
// resume and cancel, completed shows reveal, and verifying shows just its note. Idle and failed
// offer nothing here, so the section is hidden along with its heading.
void DeviceInspectorView::refreshActions()
{
    using Kind = DownloadState::Kind;
    const Kind kind = m_inputs.model.downloadState(*m_device).kind();
    const bool running = kind == Kind::downloading || kind == Kind::queued;
    m_pause->setVisible(running);
    m_resume->setVisible(kind == Kind::paused);
    m_cancel->setVisible(running || kind == Kind::paused);
    m_reveal->setVisible(kind == Kind::completed);
    m_verifying->setVisible(kind == Kind::verifying);
    m_actions->setVisible(kind != Kind::failed && kind != Kind::idle);
}

void DeviceInspectorView::refreshBetasPresence()
{
    const bool wanted = m_inputs.settings.showBetaFirmware();
    // The pointer itself records whether the section exists, so a call that changes nothing ends
    // here and a second section is never added.
    if (wanted == (m_betas != nullptr))
        return;
    if (!wanted) {
        delete m_betas;
        // The pointer must be cleared along with the deletion: refresh(), makeRequests() and
        // environmentChanged() all test it before using the section.
        m_betas = nullptr;
        m_sectionsHost->hide();
        return;
    }
    m_betas = new InspectorBetasSection(m_inputs.model, m_sectionsHost);
    m_sectionsHost->layout()->addWidget(m_betas);
    m_sectionsHost->show();
    // A section made while a device is already on show would otherwise stay without one until the
    // next refresh().
    if (m_device)
        m_betas->setDevice(*m_device);
}

// Asks for the data of the current device. Each kind goes to the callback in the inputs if one was
// given, else to the model or its loader.
void DeviceInspectorView::makeRequests()
{
    if (!m_device)
        return;
    // A copy, so the requests below still name the same device if one of them leads to
    // setDevice().
    const QString identifier = m_device->identifier;
    // Without a known build only the build details are skipped; history and betas go by the
    // identifier and are still requested.
    if (const std::optional<IPSWFirmware> build = currentBuild()) {
        if (m_inputs.requests.appleDBBuild)
            m_inputs.requests.appleDBBuild(*build);
        else
            m_inputs.model.requestAppleDBBuild(*build);
    }
    if (m_inputs.requests.history)
        m_inputs.requests.history(identifier);
    else
        m_inputs.model.catalogLoader().details().requestFirmwareHistory(identifier, false);
    if (m_betas) {
        if (m_inputs.requests.betas)
            m_inputs.requests.betas(identifier);
        else
            m_inputs.model.catalogLoader().details().requestBetaFirmware(identifier, false);
    }
    // A fetch that started shows its loading rows at once.
    refresh();
}

// Cancels at once if the settings ask for no confirmation, else opens a question and returns
// without waiting for the answer.
void DeviceInspectorView::requestCancel()
{
    if (!m_device)
        return;
    if (!m_inputs.settings.confirmDestructiveActions()) {
        cancelNow();
        return;
    }
    // One question at a time: a further click while it is open is ignored.
    if (m_confirmation)
        return;
    auto* box =
        new QMessageBox(QMessageBox::Warning, L10n::tr(QStringLiteral("premium.confirm.cancel.title")),
                        L10n::tr(QStringLiteral("premium.confirm.cancel.message")), QMessageBox::NoButton, window());
    box->setObjectName(QStringLiteral("inspector-cancel-confirmation"));
    // The box deletes itself when closed. The tests of m_confirmation here and in setDevice()
    // count on that pointer becoming null with it.
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* destroy = box->addButton(L10n::tr(QStringLiteral("download.cancel")), QMessageBox::DestructiveRole);
    box->addButton(QMessageBox::Cancel);
    // Compares the button itself, so Cancel does nothing. With this view as the context object,
    // the connection ends if the view is destroyed before the answer.
    connect(box, &QMessageBox::buttonClicked, this, [this, destroy](QAbstractButton* chosen) {
        if (chosen == destroy)
            cancelNow();
    });
    m_confirmation = box;
    // open() makes the box modal to its window and returns immediately, so the model goes on
    // publishing while the question is shown.
    box->open();
}

void DeviceInspectorView::cancelNow()
{
    if (!m_device)
        return;
    // Copies: the cancel publishes changes that may give this view another device.
    const IPSWDevice device = *m_device;
    m_inputs.model.dependencies().downloads->cancelDownload(device.name, device.identifier, true);
}

// Hands the new colours to the widgets that keep their own. Resume and reveal are absent because
// their colours follow the accent, which the queued refresh() below checks.
void DeviceInspectorView::environmentChanged()
{
    const KitEnvironment environment = KitEnvironment::of(this);
    m_empty->environmentChanged();
    KitText::setColor(m_name, environment.primary());
    KitText::setColor(m_verifyingText, environment.secondary());
    if (auto* symbol = m_verifying->findChild<QLabel*>(QStringLiteral("inspector-verifying-symbol")))
        symbol->setPixmap(
            SymbolCatalog::pixmap("checkmark.shield"_sym, environment.secondary(), 16, devicePixelRatioF()));
    for (InspectorInfoRow* row : std::as_const(m_infoRows))
        row->recolor();
    m_firmwareCard->refreshSeparators();
    m_pause->setIcon(SymbolCatalog::icon("pause.fill"_sym, environment.primary()));
    m_cancel->setIcon(SymbolCatalog::icon("xmark"_sym, KitStyle::red()));
    m_history->environmentChanged();
    if (m_betas)
        m_betas->environmentChanged();
    // The badge takes its tint when made: it is made again after the caller has walked
    // this widget's children.
    m_status = CatalogRowState::Status::of(CatalogRowState::Status::Kind::unknown);
    // Makes the stored status differ from the real one, so the comparison in refreshStatus() fails
    // and the badge is rebuilt. With no device set refresh() ends early, and the badge is rebuilt
    // when a device arrives.
    m_status.version = QStringLiteral("-");
    // Queued, so it runs from the event loop after this call has returned. A direct call would
    // delete the badge while the caller may still be going through the child widgets. Qt drops the
    // queued call if the view is destroyed first.
    QMetaObject::invokeMethod(this, &DeviceInspectorView::refresh, Qt::QueuedConnection);
}

// Makes up for the requests skipped while hidden. It runs on each show event, so showing the
// inspector again for the same device asks again.
void DeviceInspectorView::showEvent(QShowEvent* event)
{
    QScrollArea::showEvent(event);
    makeRequests();
}

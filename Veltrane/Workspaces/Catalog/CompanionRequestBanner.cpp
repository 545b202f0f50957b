/*
 * Builds and drives a banner that answers one firmware request for one device identifier, which
 * stays the same for the banner's life. The constructor lays out the widgets once. After that,
 * refresh reads the model again on its change signals and sets the texts, the status, the visible
 * buttons and the offered download together. The download click uses only the offer that refresh
 * stored, so the button and the build it enqueues stay in step. Colours run separately:
 * applyAccent follows the theme, and environmentChanged sets the text and dismiss icon colours.
 */
#include "Workspaces/Catalog/CompanionRequestBanner.h"

#include "Settings/AppSettings.h"
#include "Settings/ThemePalette.h"
#include "Shell/Kit/KitEnvironment.h"
#include "Shell/Kit/KitStyle.h"
#include "Shell/Kit/KitText.h"
#include "Shell/Kit/SymbolCatalog.h"
#include "Support/L10n/L10n.h"
#include "Transfers/DownloadFamilyOperations.h"
#include "ViewModel/CatalogPresenter.h"
#include "ViewModel/IPSWViewModel.h"
#include "Workspaces/Catalog/CompanionSymbolTile.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

// The model and the settings are held by reference, so both must outlive the banner. The request
// is moved into m_request before the body runs; read it from there, not from the parameter.
CompanionRequestBanner::CompanionRequestBanner(CompanionFirmwareRequest request, IPSWViewModel& model,
                                               AppSettings& settings, CompanionAccess companion, QWidget* parent)
    : PremiumSurface(14, parent), m_request(std::move(request)), m_model(model), m_settings(settings)
{
    setObjectName(QStringLiteral("companion-request-banner"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 14, 14, 14);
    row->setSpacing(14);
    m_tile = new CompanionSymbolTile("macbook.and.iphone"_sym, 20, 40, 11, 0.12, this);
    row->addWidget(m_tile, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    m_title = KitText::label(QString(), KitText::font(KitStyle::calloutPointSize, QFont::DemiBold), this);
    m_title->setWordWrap(true);
    column->addWidget(m_title);
    m_statusText = KitText::label(QString(), KitText::font(KitStyle::captionPointSize + 1), this);
    m_statusText->setWordWrap(true);
    column->addWidget(m_statusText);
    row->addLayout(column, 1);

    // Starts without a firmware; refresh supplies the location before it first shows the button.
    m_open = new OpenInTidewellButton(companion, std::nullopt, true, this);
    row->addWidget(m_open, 0, Qt::AlignTop);
    m_download = new QPushButton(this);
    m_download->setObjectName(QStringLiteral("companion-request-download"));
    m_download->setAutoDefault(false);
    connect(m_download, &QPushButton::clicked, this, &CompanionRequestBanner::download);
    row->addWidget(m_download, 0, Qt::AlignTop);

    m_dismiss = new QToolButton(this);
    m_dismiss->setObjectName(QStringLiteral("companion-request-dismiss"));
    m_dismiss->setAutoRaise(true);
    m_dismiss->setFixedSize(22, 22);
    m_dismiss->setIconSize(QSize(11, 11));
    const QString dismissText = L10n::tr(QStringLiteral("premium.action.dismiss"));
    m_dismiss->setToolTip(dismissText);
    m_dismiss->setAccessibleName(dismissText);
    connect(m_dismiss, &QToolButton::clicked, this, &CompanionRequestBanner::dismiss);
    row->addWidget(m_dismiss, 0, Qt::AlignTop);

    // With this as the context object, the connection ends when the banner is destroyed, so the
    // lambda can't run on a dead pointer.
    connect(&m_model, &IPSWViewModel::publishedValueChanged, this, [this](PublishedProperty property) {
        // Everything the banner shows but the search and the request itself (the page
        // replaces the banner for a new request).
        if (property != PublishedProperty::searchText && property != PublishedProperty::companionRequest)
            refresh();
    });
    connect(&m_settings, &AppSettings::selectedThemeChanged, this, &CompanionRequestBanner::applyAccent);
    // The signals report later changes only, so the first content and colours are set here. These
    // calls use the labels and buttons without null checks and must stay after their creation.
    refresh();
    applyAccent();
    environmentChanged();
}

// Recomputes everything from the model instead of patching single parts, so repeated calls are
// harmless and the order of model signals doesn't matter.
void CompanionRequestBanner::refresh()
{
    const std::optional<LocalFirmwareRecord> local = m_model.newestLocalFirmware(m_request.identifier);
    std::optional<IPSWDevice> device;
    for (const IPSWDevice& candidate : m_model.devices()) {
        if (candidate.identifier == m_request.identifier) {
            device = candidate;
            break;
        }
    }
    // Stays empty when the device isn't in the model's list or has no digest yet.
    std::optional<IPSWFirmware> newestSigned;
    if (device) {
        const auto& digests = m_model.firmwareCatalog().digests();
        const auto found = digests.constFind(device->identifier);
        if (found != digests.cend())
            newestSigned = found->newestSigned;
    }

    // A device the catalogue doesn't list is titled by its raw identifier.
    const QString subject = device ? device->name : m_request.identifier;
    m_title->setText(m_request.fromTidewell ? L10n::tr(QStringLiteral("companion.request.title %@"), subject)
                                            : L10n::tr(QStringLiteral("companion.request.title.generic %@"), subject));
    setAccessibleName(m_title->text());

    QString statusText;
    // The first match wins: with a local file present, the status is ready even while another
    // download of that device runs. The download state check dereferences the device, so it must
    // stay after the branch for an unknown one.
    if (local) {
        m_status = Status::ready;
        statusText = L10n::tr(QStringLiteral("companion.request.ready %@"), local->fileName);
    } else if (!device) {
        m_status = Status::unknown;
        statusText = L10n::tr(QStringLiteral("companion.request.unknown"));
    } else if (const DownloadState state = m_model.downloadState(*device); state.is(DownloadState::Kind::downloading)
               || state.is(DownloadState::Kind::queued) || state.is(DownloadState::Kind::verifying)) {
        m_status = Status::downloading;
        statusText = L10n::tr(QStringLiteral("companion.request.downloading"));
    } else if (newestSigned) {
        m_status = Status::missing;
        statusText = L10n::tr(QStringLiteral("companion.request.missing %@"), newestSigned->version);
    } else {
        m_status = Status::unsignedOnly;
        statusText = L10n::tr(QStringLiteral("companion.request.unsigned"));
    }
    m_statusText->setText(statusText);

    bool offersDownload = false;
    if (!local && device && newestSigned) {
        using RowKind = CatalogRowState::Status::Kind;
        // The row state is asked separately from the status above because it also rules out a
        // paused download. For a paused row with a signed build and no local file, the button
        // stays hidden.
        const RowKind row = m_model.catalog().rowState(*device).status.kind;
        offersDownload = row != RowKind::downloading && row != RowKind::queued && row != RowKind::paused
            && row != RowKind::verifying;
    }
    if (local)
        m_open->setFirmware(local->location);
    // Without a local file the button is only hidden; it keeps the last location it was given.
    m_open->setVisible(local.has_value());
    // The offer is set and cleared as a pair, together with the button's visibility.
    if (offersDownload) {
        m_offeredDevice = device;
        m_offeredBuild = newestSigned;
        m_download->setText(L10n::tr(QStringLiteral("companion.request.download %@"), newestSigned->version));
    } else {
        m_offeredDevice.reset();
        m_offeredBuild.reset();
    }
    m_download->setVisible(offersDownload);
}

// Only tells the model; the banner neither hides nor deletes itself here.
void CompanionRequestBanner::dismiss()
{
    m_model.dismissCompanionRequest();
}

void CompanionRequestBanner::download()
{
    // Does nothing once a refresh has withdrawn the offer.
    if (!m_offeredDevice || !m_offeredBuild)
        return;
    // Copies: the enqueue may refresh the banner, which resets the offer.
    const IPSWDevice device = *m_offeredDevice;
    const IPSWFirmware build = *m_offeredBuild;
    m_model.dependencies().downloads->enqueueDownload(device, build);
}

// Derives the button's shades from the one accent: darker(125) divides the colour's brightness by
// 1.25 for the pressed state, and lighter(150) multiplies it by 1.5 for the focus border.
void CompanionRequestBanner::applyAccent()
{
    const QColor accent = ThemePalette::accentRGB(m_settings.selectedTheme()).toColor();
    m_tile->setTint(accent);
    m_open->setAccent(accent);
    m_download->setIcon(SymbolCatalog::icon("arrow.down.circle"_sym, Qt::white));
    m_download->setStyleSheet(
        QStringLiteral(
            "QPushButton { background: %1; color: white; border: none; border-radius: 6px; padding: 5px 12px; }"
            "QPushButton:pressed { background: %2; }"
            "QPushButton:focus { border: 2px solid %3; }")
            .arg(accent.name(), accent.darker(125).name(), accent.lighter(150).name()));
}

void CompanionRequestBanner::environmentChanged()
{
    const KitEnvironment environment = KitEnvironment::of(this);
    KitText::setColor(m_title, environment.primary());
    KitText::setColor(m_statusText, environment.secondary());
    m_dismiss->setIcon(SymbolCatalog::icon("xmark"_sym, environment.secondary()));
    // Passed on by hand so that the button updates together with the banner.
    m_open->environmentChanged();
    update();
}

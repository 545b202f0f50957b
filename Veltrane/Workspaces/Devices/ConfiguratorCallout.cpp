/*
 * Builds a callout once and then changes it in place as the tool's status changes. The constructor
 * creates the widgets with placeholder content and finishes through setStatus() and
 * environmentChanged(), the same two methods that serve later updates. setStatus() picks the
 * symbol, the explanation and whether the store button shows, while environmentChanged() only
 * recolours the button icons. Clicks leave through the browser reference and the re-check
 * callback, so the callout never changes the status itself.
 */
#include "Workspaces/Devices/ConfiguratorCallout.h"

#include "Platform/SystemInfo.h"
#include "Platform/URLOpening.h"
#include "Settings/LinkConstants.h"
#include "Shell/Kit/AdaptiveButtonRow.h"
#include "Shell/Kit/KitStyle.h"
#include "Shell/Kit/KitText.h"
#include "Shell/Kit/SymbolCatalog.h"
#include "Support/L10n/L10n.h"
#include "Workspaces/Devices/DeviceTones.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The status symbol on its orange tile.
class CalloutTile final : public QWidget
{
public:
    explicit CalloutTile(QWidget* parent) : QWidget(parent) { setFixedSize(48, 48); }

protected:
    // Paints only the background at 10 percent opacity; the symbol is a child widget and so
    // appears on top of it.
    void paintEvent(QPaintEvent*) override
    {
        QColor fill = KitStyle::orange();
        fill.setAlphaF(0.1f);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath tile;
        tile.addRoundedRect(QRectF(rect()), 12, 12);
        painter.fillPath(tile, fill);
    }
};

SymbolName statusSymbolName(ConfiguratorStatus::Kind kind)
{
    switch (kind) {
    case ConfiguratorStatus::Kind::ready: return "iphone.and.arrow.forward"_sym;
    case ConfiguratorStatus::Kind::systemTooOld: return "xmark.octagon"_sym;
    case ConfiguratorStatus::Kind::untrusted: return "exclamationmark.shield"_sym;
    // Leaves the switch for the warning triangle below, which also answers for a value that
    // matches no case.
    case ConfiguratorStatus::Kind::notInstalled: break;
    }
    return "exclamationmark.triangle"_sym;
}

} // namespace

ConfiguratorCallout::ConfiguratorCallout(const ConfiguratorStatus& status, URLOpening& browser,
                                         std::function<void()> recheck, QWidget* parent)
    : PremiumSurface(20, parent), m_browser(browser), m_recheck_action(std::move(recheck))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(20, 20, 20, 20);
    row->setSpacing(16);
    auto* tile = new CalloutTile(this);
    // Made as a child of the tile and at the tile's own size of 48 by 48, so the two cover the
    // same area. The triangle is a placeholder until setStatus() runs at the end of the
    // constructor.
    m_symbol = new ToneSymbol("exclamationmark.triangle"_sym, 26, QSize(48, 48), DeviceDetailModel::Tone::orange, tile);
    row->addWidget(tile, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setSpacing(6);
    column->addWidget(new ToneLabel(L10n::tr(QStringLiteral("devices.configurator.title")),
                                    KitText::font(KitStyle::calloutPointSize + 1, QFont::DemiBold),
                                    ToneLabel::Role::primary, this));
    m_detail = new ToneLabel(QString(), KitText::font(KitStyle::calloutPointSize), ToneLabel::Role::secondary, this);
    m_detail->setWordWrap(true);
    column->addWidget(m_detail);
    auto* why = new ToneLabel(L10n::tr(QStringLiteral("devices.configurator.why")),
                              KitText::font(KitStyle::captionPointSize), ToneLabel::Role::secondary, this);
    why->setWordWrap(true);
    column->addWidget(why);
    column->addSpacing(4);
    auto* buttons = new AdaptiveButtonRow(8, this);
    m_store = new QPushButton(L10n::tr(QStringLiteral("settings.advanced.installer.get_configurator.action")), this);
    m_store->setDefault(false);
    m_store->setAutoDefault(false);
    connect(m_store, &QPushButton::clicked, this, [this] {
        // The address is looked up at the click and may be absent, in which case nothing opens.
        if (const std::optional<QUrl> store = LinkConstants::configuratorStoreURL())
            m_browser.open(*store);
    });
    buttons->addWidget(m_store);
    m_recheck = new QPushButton(L10n::tr(QStringLiteral("settings.advanced.installer.recheck")), this);
    m_recheck->setAutoDefault(false);
    connect(m_recheck, &QPushButton::clicked, this, [this] {
        // An empty std::function would throw when called, so a callout made without a callback
        // ignores the click.
        if (m_recheck_action)
            m_recheck_action();
    });
    buttons->addWidget(m_recheck);
    column->addWidget(buttons);
    row->addLayout(column, 1);
    // Maximum makes the size hint the upper limit for the height, so spare room in the page does
    // not stretch the callout.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    // Needs the symbol, the detail label and the store button, so it must stay after their
    // creation.
    setStatus(status);
    environmentChanged();
}

void ConfiguratorCallout::setStatus(const ConfiguratorStatus& status)
{
    m_symbol->setSymbol(statusSymbolName(status.kind), DeviceDetailModel::Tone::orange);
    m_detail->setText(status.detail(SystemInfo::current().systemVersion).text());
    // The store link only where the tool can be had (macOS); elsewhere the texts say why not.
    const bool offersStore = LinkConstants::configuratorStoreURL().has_value()
        && (status.kind == ConfiguratorStatus::Kind::untrusted
            || status.kind == ConfiguratorStatus::Kind::notInstalled);
    // With a store address, untrusted and notInstalled show the button while ready and
    // systemTooOld hide it; without one it is hidden whatever the kind.
    m_store->setVisible(offersStore);
}

QString ConfiguratorCallout::statusSymbol() const
{
    return m_symbol->symbolName();
}

QString ConfiguratorCallout::detailText() const
{
    return m_detail->text();
}

void ConfiguratorCallout::environmentChanged()
{
    // The symbols take the buttons' own text colour, whatever the scheme.
    m_store->setIcon(SymbolCatalog::icon("arrow.down.app"_sym, m_store->palette().color(QPalette::ButtonText)));
    m_recheck->setIcon(SymbolCatalog::icon("arrow.clockwise"_sym, m_recheck->palette().color(QPalette::ButtonText)));
}

/*
 * Lays out a static card of icon, title, message and tips, where the tint is the one thing that
 * changes afterwards. The constructor builds everything and ends in setTint(), the same path a
 * later theme change takes to recolour the circle and its symbol together.
 */
#include "Workspaces/Devices/DevicesEmptyState.h"

#include "Shell/Kit/KitStyle.h"
#include "Shell/Kit/KitText.h"
#include "Support/L10n/L10n.h"
#include "Workspaces/Devices/DeviceTones.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace {

class TintedCircle final : public QWidget
{
public:
    explicit TintedCircle(QWidget* parent) : QWidget(parent) { setFixedSize(96, 96); }
    // A plain field: assigning it repaints nothing, so setTint() calls update() on the circle
    // afterwards.
    QColor tint;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QColor fill = tint;
        fill.setAlphaF(0.08f);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawEllipse(QRectF(rect()));
    }
};

} // namespace

DevicesEmptyState::DevicesEmptyState(const QColor& tint, QWidget* parent) : PremiumSurface(20, parent)
{
    using Tone = DeviceDetailModel::Tone;
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(24, 24, 24, 24);
    row->setSpacing(22);
    m_circle = new TintedCircle(this);
    // A child of the circle outside any layout, so it sits at 0, 0. Its frame equals the circle's
    // 96 by 96, which centres the 38-point symbol with 29 points on each side.
    m_symbol = new ToneSymbol("cable.connector"_sym, 38, QSize(96, 96), Tone::tint, m_circle);
    row->addWidget(m_circle, 0, Qt::AlignVCenter);

    auto* column = new QVBoxLayout;
    column->setSpacing(8);
    column->addWidget(new ToneLabel(L10n::tr(QStringLiteral("devices.empty.title")),
                                    KitText::font(KitStyle::title3PointSize, QFont::DemiBold), ToneLabel::Role::primary,
                                    this));
    auto* message = new ToneLabel(L10n::tr(QStringLiteral("devices.empty.message")),
                                  KitText::font(KitStyle::calloutPointSize), ToneLabel::Role::secondary, this);
    message->setWordWrap(true);
    column->addWidget(message);
    column->addSpacing(4);
    // Text keys paired with their symbols, in display order; a further tip needs just another line
    // here.
    const std::pair<const char*, SymbolName> tips[] = {
        {"devices.empty.tip.cable", "bolt.horizontal"_sym},
        {"devices.empty.tip.trust", "hand.tap"_sym},
        {"devices.empty.tip.modes", "wrench.and.screwdriver"_sym},
    };
    auto* tipColumn = new QVBoxLayout;
    tipColumn->setSpacing(5);
    for (const auto& [key, symbol] : tips) {
        auto* tipRow = new QHBoxLayout;
        tipRow->setSpacing(6);
        tipRow->addWidget(new ToneSymbol(symbol, 12, QSize(14, 14), Tone::secondary, this), 0, Qt::AlignTop);
        auto* text = new ToneLabel(L10n::tr(QString::fromLatin1(key)), KitText::font(KitStyle::captionPointSize),
                                   ToneLabel::Role::secondary, this);
        text->setWordWrap(true);
        tipRow->addWidget(text, 1);
        tipColumn->addLayout(tipRow);
    }
    column->addLayout(tipColumn);
    row->addLayout(column, 1);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    // Last, because it writes to both m_circle and m_symbol.
    setTint(tint);
}

void DevicesEmptyState::setTint(const QColor& tint)
{
    // The cast holds because the constructor makes m_circle a TintedCircle; the field has the base
    // type since that class is local to this source file.
    static_cast<TintedCircle*>(m_circle)->tint = tint;
    m_symbol->setTint(tint);
    m_circle->update();
}

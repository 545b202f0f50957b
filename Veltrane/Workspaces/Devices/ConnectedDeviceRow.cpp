/*
 * Builds, fills and paints one clickable row for a device. The constructor makes the child widgets
 * once and ends by calling update(), which fills them from the session and runs again for each
 * later state. The row, the symbol and the symbol's tile each hold their own copy of the tint, so
 * update() and setTint() pass it on to the other two. paintEvent() draws the background, outline
 * and focus ring from the stored selection and tint, while the children draw themselves on top.
 */
#include "Workspaces/Devices/ConnectedDeviceRow.h"

#include "Shell/Kit/BusySpinner.h"
#include "Shell/Kit/KitEnvironment.h"
#include "Shell/Kit/KitStyle.h"
#include "Shell/Kit/KitText.h"
#include "Workspaces/Devices/DeviceModeChip.h"
#include "Workspaces/Devices/DeviceTones.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

// The device's symbol on its tile; the tile's fill is the symbol's colour at 0.1.
class DeviceTile final : public QWidget
{
public:
    explicit DeviceTile(ToneSymbol* symbol, QWidget* parent) : QWidget(parent), m_symbol(symbol)
    {
        setFixedSize(38, 38);
        // Makes the tile the symbol's owner, and lets the row reach the tile later through the
        // symbol's parentWidget().
        symbol->setParent(this);
        symbol->move(0, 0);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // The tone is read from the symbol at paint time, so the tile follows setSymbol() without
        // being told.
        QColor fill = DeviceTones::color(m_symbol->tone(), KitEnvironment::of(this), m_tint);
        fill.setAlphaF(0.1f);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath tile;
        tile.addRoundedRect(QRectF(rect()), 9, 9);
        painter.fillPath(tile, fill);
    }

public:
    // Writing this schedules no repaint; the row calls QWidget::update() afterwards.
    QColor m_tint;

private:
    ToneSymbol* m_symbol;
};

} // namespace

ConnectedDeviceRow::ConnectedDeviceRow(const ConnectedDeviceSession& session, const QString& name,
                                       const QString& subtitle, bool isSelected, bool isBusy, const QColor& tint,
                                       std::function<void()> select, QWidget* parent)
    : QAbstractButton(parent), m_select(std::move(select)), m_tint(tint)
{
    setCheckable(false);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(12);
    m_symbol = new ToneSymbol("iphone"_sym, 22, QSize(38, 38), DeviceDetailModel::Tone::secondary);
    auto* tile = new DeviceTile(m_symbol, this);
    row->addWidget(tile, 0, Qt::AlignVCenter);
    auto* column = new QVBoxLayout;
    column->setSpacing(3);
    m_name =
        new ToneLabel(name, KitText::font(KitStyle::calloutPointSize, QFont::DemiBold), ToneLabel::Role::primary, this);
    m_subtitle = new ToneLabel(subtitle, KitText::font(KitStyle::captionPointSize), ToneLabel::Role::secondary, this);
    for (ToneLabel* label : {m_name, m_subtitle}) {
        // The ignored width policy keeps a long name from widening the row: the labels take what
        // the layout leaves, down to 40 pixels.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        label->setMinimumWidth(40);
        column->addWidget(label);
    }
    row->addLayout(column, 1);
    row->addSpacing(4);
    m_chip = new DeviceModeChip(session.mode, session.isAttached(), true, this);
    row->addWidget(m_chip, 0, Qt::AlignVCenter);
    m_busyIndicator = new BusySpinner(16, this);
    row->addWidget(m_busyIndicator, 0, Qt::AlignVCenter);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_select)
            m_select();
    });
    // Has to come last, since it writes to the children made above.
    update(session, name, subtitle, isSelected, isBusy);
}

void ConnectedDeviceRow::update(const ConnectedDeviceSession& session, const QString& name, const QString& subtitle,
                                bool isSelected, bool isBusy)
{
    m_selected = isSelected;
    m_busy = isBusy;
    m_symbol->setSymbol(DeviceDetailModel::deviceSymbol(session),
                        isSelected ? DeviceDetailModel::Tone::tint : DeviceDetailModel::Tone::secondary);
    m_symbol->setTint(m_tint);
    // The cast holds because the constructor put the symbol in a DeviceTile; another parent would
    // break it.
    static_cast<DeviceTile*>(m_symbol->parentWidget())->m_tint = m_tint;
    m_name->setText(name);
    m_subtitle->setText(subtitle);
    m_chip->setMode(session.mode, session.isAttached());
    m_chip->setVisible(!isBusy);
    m_busyIndicator->setVisible(isBusy);
    m_opacity = session.isAttached() ? 1.0 : departedOpacity;
    // The effect dims the children along with the row. It is reused over repeated updates of a
    // departed device, and Qt deletes it when a null effect is set.
    if (m_opacity < 1) {
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(graphicsEffect());
        if (!effect) {
            effect = new QGraphicsOpacityEffect(this);
            setGraphicsEffect(effect);
        }
        effect->setOpacity(m_opacity);
    } else {
        setGraphicsEffect(nullptr);
    }
    // Not drawn, as paintEvent() is replaced; the label shows the name.
    setText(name);
    // Built after setMode(), so that the chip's title belongs to the new mode.
    setAccessibleName(name + QStringLiteral(", ") + subtitle + QStringLiteral(", ") + m_chip->title());
    // Needs the class name because this class's own update() hides the repaint call.
    QWidget::update();
}

void ConnectedDeviceRow::setTint(const QColor& tint)
{
    m_tint = tint;
    m_symbol->setTint(tint);
    static_cast<DeviceTile*>(m_symbol->parentWidget())->m_tint = tint;
    QWidget::update();
}

void ConnectedDeviceRow::paintEvent(QPaintEvent*)
{
    const KitEnvironment environment = KitEnvironment::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // In a row 200 wide the outline runs from 0.5 to 199.5, so its 1-pixel stroke covers 0 to 200
    // and is not clipped.
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath outline;
    outline.addRoundedRect(shape, 11, 11);
    if (m_selected) {
        QColor fill = m_tint;
        fill.setAlphaF(0.1f);
        painter.fillPath(outline, fill);
    }
    QColor stroke = m_selected ? m_tint : environment.primary();
    stroke.setAlphaF(m_selected ? 0.35f : 0.06f);
    painter.setPen(QPen(stroke, 1));
    painter.drawPath(outline);
    if (hasFocus()) {
        QColor ring = environment.accent();
        ring.setAlphaF(0.6f);
        painter.setPen(QPen(ring, 2));
        // One more pixel in puts the 2-pixel ring between 0.5 and 2.5 from the edge, with the
        // radius reduced to match.
        painter.drawRoundedRect(shape.adjusted(1, 1, -1, -1), 10, 10);
    }
}

/*
 * Shows a device mode as a small badge whose look comes from DeviceDetailModel::chip(). setMode()
 * stores that look in m_look and passes it on to the symbol and the title, while paintEvent()
 * reads the tone back from m_look to fill the capsule. The accessors for title, symbol name and
 * tone answer from the same stored look.
 */
#include "Workspaces/Devices/DeviceModeChip.h"

#include "Shell/Kit/KitStyle.h"
#include "Shell/Kit/KitText.h"
#include "Workspaces/Devices/DeviceTones.h"

#include <QHBoxLayout>
#include <QLayout>
#include <QPainter>
#include <QPainterPath>

DeviceModeChip::DeviceModeChip(ConnectedDeviceMode mode, bool isAttached, bool compact, QWidget* parent)
    : QWidget(parent), m_compact(compact)
{
    auto* row = new QHBoxLayout(this);
    row->setSpacing(compact ? 3 : 4);
    if (compact)
        row->setContentsMargins(7, 3, 7, 3);
    else
        row->setContentsMargins(9, 5, 9, 5);
    const double pointSize = compact ? compactPointSize : KitStyle::captionPointSize;
    const int side = compact ? 10 : 12;
    // This symbol is a placeholder: the setMode() call at the end of the constructor replaces it,
    // and needs both child widgets to exist by then.
    m_symbol = new ToneSymbol("questionmark.circle.fill"_sym, side, QSize(side, side),
                              DeviceDetailModel::Tone::secondary, this);
    row->addWidget(m_symbol, 0, Qt::AlignVCenter);
    m_title = new ToneLabel(QString(), KitText::font(pointSize, QFont::DemiBold), ToneLabel::Role::fixed, this);
    row->addWidget(m_title, 0, Qt::AlignVCenter);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setMode(mode, isAttached);
}

void DeviceModeChip::setMode(ConnectedDeviceMode mode, bool isAttached)
{
    m_look = DeviceDetailModel::chip(mode, isAttached);
    m_symbol->setSymbol(m_look.symbol, m_look.tone);
    m_title->setText(m_look.title);
    // The secondary tone is left to the label's own role; other tones are resolved to a concrete
    // colour here.
    if (m_look.tone == DeviceDetailModel::Tone::secondary)
        m_title->setRole(ToneLabel::Role::secondary);
    else
        m_title->setFixedColor(DeviceTones::color(m_look.tone, KitEnvironment::of(this), QColor()));
    setAccessibleName(m_look.title);
    // A new title can change the natural width, and with a fixed size policy the surrounding
    // layout has to be told to ask for the size hint again.
    updateGeometry();
    update();
}

QString DeviceModeChip::title() const
{
    return m_look.title;
}

QString DeviceModeChip::symbolName() const
{
    return m_look.symbol.toString();
}

QFont DeviceModeChip::titleFont() const
{
    return m_title->font();
}

void DeviceModeChip::paintEvent(QPaintEvent*)
{
    QColor fill = DeviceTones::color(m_look.tone, KitEnvironment::of(this), QColor());
    fill.setAlphaF(0.12f);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF shape = QRectF(rect());
    QPainterPath capsule;
    // A radius of half the height turns the ends into semicircles: a chip 24 high gets a radius of
    // 12.
    capsule.addRoundedRect(shape, shape.height() / 2, shape.height() / 2);
    painter.fillPath(capsule, fill);
}

QMargins DeviceModeChip::insets() const
{
    return layout()->contentsMargins();
}

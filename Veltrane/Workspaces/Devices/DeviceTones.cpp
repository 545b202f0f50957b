/*
 * Turns tones and roles into actual colours and supplies the label and symbol widgets that use
 * them. A ToneLabel stores its colour in the widget and so has to be recoloured on each change,
 * while a ToneSymbol looks its colour up when it paints and needs just a repaint.
 */
#include "Workspaces/Devices/DeviceTones.h"

#include "Shell/Kit/KitStyle.h"
#include "Shell/Kit/KitText.h"
#include "Shell/Kit/SymbolCatalog.h"

#include <QPainter>

namespace DeviceTones {

QColor purple()
{
    return QColor(191, 90, 242);
}

QColor color(DeviceDetailModel::Tone tone, const KitEnvironment& environment, const QColor& tint)
{
    using Tone = DeviceDetailModel::Tone;
    switch (tone) {
    case Tone::secondary: return environment.secondary();
    case Tone::green: return KitStyle::green();
    case Tone::orange: return KitStyle::orange();
    case Tone::purple: return purple();
    case Tone::blue: return KitStyle::blue();
    case Tone::red: return KitStyle::red();
    case Tone::tint: return tint;
    }
    // Reached by a value outside the listed tones. The switch has no default, so a compiler can
    // warn when a new tone is left out.
    return environment.secondary();
}

} // namespace DeviceTones

ToneLabel::ToneLabel(const QString& text, const QFont& font, Role role, QWidget* parent) : QLabel(parent), m_role(role)
{
    setTextFormat(Qt::PlainText);
    setText(text);
    setFont(font);
    // Inside a button a label would take the button's text role, which setColor() leaves.
    setForegroundRole(QPalette::WindowText);
    // Called last, when the role and parent are set. Inside the constructor this runs ToneLabel's
    // own version, not one from a subclass.
    environmentChanged();
}

void ToneLabel::setRole(Role role)
{
    m_role = role;
    environmentChanged();
}

void ToneLabel::setFixedColor(const QColor& color)
{
    m_role = Role::fixed;
    m_fixed = color;
    environmentChanged();
}

void ToneLabel::environmentChanged()
{
    const KitEnvironment environment = KitEnvironment::of(this);
    switch (m_role) {
    case Role::primary: KitText::setColor(this, environment.primary()); break;
    case Role::secondary: KitText::setColor(this, environment.secondary()); break;
    case Role::fixed: KitText::setColor(this, m_fixed); break;
    }
}

void ToneLabel::showEvent(QShowEvent* event)
{
    // Recoloured before the base class handles the event, so the first paint already has the right
    // colour.
    environmentChanged();
    QLabel::showEvent(event);
}

ToneSymbol::ToneSymbol(SymbolName symbol, int side, QSize frame, DeviceDetailModel::Tone tone, QWidget* parent)
    : QWidget(parent), m_symbol(symbol), m_side(side), m_tone(tone), m_tint(KitStyle::blue())
{
    setFixedSize(frame);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ToneSymbol::setSymbol(SymbolName symbol, DeviceDetailModel::Tone tone)
{
    m_symbol = symbol;
    m_tone = tone;
    update();
}

void ToneSymbol::setTint(const QColor& tint)
{
    m_tint = tint;
    update();
}

// From here on this colour wins over the tone and the tint; no method clears it again.
void ToneSymbol::setColor(const QColor& color)
{
    m_color = color;
    update();
}

void ToneSymbol::paintEvent(QPaintEvent*)
{
    const QColor color = m_color.value_or(DeviceTones::color(m_tone, KitEnvironment::of(this), m_tint));
    const QPixmap pixmap = SymbolCatalog::pixmap(m_symbol, color, m_side, devicePixelRatioF());
    QPainter painter(this);
    // Centres the symbol: side 15 in a 20 by 18 frame starts at 2.5, 1.5. The whole pixmap is
    // scaled to this square, so one rendered larger for a high-density screen still covers 15
    // points.
    const QRectF target(QPointF((width() - m_side) / 2.0, (height() - m_side) / 2.0), QSizeF(m_side, m_side));
    painter.drawPixmap(target, pixmap, QRectF(pixmap.rect()));
}

#include "SettingsWindow/SettingsPageParts.h"

#include "Shell/Kit/KitEnvironment.h"
#include "Shell/Kit/KitStyle.h"
#include "Shell/Kit/KitText.h"
#include "Shell/Kit/SymbolCatalog.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace {

QColor roleColor(SettingsRoleLabel::Role role, const KitEnvironment& environment)
{
    switch (role) {
    case SettingsRoleLabel::Role::primary: return environment.primary();
    case SettingsRoleLabel::Role::secondary: return environment.secondary();
    case SettingsRoleLabel::Role::tertiary: return environment.tertiary();
    case SettingsRoleLabel::Role::orange: return KitStyle::orange();
    case SettingsRoleLabel::Role::red: return KitStyle::red();
    }
    return environment.primary();
}

QColor faint(QColor color, double opacity)
{
    color.setAlphaF(float(opacity));
    return color;
}

} // namespace

SettingsRoleLabel::SettingsRoleLabel(const QString& text, const QFont& font, Role role, QWidget* parent)
    : QLabel(parent), m_role(role)
{
    setTextFormat(Qt::PlainText);
    setFont(font);
    setText(text);
    environmentChanged();
}

void SettingsRoleLabel::setRole(Role role)
{
    if (m_role == role)
        return;
    m_role = role;
    environmentChanged();
}

void SettingsRoleLabel::environmentChanged()
{
    KitText::setColor(this, roleColor(m_role, KitEnvironment::of(this)));
}

SettingsDivider::SettingsDivider(QWidget* parent) : QWidget(parent)
{
    setFixedHeight(1);
}

void SettingsDivider::paintEvent(QPaintEvent*)
{
    const KitEnvironment environment = KitEnvironment::of(this);
    QPainter(this).fillRect(rect(), faint(environment.primary(), environment.isDark() ? 0.14 : 0.1));
}

SettingsFillBox::SettingsFillBox(double opacity, double radius, QWidget* parent)
    : QWidget(parent), m_opacity(opacity), m_radius(radius)
{
}

void SettingsFillBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), m_radius, m_radius);
    painter.fillPath(path, faint(KitEnvironment::of(this).primary(), m_opacity));
}

SettingsSymbolLabel::SettingsSymbolLabel(SymbolName symbol, const QString& text, const QFont& font,
                                         SettingsRoleLabel::Role role, QWidget* parent)
    : QWidget(parent), m_symbol(symbol), m_side(qRound(QFontMetricsF(font).height() * 0.95))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(m_side + 6, 0, 0, 0);
    row->setSpacing(0);
    m_label = new SettingsRoleLabel(text, font, role, this);
    m_label->setWordWrap(true);
    row->addWidget(m_label, 1);
    setAccessibleName(text);
}

void SettingsSymbolLabel::setSymbol(SymbolName symbol)
{
    m_symbol = symbol;
    update();
}

void SettingsSymbolLabel::setText(const QString& text)
{
    m_label->setText(text);
    setAccessibleName(text);
}

void SettingsSymbolLabel::setRole(SettingsRoleLabel::Role role)
{
    m_label->setRole(role);
    update();
}

void SettingsSymbolLabel::environmentChanged()
{
    m_label->environmentChanged();
}

void SettingsSymbolLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QColor color = roleColor(m_label->role(), KitEnvironment::of(this));
    const QFontMetrics metrics(m_label->font());
    // Level with the first line of the text.
    const int top = m_label->y() + (metrics.height() - m_side) / 2;
    painter.drawPixmap(QPoint(0, std::max(0, top)),
                       SymbolCatalog::pixmap(m_symbol, color, m_side, devicePixelRatioF()));
}

/*
 * Implements the labels, boxes, path text and field outline that settings pages are built from.
 * Label colours are set again through environmentChanged(), while the painted pieces look up their
 * colours in each paint. SettingsSymbolLabel joins the two: it paints its symbol in the colour of
 * the role held by its inner label. SettingsPathText measures and draws with the same font and
 * wrapping, so its reported height fits what it paints.
 */
#include "SettingsWindow/SettingsPageParts.h"

#include "Shell/Kit/KitEnvironment.h"
#include "Shell/Kit/KitStyle.h"
#include "Shell/Kit/KitText.h"
#include "Shell/Kit/SymbolCatalog.h"
#include "Support/L10n/L10n.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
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
    // Reached just for a value outside the enumerators; the switch has no default, so a compiler
    // can warn when a new role is left out.
    return environment.primary();
}

QColor faint(QColor color, double opacity)
{
    // Replaces the colour's own alpha rather than multiplying it.
    color.setAlphaF(float(opacity));
    return color;
}

} // namespace

SettingsRoleLabel::SettingsRoleLabel(const QString& text, const QFont& font, Role role, QWidget* parent)
    : QLabel(parent), m_role(role)
{
    // Set before the text, because QLabel's automatic format could otherwise read markup in it and
    // not show it literally.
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
    // The colour was fixed when last applied, so a new role has to be applied again.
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
                                         SettingsRoleLabel::Role role, QWidget* parent, bool wrap)
    : QWidget(parent), m_symbol(symbol), m_side(qRound(QFontMetricsF(font).height() * 0.95))
{
    auto* row = new QHBoxLayout(this);
    // The left margin reserves room for the painted symbol plus a gap of 6. A font 17 high gives a
    // side of 16 (16.15 rounded), so the text starts at 22.
    row->setContentsMargins(m_side + 6, 0, 0, 0);
    row->setSpacing(0);
    m_label = new SettingsRoleLabel(text, font, role, this);
    m_label->setWordWrap(wrap);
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
    // The label recolours itself, but the symbol is painted by this widget and needs its own
    // repaint.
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
    // For a font 40 high the side is 38, which puts the symbol 1 below the label's top. The clamp
    // keeps it from starting above the widget.
    painter.drawPixmap(QPoint(0, std::max(0, top)),
                       SymbolCatalog::pixmap(m_symbol, color, m_side, devicePixelRatioF()));
}

SettingsPathText::SettingsPathText(const QString& path, double pointSize, QWidget* parent) : QWidget(parent)
{
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(pointSize);
    setFont(mono);
    setFocusPolicy(Qt::ClickFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    QSizePolicy policy = sizePolicy();
    // Lets a layout ask heightForWidth(), so the widget can grow taller as a narrow width wraps
    // the path.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setText(path);
}

void SettingsPathText::setText(const QString& path)
{
    m_path = path;
    setAccessibleName(path);
    // The size hints and the wrapped height depend on the path, so the layout must ask for them
    // again.
    updateGeometry();
    update();
}

void SettingsPathText::copy() const
{
    QApplication::clipboard()->setText(m_path);
}

QRect SettingsPathText::textRect(int width) const
{
    // The large height leaves room for many wrapped lines, and the minimum width of 1 keeps the
    // rectangle valid when the widget has no width yet.
    return fontMetrics().boundingRect(QRect(0, 0, std::max(1, width), 100000), Qt::TextWrapAnywhere, m_path);
}

int SettingsPathText::heightForWidth(int width) const
{
    return textRect(width).height();
}

QSize SettingsPathText::sizeHint() const
{
    // The preferred size is the unwrapped path on one line; a narrower layout gets its height from
    // heightForWidth().
    const QRect oneLine = fontMetrics().boundingRect(m_path);
    return {oneLine.width(), fontMetrics().height()};
}

QSize SettingsPathText::minimumSizeHint() const
{
    // About eight characters is enough as a minimum because the path can break at any character.
    return {fontMetrics().averageCharWidth() * 8, fontMetrics().height()};
}

QList<PaintedText> SettingsPathText::paintedTexts() const
{
    if (m_path.isEmpty())
        return {};
    const QRect needed = textRect(width());
    // Reports the space given and the space needed. The needed width is capped at the widget's
    // width, so a shortage shows up in the height: a path needing 34 in a 17-high widget reports
    // 34 against 17.
    return {{m_path, QRect(0, 0, width(), height()), QSize(std::min(needed.width(), width()), needed.height())}};
}

void SettingsPathText::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(KitEnvironment::of(this).secondary());
    painter.setFont(font());
    painter.drawText(rect(), Qt::TextWrapAnywhere | Qt::AlignLeft | Qt::AlignTop, m_path);
}

void SettingsPathText::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Copy)) {
        copy();
        event->accept();
        return;
    }
    // Other keys go to the base class, which ignores those it doesn't handle so that the parent
    // can receive them.
    QWidget::keyPressEvent(event);
}

void SettingsPathText::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    menu.addAction(L10n::tr(QStringLiteral("prefs.path.copy")), this, &SettingsPathText::copy);
    // exec() returns when the menu closes, so the menu can live on the stack.
    menu.exec(event->globalPos());
}

SettingsLineEdit::SettingsLineEdit(QWidget* parent) : QLineEdit(parent) {}

// Paints directly on the given widget, so it must be called from within that widget's paint event.
void SettingsLineEdit::drawOutline(QWidget* widget, bool focused)
{
    const KitEnvironment environment = KitEnvironment::of(widget);
    QPainter painter(widget);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor color = focused ? environment.accent() : environment.primary();
    if (!focused)
        color.setAlphaF(environment.isDark() ? 0.24f : 0.2f);
    painter.setPen(QPen(color, 1));
    painter.setBrush(Qt::NoBrush);
    // Moving in by half a unit centres the one-wide pen inside the edge: a 100 by 24 widget gets
    // its outline from 0.5 to 99.5 and from 0.5 to 23.5, with no half of the line clipped.
    painter.drawRoundedRect(QRectF(widget->rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
}

void SettingsLineEdit::paintEvent(QPaintEvent* event)
{
    // The base class paints first, or its frame would cover the outline.
    QLineEdit::paintEvent(event);
    drawOutline(this, hasFocus());
}

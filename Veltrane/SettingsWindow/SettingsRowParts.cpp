/*
 * Provides the divider, button and caption used in settings rows. The button and caption apply
 * their colours at the end of construction and again in environmentChanged(), while the divider
 * looks its colour up in each paint.
 */
#include "SettingsWindow/SettingsRowParts.h"

#include "SettingsWindow/SettingsSymbols.h"
#include "Shell/Kit/KitEnvironment.h"
#include "Shell/Kit/KitText.h"
#include "Shell/Kit/SurfaceStyle.h"
#include "Shell/Kit/SymbolView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace SettingsRowParts {

RowDivider::RowDivider(QWidget* parent) : QWidget(parent)
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void RowDivider::paintEvent(QPaintEvent*)
{
    const KitEnvironment environment = KitEnvironment::of(this);
    QPainter(this).fillRect(rect(), withOpacity(environment.primary(), environment.isDark() ? 0.14 : 0.1));
}

SymbolButton::SymbolButton(const QString& title, SymbolName symbol, bool prominent, QWidget* parent)
    : QPushButton(title, parent), m_symbol(symbol)
{
    // Must come before environmentChanged(), which reads isDefault() to choose the icon colour.
    setDefault(prominent);
    // Keeps a dialog from making an ordinary button its default when it takes focus.
    setAutoDefault(false);
    setFocusPolicy(Qt::StrongFocus);
    environmentChanged();
}

void SymbolButton::environmentChanged()
{
    const KitEnvironment environment = KitEnvironment::of(this);
    const QColor color = isDefault() ? palette().color(QPalette::ButtonText) : environment.primary();
    // The colour and pixel ratio are fixed in the pixmap, so a scheme change needs a new icon.
    setIcon(QIcon(SettingsSymbols::pixmap(m_symbol, color, 14, devicePixelRatioF())));
}

SymbolCaption::SymbolCaption(SymbolName symbol, const QString& text, double pointSize, bool secondary, bool wraps,
                             QWidget* parent)
    : QWidget(parent), m_secondary(secondary)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    // Beside wrapping text the symbol stays at the top, not halfway down the lines.
    row->addWidget(new SymbolView(symbol, 15, QSize(18, 18), std::nullopt, this), 0,
                   wraps ? Qt::AlignTop : Qt::AlignVCenter);
    m_label = KitText::label(text, KitText::font(pointSize), this);
    m_label->setWordWrap(wraps);
    // Wrapping text takes the remaining width; a single line gets no stretch.
    row->addWidget(m_label, wraps ? 1 : 0);
    environmentChanged();
}

void SymbolCaption::environmentChanged()
{
    const KitEnvironment environment = KitEnvironment::of(this);
    KitText::setColor(m_label, m_secondary ? environment.secondary() : environment.primary());
}

} // namespace SettingsRowParts

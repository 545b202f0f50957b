/*
 * Builds an informational strip from a symbol and two wrapped labels, and paints a faint rounded
 * fill behind them. The constructor and setContent both write the visible texts together with the
 * accessible name and description, so the two stay in step. Colours are kept apart from content:
 * environmentChanged gives the labels theirs, and the fill reads the environment at each paint.
 */
#include "SettingsWindow/SettingsStatusBanner.h"

#include "Shell/Kit/KitEnvironment.h"
#include "Shell/Kit/KitText.h"
#include "Shell/Kit/SurfaceStyle.h"
#include "Shell/Kit/SymbolView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

constexpr double radius = 7;
constexpr double fillOpacity = 0.025;

} // namespace

SettingsStatusBanner::SettingsStatusBanner(const QString& title, const QString& message, SymbolName symbol,
                                           const QColor& tint, QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(12);
    // An invalid QColor is still a value, so it is turned into nullopt here to say that no tint
    // was chosen; setContent does the same.
    m_symbol = new SymbolView(symbol, 16, QSize(24, 18), tint.isValid() ? std::optional(tint) : std::nullopt, this);
    row->addWidget(m_symbol, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(5);
    m_title = KitText::label(title, KitText::font(12, QFont::Medium), this);
    m_title->setWordWrap(true);
    texts->addWidget(m_title);
    m_message = KitText::label(message, KitText::font(12), this);
    m_message->setWordWrap(true);
    texts->addWidget(m_message);
    row->addLayout(texts, 1);
    setAccessibleName(title);
    setAccessibleDescription(message);
    environmentChanged();
}

void SettingsStatusBanner::setContent(const QString& title, const QString& message, SymbolName symbol,
                                      const QColor& tint)
{
    m_title->setText(title);
    m_message->setText(message);
    m_symbol->setSymbol(symbol, tint.isValid() ? std::optional(tint) : std::nullopt);
    setAccessibleName(title);
    setAccessibleDescription(message);
}

void SettingsStatusBanner::environmentChanged()
{
    const KitEnvironment environment = KitEnvironment::of(this);
    KitText::setColor(m_title, environment.primary());
    KitText::setColor(m_message, environment.secondary());
}

void SettingsStatusBanner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), radius, radius);
    // The fill is the title's own colour at 2.5 percent, so it follows the environment without a
    // colour to keep.
    painter.fillPath(shape, withOpacity(KitEnvironment::of(this).primary(), fillOpacity));
}

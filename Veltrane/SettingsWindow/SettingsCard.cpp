/*
 * Builds a card from a header of one or two labels above a painted box, and fills the box with
 * rows handed in later. The labels hold their colours, so environmentChanged has to set them
 * again, while the box looks its colours up each time it paints.
 */
#include "SettingsWindow/SettingsCard.h"

#include "Shell/Kit/KitEnvironment.h"
#include "Shell/Kit/KitText.h"
#include "Shell/Kit/SurfaceStyle.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

constexpr double boxRadius = 10;
constexpr double strokeOpacity = 0.065;

// The rounded box: the environment's surface colour with a hairline inner stroke.
class CardBox : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        const KitEnvironment environment = KitEnvironment::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), boxRadius, boxRadius);
        painter.fillPath(shape, environment.surfaceColor());
        // A pen 0.5 wide centred on a path inset by 0.25 covers exactly the outer 0.5, so the line
        // is not cut off at the widget's edge. The radius shrinks by the same 0.25 to keep the
        // corners concentric.
        QPainterPath stroke;
        stroke.addRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), boxRadius - 0.25, boxRadius - 0.25);
        painter.strokePath(stroke, QPen(withOpacity(environment.primary(), strokeOpacity), 0.5));
    }
};

} // namespace

SettingsCard::SettingsCard(const QString& title, const std::optional<QString>& subtitle, QWidget* parent)
    : QWidget(parent), m_title(title)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto* header = new QVBoxLayout();
    header->setSpacing(5);
    m_titleLabel = KitText::label(title, KitText::font(14, QFont::DemiBold), this);
    header->addWidget(m_titleLabel);
    if (subtitle) {
        m_subtitleLabel = KitText::label(*subtitle, KitText::font(12), this);
        m_subtitleLabel->setWordWrap(true);
        header->addWidget(m_subtitleLabel);
    }
    column->addLayout(header);

    m_box = new CardBox(this);
    m_rows = new QVBoxLayout(m_box);
    m_rows->setContentsMargins(18, 18, 18, 18);
    m_rows->setSpacing(16);
    column->addWidget(m_box);
    // Called last, because it colours labels that must exist by then.
    environmentChanged();
}

// The layout belongs to the box, so adding the row also makes it the box's child, deleted along
// with it.
void SettingsCard::addRow(QWidget* row)
{
    m_rows->addWidget(row);
}

void SettingsCard::environmentChanged()
{
    const KitEnvironment environment = KitEnvironment::of(this);
    KitText::setColor(m_titleLabel, environment.primary());
    // Null when the card was made without a subtitle.
    if (m_subtitleLabel)
        KitText::setColor(m_subtitleLabel, environment.secondary());
}

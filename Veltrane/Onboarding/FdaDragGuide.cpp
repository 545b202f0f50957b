/*
 * Builds the drag card with the application icon and the four numbered steps beneath it, and
 * starts the drag itself. One Style value carries the measures into every part, while the colour
 * travels as a function that the painting code calls on each paint, so a new tint needs a repaint
 * and no rebuilding. FdaDragIcon turns a press followed by enough movement into a drag whose data
 * comes from FullDiskAccessChecker. The helper widgets in the unnamed namespace only paint.
 */
#include "Onboarding/FdaDragGuide.h"

#include "Downloads/FullDiskAccessChecker.h"
#include "Shell/Kit/KitEnvironment.h"
#include "Shell/Kit/KitStyle.h"
#include "Shell/Kit/SurfaceStyle.h"
#include "Shell/Kit/SymbolCatalog.h"
#include "Support/L10n/L10n.h"

#include <QApplication>
#include <QDrag>
#include <QHBoxLayout>
#include <QIcon>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

// The drag card's surface: the tint as a faint fill and a dashed inside border.
class DragGuideCard : public QWidget
{
public:
    DragGuideCard(const FdaDragGuide::Style& style, Onboarding::ColorSource tint, QWidget* parent)
        : QWidget(parent), m_style(style), m_tint(std::move(tint))
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const QColor tint = m_tint();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), m_style.cardRadius, m_style.cardRadius);
        painter.fillPath(shape, withOpacity(tint, m_style.fillOpacity));
        QPen pen(withOpacity(tint, m_style.borderOpacity), 1);
        // Dash lengths count in pen widths; with a pen of 1 they are 5 drawn and 4 left open.
        pen.setDashPattern({5, 4});
        painter.setPen(pen);
        // A stroke lies half on each side of its path. Moving the path in by 0.5 keeps the whole
        // line inside the widget, and the radius shrinks by the same amount to stay parallel to
        // the fill: 13 becomes 12.5.
        const double radius = m_style.cardRadius - 0.5;
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    }

private:
    FdaDragGuide::Style m_style;
    Onboarding::ColorSource m_tint;
};

// The banner's box around the steps: the primary colour at 0.035.
class DragGuideStepsBox : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(KitEnvironment::of(this).primary(), 0.035));
        painter.drawRoundedRect(QRectF(rect()), 11, 11);
    }
};

// A step number in white on a circle of the tint.
class DragGuideNumber : public QWidget
{
public:
    DragGuideNumber(const QString& text, int side, double pointSize, Onboarding::ColorSource tint, QWidget* parent)
        : QWidget(parent), m_text(text), m_pointSize(pointSize), m_tint(std::move(tint))
    {
        // The fixed square is what makes the ellipse in paintEvent() a circle.
        setFixedSize(side, side);
        // Mouse events pass through to the widget underneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_tint());
        painter.drawEllipse(QRectF(rect()));
        QFont font;
        font.setPointSizeF(m_pointSize);
        font.setWeight(QFont::Bold);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(rect(), Qt::AlignCenter, m_text);
    }

private:
    QString m_text;
    double m_pointSize;
    Onboarding::ColorSource m_tint;
};

} // namespace

FdaDragIcon::FdaDragIcon(Style style, Onboarding::ColorSource tint, QWidget* parent)
    : QWidget(parent), m_style(style), m_tint(std::move(tint))
{
    // Room for the badge hanging over the corner and for the shadow below.
    const int overhang = m_style.badgeOffset + 4;
    // With the default style this is 62 + 6 + 4 = 72 a side. Painting is clipped to the widget, so
    // a larger badge offset or shadow has to fit in this margin.
    setFixedSize(m_style.side + overhang, m_style.side + overhang);
    setAccessibleName(L10n::tr(QStringLiteral("welcome.fda.drag.title")));
    setToolTip(L10n::tr(QStringLiteral("welcome.fda.drag.hint")));
    setCursor(Qt::OpenHandCursor);
}

// The caller owns the returned data until it hands it on, as mouseMoveEvent() does to the drag.
std::unique_ptr<QMimeData> FdaDragIcon::dragData()
{
    return FullDiskAccessChecker::appBundleItemProvider();
}

// Returns a null pixmap when there is no icon to show, and both callers test for that. The side is
// in logical pixels; the ratio asks for a finer pixmap on a dense screen, so a side of 62 at ratio
// 2 asks for 124 device pixels.
QPixmap FdaDragIcon::iconImage(int side, bool namedIconFallback, qreal pixelRatio)
{
    QIcon icon = QApplication::windowIcon();
    if (icon.isNull() && namedIconFallback)
        icon = QIcon(QStringLiteral(":/appicons/AppIcon.svg"));
    if (icon.isNull())
        return {};
    QPixmap pixmap = icon.pixmap(QSize(side, side), pixelRatio);
    return pixmap;
}

void FdaDragIcon::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF iconRect(0, 0, m_style.side, m_style.side);
    const QPixmap image = iconImage(m_style.side, m_style.namedIconFallback, devicePixelRatioF());
    if (!image.isNull()) {
        // A soft shadow 3 points down: a few widening, fading copies of the outline.
        const int steps = 4;
        // Runs from the widest copy to the narrowest. With a radius of 7 the spreads are 7, 5.25,
        // 3.5 and 1.75, each growing the outline by a third of that. Each copy has opacity 0.16 /
        // 4 = 0.04, so the shadow is darkest, about 0.15, where all four overlap.
        for (int i = steps; i >= 1; --i) {
            const double spread = m_style.shadowRadius * i / steps;
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor::fromRgbF(0, 0, 0, float(m_style.shadowOpacity / steps)));
            painter.drawRoundedRect(
                iconRect.translated(0, 3).adjusted(-spread / 3, -spread / 3, spread / 3, spread / 3),
                0.2237 * m_style.side, 0.2237 * m_style.side);
        }
        // Drawn after the shadow so that it covers the middle of it. The source rectangle is in
        // the pixmap's own pixels, the target in logical ones, so the image fills the icon square
        // at any pixel ratio.
        painter.drawPixmap(iconRect, image, QRectF(image.rect()));
    }
    // The badge on the bottom-trailing corner, moved out by the offset.
    const int symbol = m_style.badgeSymbol;
    // The symbol gets 5 on each side. By default the diameter is 11 + 10 = 21 and the centre lies
    // at 62 - 10.5 + 6 = 57.5, so the circle ends at 68, within the widget's 72. The badge is
    // painted even when there is no icon image.
    const double diameter = symbol + 2 * 5;
    const QPointF centre(m_style.side - diameter / 2 + m_style.badgeOffset,
                         m_style.side - diameter / 2 + m_style.badgeOffset);
    const QRectF badge(centre.x() - diameter / 2, centre.y() - diameter / 2, diameter, diameter);
    painter.setBrush(m_tint());
    // The outline takes the surface colour, which sets the badge apart from the icon it overlaps.
    painter.setPen(QPen(KitEnvironment::of(this).surfaceColor(), 1.5));
    painter.drawEllipse(badge);
    painter.drawPixmap(QPointF(centre.x() - symbol / 2.0, centre.y() - symbol / 2.0),
                       SymbolCatalog::pixmap("hand.point.up.left.fill"_sym, Qt::white, symbol, devicePixelRatioF()));
}

// Only remembers where the left button went down; the drag waits for mouseMoveEvent(), so a plain
// click starts nothing.
void FdaDragIcon::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        m_pressAt = event->position().toPoint();
    }
    QWidget::mousePressEvent(event);
}

void FdaDragIcon::mouseMoveEvent(QMouseEvent* event)
{
    // The held button is tested as well because nothing clears m_pressed on release. The distance
    // is the sum of both axes: with a start distance of 10, a move by (6, 4) begins a drag and one
    // by (5, 4) does not.
    if (!m_pressed || !(event->buttons() & Qt::LeftButton)
        || (event->position().toPoint() - m_pressAt).manhattanLength() < QApplication::startDragDistance()) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    // Cleared before exec(), which returns only when the drag is over, so one press starts at most
    // one drag.
    m_pressed = false;
    auto* drag = new QDrag(this);
    // The drag takes ownership of the data, hence release(). Qt disposes of the drag object itself
    // after the operation.
    drag->setMimeData(dragData().release());
    const QPixmap image = iconImage(m_style.side, m_style.namedIconFallback, devicePixelRatioF());
    if (!image.isNull())
        drag->setPixmap(image);
    // Moving is not among the offered actions, so a drop target is not invited to take the bundle
    // away from its place.
    drag->exec(Qt::CopyAction | Qt::LinkAction);
}

// The banner uses the defaults written in the header, so changing one there changes the banner.
// accessPage() sets every field itself and stays as it is.
FdaDragGuide::Style FdaDragGuide::Style::banner()
{
    return {};
}

FdaDragGuide::Style FdaDragGuide::Style::accessPage()
{
    Style style;
    style.cardSpacing = 12;
    style.cardPadding = 12;
    style.cardRadius = 12;
    style.cardFullWidth = false;
    style.fillOpacity = 0.07;
    style.borderOpacity = 0.45;
    // The values go by position: side, shadow opacity, shadow radius, badge symbol, badge offset,
    // fallback. Reordering the fields of FdaDragIcon::Style would change their meaning here. With
    // the fallback off, an application without a window icon shows the badge alone.
    style.icon = {54, 0.18, 6, 10, 5, false};
    style.titleSize = 12.5;
    style.hintSize = 11.5;
    style.hintKey = QStringLiteral("onboarding.access.drag.detail");
    style.stepsBoxed = false;
    style.stepsSpacing = 10;
    style.stepRowSpacing = 10;
    style.numberSize = 10.5;
    style.numberCircle = 19;
    style.stepTextSize = 12;
    style.guideSpacing = 14;
    return style;
}

FdaDragGuide::FdaDragGuide(Style style, Onboarding::ColorSource tint, QWidget* parent) : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(style.guideSpacing);

    auto* card = new DragGuideCard(style, tint, this);
    auto* cardRow = new QHBoxLayout(card);
    cardRow->setContentsMargins(style.cardPadding, style.cardPadding, style.cardPadding, style.cardPadding);
    cardRow->setSpacing(style.cardSpacing);
    m_icon = new FdaDragIcon(style.icon, tint, card);
    cardRow->addWidget(m_icon, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(3);
    texts->addStretch(1);
    texts->addWidget(new OnboardingLabel(L10n::tr(QStringLiteral("welcome.fda.drag.title")), style.titleSize,
                                         QFont::DemiBold, true));
    texts->addWidget(new OnboardingLabel(L10n::tr(style.hintKey), style.hintSize, QFont::Normal, true,
                                         OnboardingLabel::Tone::secondary));
    // The two labels were made without a parent; they become children of the card here, when their
    // layout joins the card's.
    cardRow->addLayout(texts, 1);
    column->addWidget(card);

    QWidget* stepsHost = this;
    QVBoxLayout* steps = column;
    // Either branch leaves `steps` as the layout that receives the rows. `stepsHost` is the parent
    // of the number circles, so it must be the widget that layout belongs to: the box, or the
    // guide itself.
    if (style.stepsBoxed) {
        stepsHost = new DragGuideStepsBox(this);
        steps = new QVBoxLayout(stepsHost);
        steps->setContentsMargins(11, 11, 11, 11);
        steps->setSpacing(style.stepsSpacing);
        column->addWidget(stepsHost);
    } else {
        // A nested layout gives the rows their own spacing, while the column keeps the larger gap
        // between card and steps (10 against 14 on the access page).
        auto* inner = new QVBoxLayout();
        inner->setSpacing(style.stepsSpacing);
        column->addLayout(inner);
        steps = inner;
    }
    // The number is also part of the text key, from "welcome.fda.guide.step1" to "step4", so a
    // further step needs a text of its own.
    for (int number = 1; number <= 4; ++number) {
        auto* row = new QHBoxLayout();
        row->setSpacing(style.stepRowSpacing);
        row->addWidget(new DragGuideNumber(L10n::tr(QStringLiteral("%lld"), number), style.numberCircle,
                                           style.numberSize, tint, stepsHost),
                       0, Qt::AlignTop);
        row->addWidget(new OnboardingLabel(L10n::tr(QStringLiteral("welcome.fda.guide.step%1").arg(number)),
                                           style.stepTextSize, QFont::Normal, true, OnboardingLabel::Tone::secondary),
                       1);
        steps->addLayout(row);
    }
}

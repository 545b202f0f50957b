/*
 * Builds and paints the small widgets of the first-run screens. Cards, symbols, glyphs, fields and
 * rings keep functions that yield a colour and call them inside paintEvent, so a repaint is enough
 * to pick up a new theme. Labels differ: they push the resolved colour into the QLabel, so
 * environmentChanged has to run again when a source's answer changes. Headings and tickets are
 * composed from these labels and glyphs, while ring geometry, field stops and card borders are
 * computed in OnboardingPaint.
 */
#include "Onboarding/OnboardingKit.h"

#include "Onboarding/OnboardingPaint.h"
#include "Platform/ReduceMotion.h"
#include "Settings/AppSettings.h"
#include "Settings/ThemePalette.h"
#include "Shell/Kit/KitEnvironment.h"
#include "Shell/Kit/KitStyle.h"
#include "Shell/Kit/KitText.h"
#include "Shell/Kit/SurfaceStyle.h"
#include "Shell/Kit/SymbolCatalog.h"
#include "Shell/Kit/UiContext.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTimer>
#include <QVBoxLayout>

namespace Onboarding {

ColorSource fixedColor(const QColor& color)
{
    // The colour is captured by value, so the source stays valid after the caller's QColor is
    // gone.
    return [color] { return color; };
}

QColor accentOf(const AppSettings& settings)
{
    return OnboardingPaint::themeColors(settings.selectedTheme()).accent.toColor();
}

ColorSource themeAccent(const AppSettings& settings)
{
    // Captures the settings by reference and reads the theme at each call, so the settings must
    // outlive every widget that holds this source.
    return [&settings] { return accentOf(settings); };
}

} // namespace Onboarding

namespace {

// A rounded rectangle inset by half the line width, so a border stays inside the shape.
QPainterPath insideBorder(const QRectF& rect, double radius, double lineWidth)
{
    QPainterPath path;
    // A stroke is centred on its path, so half of it falls outside. With a width of 1.5 and a
    // radius of 14, the path moves in by 0.75 and its radius becomes 13.25, which keeps the
    // stroke's outer edge on the original shape. The radius stops at zero when the inset is
    // larger.
    const double inset = lineWidth / 2;
    path.addRoundedRect(rect.adjusted(inset, inset, -inset, -inset), std::max(0.0, radius - inset),
                        std::max(0.0, radius - inset));
    return path;
}

} // namespace

OnboardingLabel::OnboardingLabel(const QString& text, double pointSize, QFont::Weight weight, bool wraps, Tone tone,
                                 QWidget* parent)
    : QLabel(parent), m_tone(tone)
{
    // Plain text keeps QLabel from detecting markup, so angle brackets in a title or path appear
    // as typed.
    setTextFormat(Qt::PlainText);
    setText(text);
    setFont(KitText::font(pointSize, weight));
    setWordWrap(wraps); // a wrapping label asks its height for its width
}

void OnboardingLabel::setColorSource(Onboarding::ColorSource color)
{
    // The colour is applied at once instead of waiting for a repaint. An empty source returns the
    // label to the colour of its tone.
    m_color = std::move(color);
    environmentChanged();
}

void OnboardingLabel::environmentChanged()
{
    const KitEnvironment environment = KitEnvironment::of(this);
    // A source of its own wins over the tone, and the tone matters only while m_color is empty.
    const QColor color = m_color    ? m_color()
        : m_tone == Tone::secondary ? environment.secondary()
                                    : environment.primary();
    KitText::setColor(this, color);
}

void OnboardingLabel::showEvent(QShowEvent* event)
{
    // Labels here are often created without a parent and placed by a layout later, so the
    // environment is looked up again once the label is in its window.
    environmentChanged();
    QLabel::showEvent(event);
}

OnboardingCard::OnboardingCard(double cornerRadius, std::optional<Onboarding::ColorSource> tint, bool selected,
                               QWidget* parent)
    : QWidget(parent), m_radius(cornerRadius), m_tint(std::move(tint)), m_selected(selected)
{
}

void OnboardingCard::setSelected(bool selected)
{
    // An unchanged state costs no repaint. setTint has no such test because two std::function
    // objects can't be compared.
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

void OnboardingCard::setTint(std::optional<Onboarding::ColorSource> tint)
{
    m_tint = std::move(tint);
    update();
}

void OnboardingCard::paintEvent(QPaintEvent*)
{
    const KitEnvironment environment = KitEnvironment::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF shape = rect();
    QPainterPath path;
    path.addRoundedRect(shape, m_radius, m_radius);
    painter.fillPath(path, KitStyle::controlBackground(environment.isDark()));
    // The source is asked once per paint, so the wash and the border use the same colour. An
    // engaged optional must hold a callable function, since it is called without a further check.
    const std::optional<QColor> tint = m_tint ? std::optional<QColor>((*m_tint)()) : std::nullopt;
    if (tint)
        painter.fillPath(path, withOpacity(*tint, OnboardingPaint::cardTintOpacity(m_selected)));
    // The tint reaches the border only when the card is selected; without a tint, a selected card
    // takes the environment's accent.
    const OnboardingPaint::CardBorder border =
        OnboardingPaint::cardBorder(m_selected, tint, environment.accent(), environment.isDark());
    painter.setPen(QPen(border.color, border.width));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(insideBorder(shape, m_radius, border.width));
}

OnboardingSymbol::OnboardingSymbol(SymbolName symbol, Onboarding::ColorSource tint, int size, QWidget* parent)
    : QWidget(parent), m_symbol(symbol), m_tint(std::move(tint)), m_size(size)
{
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

void OnboardingSymbol::paintEvent(QPaintEvent*)
{
    // The source is called unchecked, so the constructor must be given a non-empty one.
    const QColor tint = m_tint();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double radius = 0.3 * m_size;
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, m_size, m_size), radius, radius);
    painter.fillPath(path, withOpacity(tint, 0.13));
    // The side is rounded to whole points and then centred. For a size of 40, 17.6 becomes 18 and
    // the symbol starts 11 points from each edge.
    const int side = qRound(0.44 * m_size);
    painter.drawPixmap(QPointF((m_size - side) / 2.0, (m_size - side) / 2.0),
                       SymbolCatalog::pixmap(m_symbol, tint, side, devicePixelRatioF()));
}

OnboardingGlyph::OnboardingGlyph(SymbolName symbol, int side, QSize frame, Onboarding::ColorSource color,
                                 QWidget* parent)
    : QWidget(parent), m_symbol(symbol), m_side(side), m_color(std::move(color))
{
    setFixedSize(frame);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

void OnboardingGlyph::setSymbol(SymbolName symbol)
{
    m_symbol = symbol;
    update();
}

void OnboardingGlyph::setColor(Onboarding::ColorSource color)
{
    m_color = std::move(color);
    update();
}

void OnboardingGlyph::setPlate(Plate plate, Onboarding::ColorSource fill, double radius)
{
    // The plate, its fill and its radius are replaced together, so leaving out the radius resets
    // it to 0. The circle ignores the radius.
    m_plate = plate;
    m_plateFill = std::move(fill);
    m_plateRadius = radius;
    update();
}

void OnboardingGlyph::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A plate without a fill source is skipped. The plate goes down before the pixmap, which would
    // otherwise be covered.
    if (m_plate != Plate::none && m_plateFill) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_plateFill());
        if (m_plate == Plate::circle)
            painter.drawEllipse(QRectF(rect()));
        else
            painter.drawRoundedRect(QRectF(rect()), m_plateRadius, m_plateRadius);
    }
    // An empty colour source falls back to the environment's secondary colour.
    const QColor color = m_color ? m_color() : KitEnvironment::of(this).secondary();
    painter.drawPixmap(QPointF((width() - m_side) / 2.0, (height() - m_side) / 2.0),
                       SymbolCatalog::pixmap(m_symbol, color, m_side, devicePixelRatioF()));
}

OnboardingHeading::OnboardingHeading(const std::optional<QString>& eyebrow, const QString& title,
                                     const QString& message, double titleSize, AppSettings& settings, QWidget* parent)
    : QWidget(parent), m_settings(settings)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    if (eyebrow) {
        // Created without a parent: adding it to the column, which is installed on this widget,
        // hands over ownership.
        auto* label = new OnboardingLabel(eyebrow->toUpper(), 11, QFont::DemiBold);
        // Letter spacing has no setter on the label, so its font is copied, changed and set back,
        // which keeps the size and weight chosen by the constructor.
        QFont font = label->font();
        font.setLetterSpacing(QFont::AbsoluteSpacing, 1.1);
        label->setFont(font);
        label->setColorSource(Onboarding::themeAccent(settings));
        m_eyebrow = label;
        column->addWidget(label);
    }
    auto* heading = new OnboardingLabel(title, titleSize, QFont::Bold, true);
    QFont font = heading->font();
    font.setLetterSpacing(QFont::AbsoluteSpacing, -0.6);
    heading->setFont(font);
    column->addWidget(heading);
    column->addWidget(new OnboardingLabel(message, 13.5, QFont::Normal, true, OnboardingLabel::Tone::secondary));
    // Using this as the context object ends the connection when the heading is destroyed.
    connect(&settings, &AppSettings::selectedThemeChanged, this, &OnboardingHeading::recolor);
}

void OnboardingHeading::recolor()
{
    // The eyebrow is the one label here coloured by the theme's accent, and it won't ask its
    // source again by itself. The cast yields null when the heading was built without an eyebrow,
    // and nothing happens.
    if (auto* label = qobject_cast<OnboardingLabel*>(m_eyebrow))
        label->environmentChanged();
}

OnboardingField::OnboardingField(Onboarding::ColorSource tint, Onboarding::ColorSource accent, double depth,
                                 QWidget* parent)
    : QWidget(parent), m_tint(std::move(tint)), m_accent(std::move(accent)), m_depth(depth)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void OnboardingField::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, rect(), m_tint(), m_accent(), m_depth);
}

void OnboardingField::paint(QPainter& painter, const QRectF& area, const QColor& tint, const QColor& accent,
                            double depth)
{
    // The stops are spread evenly, so three colours land at 0, 0.5 and 1. The division needs at
    // least two stops, which fieldStops provides.
    const QList<QColor> stops = OnboardingPaint::fieldStops(tint, depth);
    QLinearGradient diagonal(area.topLeft(), area.bottomRight());
    for (qsizetype i = 0; i < stops.size(); ++i)
        diagonal.setColorAt(double(i) / double(stops.size() - 1), stops[i]);
    painter.fillRect(area, diagonal);

    // Painted over the opaque diagonal. The radius is fixed in points, so a larger area gets a
    // proportionally smaller glow; past the radius the gradient continues its transparent end stop
    // and leaves the diagonal visible.
    QRadialGradient glow(area.bottomRight(), 460);
    glow.setColorAt(0, withOpacity(accent, 0.75));
    glow.setColorAt(1, withOpacity(accent, 0));
    painter.fillRect(area, glow);

    QRadialGradient light(area.topLeft(), 360);
    light.setColorAt(0, QColor::fromRgbF(1, 1, 1, 0.22f));
    light.setColorAt(1, QColor::fromRgbF(1, 1, 1, 0));
    painter.fillRect(area, light);
}

OnboardingRings::OnboardingRings(int count, Onboarding::ColorSource color, QWidget* parent)
    : QWidget(parent), m_count(count), m_color(std::move(color))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void OnboardingRings::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, rect(), m_count, m_color());
}

void OnboardingRings::paint(QPainter& painter, const QRectF& area, int count, const QColor& color)
{
    // The painter may belong to another widget, so the translation, pen, brush and render hint set
    // below are undone by the matching restore.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // OnboardingPaint::rings places its squares relative to a zero origin, so the painter is moved
    // to the area's corner first.
    painter.translate(area.topLeft());
    for (const OnboardingPaint::Ring& ring : OnboardingPaint::rings(area.width(), area.height(), count)) {
        painter.setPen(QPen(withOpacity(color, ring.opacity), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(insideBorder(ring.rect, ring.cornerRadius, 1));
    }
    painter.restore();
}

OnboardingTicket::OnboardingTicket(SymbolName symbol, const QString& title, const QString& detail,
                                   Onboarding::ColorSource tint, QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(7, 7, 16, 7);
    row->setSpacing(10);
    auto* icon = new OnboardingGlyph(symbol, 13, QSize(30, 30), std::move(tint));
    // The white plate fills the 30-point frame, and the 13-point symbol sits 8.5 points in from
    // each side, in the ticket's tint.
    icon->setPlate(OnboardingGlyph::Plate::circle, Onboarding::fixedColor(Qt::white));
    row->addWidget(icon);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(1);
    auto* titleLabel = new OnboardingLabel(title, 12.5, QFont::DemiBold);
    titleLabel->setColorSource(Onboarding::fixedColor(Qt::white));
    auto* detailLabel = new OnboardingLabel(detail, 11, QFont::Medium);
    detailLabel->setColorSource(Onboarding::fixedColor(QColor::fromRgbF(1, 1, 1, 0.78f)));
    texts->addWidget(titleLabel);
    texts->addWidget(detailLabel);
    row->addLayout(texts);
    // A layout may neither stretch nor squeeze the ticket, so its size follows the texts and the
    // icon.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void OnboardingTicket::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF shape = rect();
    // Half the height turns the ends into semicircles. The icon and margins alone need 7 + 30 + 7
    // = 44 points, which gives a radius of 22.
    const double radius = shape.height() / 2;
    QPainterPath capsule;
    capsule.addRoundedRect(shape, radius, radius);
    painter.fillPath(capsule, QColor::fromRgbF(0, 0, 0, 0.24f));
    painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.24f), 0.5));
    painter.drawPath(insideBorder(shape, radius, 0.5));
}

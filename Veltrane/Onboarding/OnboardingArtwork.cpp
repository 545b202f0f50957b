/*
 * Paints a decorative panel, with the backdrop, the glyph and the maker line drawn in paintEvent
 * and three ticket widgets laid over them. The first show starts an entrance that takes one
 * progress value for the glyph and one for each ticket from 0 to 1. The glyph's value only causes
 * a repaint, while a ticket's value sets its fade and lays the tickets out again. Backdrop and
 * glyph are kept as images between paints and rendered anew when what they were made for no longer
 * fits.
 */
#include "Onboarding/OnboardingArtwork.h"

#include "Onboarding/OnboardingKit.h"
#include "Onboarding/OnboardingPaint.h"
#include "Platform/ReduceMotion.h"
#include "Settings/AppSettings.h"
#include "Shell/Kit/AppGlyphIcon.h"
#include "Shell/Kit/KitEnvironment.h"
#include "Shell/Kit/KitText.h"
#include "Support/L10n/L10n.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPainterPath>
#include <QParallelAnimationGroup>
#include <QPauseAnimation>
#include <QPropertyAnimation>
#include <QSequentialAnimationGroup>
#include <QVariantAnimation>

#include <cmath>

namespace {

constexpr double artworkGlyphSide = 118;
constexpr double artworkGlyphStartScale = 0.92;
// How far below its final place a ticket starts, in points.
constexpr double artworkTicketRise = 14;
constexpr int artworkTicketSpacing = 12;
constexpr double artworkTicketIndents[3] = {0, 44, 88};
// Milliseconds before each ticket starts, 90 apart, so they come in one after the other.
constexpr int artworkTicketDelays[3] = {200, 290, 380};
constexpr double artworkGlowDiameter = 150;
constexpr double artworkGlowRadius = 46;

// The share of a disc of radius r blurred with a Gaussian of deviation s that covers a
// point at distance d from its centre, by the error function of the distance to the edge.
double blurredDiscCoverage(double distance, double radius, double deviation)
{
    // On the edge this gives 0.5, two deviations inside it about 0.98 and three outside about
    // 0.001, which is why glowImage can end its image there.
    return 0.5 * std::erfc((distance - radius) / (std::sqrt(2.0) * deviation));
}

} // namespace

OnboardingArtwork::OnboardingArtwork(AppSettings& settings, const ReduceMotionSource* reduceMotion,
                                     const QString& version, QWidget* parent)
    : QWidget(parent), m_settings(settings), m_reduceMotion(reduceMotion), m_version(version)
{
    // The panel is decoration: clicks go to whatever lies beneath it, and the keyboard focus
    // passes it by.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    const Onboarding::ColorSource accent = Onboarding::themeAccent(settings);
    struct TicketRow
    {
        SymbolName symbol;
        QString title;
        QString detail;
    };
    const TicketRow rows[3] = {
        {"iphone.gen3"_sym, QStringLiteral("iPhone"), L10n::tr(QStringLiteral("onboarding.art.signed"))},
        {"checkmark.shield.fill"_sym, L10n::tr(QStringLiteral("onboarding.art.integrity")),
         L10n::tr(QStringLiteral("onboarding.art.verified"))},
        {"externaldrive.fill"_sym, L10n::tr(QStringLiteral("onboarding.art.library")),
         L10n::tr(QStringLiteral("onboarding.art.ready"))},
    };
    for (int i = 0; i < 3; ++i)
        m_tickets[i] = new OnboardingTicket(rows[i].symbol, rows[i].title, rows[i].detail, accent, this);
    // A loop of its own, because setTicketProgress lays out all three tickets and so needs all of
    // them created.
    for (int i = 0; i < 3; ++i)
        setTicketProgress(i, 0);
    connect(&settings, &AppSettings::selectedThemeChanged, this, &OnboardingArtwork::themeChanged);
}

OnboardingArtwork::~OnboardingArtwork()
{
    // The group is a child object and outlives this destructor's body; stopped here, it cannot
    // call back into members already destroyed.
    if (m_entrance)
        m_entrance->stop();
}

double OnboardingArtwork::ticketsLeadingPadding(double width)
{
    // Centres a block 250 wide but keeps at least 24: a width of 400 gives 75, while 280 would
    // give 15 and gets 24.
    return std::max((width - 250) / 2, 24.0);
}

QString OnboardingArtwork::makerLine(const QString& version)
{
    // Surrounding blanks are cut off, and a blank version shows as "v0".
    const QString shown = version.trimmed().isEmpty() ? QStringLiteral("0") : version.trimmed();
    return QStringLiteral("Brenhold \u00B7 v") + shown;
}

QImage OnboardingArtwork::glowImage(qreal pixelRatio)
{
    const double radius = artworkGlowDiameter / 2;
    const double deviation = artworkGlowRadius / 2;
    // 75 + 3 × 23 = 144 points from the centre, so the image is 288 pixels wide at ratio 1 and 576
    // at ratio 2.
    const double reach = radius + 3 * deviation;
    const int side = int(std::ceil(2 * reach * pixelRatio));
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(pixelRatio);
    image.fill(Qt::transparent);
    const double centre = side / 2.0;
    for (int y = 0; y < side; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < side; ++x) {
            // Measured from the middle of the pixel, hence the 0.5, and divided by the ratio to
            // get points, so the glow has the same size on every screen.
            const double distance = std::hypot(x + 0.5 - centre, y + 0.5 - centre) / pixelRatio;
            // At most 28 % opaque: about 71 of 255 in the centre and 36 on the disc's edge.
            const int alpha = int(std::lround(255 * 0.28 * blurredDiscCoverage(distance, radius, deviation)));
            // White in a premultiplied format: each colour channel has to equal the alpha.
            line[x] = qRgba(alpha, alpha, alpha, alpha);
        }
    }
    return image;
}

bool OnboardingArtwork::isEntranceRunning() const
{
    return m_entrance && m_entrance->state() == QAbstractAnimation::Running;
}

void OnboardingArtwork::setGlyphProgress(double progress)
{
    m_glyphProgress = progress;
    update();
}

void OnboardingArtwork::setTicketProgress(int index, double progress)
{
    m_ticketProgress.at(index) = progress;
    // The fade draws the ticket through an offscreen pass: only while it is under way.
    OnboardingTicket* ticket = m_tickets.at(index);
    // At full progress the effect is removed, so a ticket at rest is painted directly. Values
    // above 1, which the easing in reveal() produces, come here as well.
    if (progress >= 1) {
        if (ticket->graphicsEffect())
            ticket->setGraphicsEffect(nullptr);
    } else {
        auto* fade = qobject_cast<QGraphicsOpacityEffect*>(ticket->graphicsEffect());
        // The effect is made once and reused for the following steps of the fade.
        if (!fade) {
            fade = new QGraphicsOpacityEffect(ticket);
            ticket->setGraphicsEffect(fade);
        }
        fade->setOpacity(std::clamp(progress, 0.0, 1.0));
    }
    layoutTickets();
}

QList<OnboardingTicket*> OnboardingArtwork::tickets() const
{
    return {m_tickets.begin(), m_tickets.end()};
}

void OnboardingArtwork::reveal()
{
    // The entrance plays once; hiding the panel and showing it again does not repeat it.
    if (m_revealed)
        return;
    m_revealed = true;
    // Goes straight to the end state without creating a group, so isEntranceRunning stays false.
    if (m_reduceMotion && m_reduceMotion->reduceMotion()) {
        setGlyphProgress(1);
        for (int i = 0; i < 3; ++i)
            setTicketProgress(i, 1);
        return;
    }
    auto* group = new QParallelAnimationGroup(this);
    auto* glyph = new QSequentialAnimationGroup(group);
    glyph->addPause(80);
    // The property is found by its name, so the string must match the one the class declares.
    auto* grow = new QPropertyAnimation(this, "glyphProgress", glyph);
    grow->setStartValue(0.0);
    grow->setEndValue(1.0);
    grow->setDuration(700);
    grow->setEasingCurve(QEasingCurve::OutCubic);
    glyph->addAnimation(grow);
    group->addAnimation(glyph);
    for (int i = 0; i < 3; ++i) {
        auto* ticket = new QSequentialAnimationGroup(group);
        // The last ticket ends at 380 + 620 = 1000 ms and the glyph at 80 + 700 = 780 ms, so the
        // whole entrance lasts one second.
        ticket->addPause(artworkTicketDelays[i]);
        auto* rise = new QVariantAnimation(ticket);
        rise->setStartValue(0.0);
        rise->setEndValue(1.0);
        rise->setDuration(620);
        // This curve runs past 1 before it settles, which lifts a ticket slightly above its place
        // and lets it sink back.
        rise->setEasingCurve(QEasingCurve(QEasingCurve::OutBack));
        connect(rise, &QVariantAnimation::valueChanged, this,
                [this, i](const QVariant& value) { setTicketProgress(i, value.toDouble()); });
        ticket->addAnimation(rise);
        group->addAnimation(ticket);
    }
    m_entrance = group;
    // Sets exactly 1 at the end, whatever the last step delivered, so that no fade effect or
    // offset remains.
    connect(group, &QAbstractAnimation::finished, this, [this] {
        for (int i = 0; i < 3; ++i)
            setTicketProgress(i, 1);
    });
    group->start();
}

void OnboardingArtwork::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The tickets get their starting places before the entrance, which begins with pauses.
    layoutTickets();
    reveal();
}

void OnboardingArtwork::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutTickets();
}

void OnboardingArtwork::layoutTickets()
{
    int total = 0;
    for (OnboardingTicket* ticket : m_tickets)
        total += ticket->sizeHint().height();
    // Three tickets have two gaps between them.
    total += 2 * artworkTicketSpacing;
    const double padding = ticketsLeadingPadding(width());
    // The block's middle sits at 73 % of the height: with a height of 600 and tickets 50 high, the
    // total is 174 and the first starts at 438 - 87 = 351.
    double y = 0.73 * height() - total / 2.0;
    for (int i = 0; i < 3; ++i) {
        const QSize size = m_tickets[i]->sizeHint();
        // 14 points at progress 0 and none at 1; an overshoot to 1.1 gives -1.4, above the final
        // place.
        const double drop = artworkTicketRise * (1 - m_ticketProgress[i]);
        m_tickets[i]->setGeometry(int(std::lround(padding + artworkTicketIndents[i])), int(std::lround(y + drop)),
                                  size.width(), size.height());
        // Advances without the drop, so one ticket's movement does not push the others.
        y += size.height() + artworkTicketSpacing;
    }
}

void OnboardingArtwork::themeChanged()
{
    // Only the glyph is cleared; paintEvent compares the backdrop's theme by itself.
    m_glyph = QImage();
    update();
    for (OnboardingTicket* ticket : m_tickets)
        ticket->update();
}

QImage OnboardingArtwork::backdrop(AppTheme theme, QSize size, qreal pixelRatio)
{
    const OnboardingPaint::ThemeColors colors = OnboardingPaint::themeColors(theme);
    QImage image(size * pixelRatio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(pixelRatio);
    image.fill(Qt::transparent);
    const double w = size.width();
    const double h = size.height();
    // The same point as in paintEvent, so that the glyph lands in the middle of the rings and the
    // glow; change both together.
    const QPointF centre(0.5 * w, 0.36 * h);
    const QRectF area(0, 0, w, h);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(area, 22, 22);
    painter.setClipPath(shape);
    OnboardingField::paint(painter, area, colors.accent.toColor(), colors.glow.toColor(), 0.2);
    // Wider than the panel on purpose: at a width of 400 the rings' square is 540 and runs from
    // -70 to 470, and the clip cuts off what sticks out.
    const double ringSide = 1.35 * w;
    OnboardingRings::paint(painter, QRectF(centre.x() - ringSide / 2, centre.y() - ringSide / 2, ringSide, ringSide), 7,
                           Qt::white);
    const QImage glow = glowImage(pixelRatio);
    // Back from pixels to points, the unit this painter works in.
    const QSizeF glowSize = QSizeF(glow.size()) / pixelRatio;
    painter.drawImage(QPointF(centre.x() - glowSize.width() / 2, centre.y() - glowSize.height() / 2), glow);
    return image;
}

void OnboardingArtwork::paintEvent(QPaintEvent*)
{
    const AppTheme theme = m_settings.selectedTheme();
    const double w = width();
    const double h = height();
    const QPointF centre(0.5 * w, 0.36 * h);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const qreal ratio = devicePixelRatioF();
    // The size is scaled just as backdrop() does it, rounding included, so a fractional ratio does
    // not cause a new image at every paint.
    if (m_backdrop.isNull() || m_backdropTheme != theme || m_backdrop.size() != size() * ratio
        || m_backdrop.devicePixelRatio() != ratio) {
        m_backdrop = backdrop(theme, size(), ratio);
        m_backdropTheme = theme;
    }
    painter.drawImage(QPointF(0, 0), m_backdrop);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 22, 22);
    painter.save();
    painter.setClipPath(shape);

    if (m_glyph.isNull() || m_glyphTheme != theme) {
        m_glyph = AppGlyphIcon::render(theme, KitEnvironment::of(this).scheme, artworkGlyphSide, 0.5);
        m_glyphTheme = theme;
    }
    if (m_glyphProgress > 0) {
        // Grows from 0.92 at progress 0 over 0.96 at 0.5 to full size at 1.
        const double scale = artworkGlyphStartScale + (1 - artworkGlyphStartScale) * m_glyphProgress;
        const QSizeF glyphSize = QSizeF(m_glyph.size()) / m_glyph.devicePixelRatio();
        painter.save();
        painter.setOpacity(std::clamp(m_glyphProgress, 0.0, 1.0));
        // With the origin moved to the centre first, the glyph grows around its middle and not
        // from a corner.
        painter.translate(centre);
        painter.scale(scale, scale);
        painter.drawImage(
            QRectF(-glyphSize.width() / 2, -glyphSize.height() / 2, glyphSize.width(), glyphSize.height()), m_glyph);
        painter.restore();
    }

    // The maker line.
    const QFont bold = KitText::font(11, QFont::DemiBold);
    const QFont plain = KitText::font(11);
    const QString maker = QStringLiteral("Brenhold");
    const QString dot = QStringLiteral("\u00B7");
    // Takes everything after the dot of the maker line, so the trimming and the "0" for a blank
    // version stay in makerLine alone.
    const QString version = makerLine(m_version).section(dot + QLatin1Char(' '), 1);
    const QFontMetricsF boldMetrics(bold);
    const QFontMetricsF plainMetrics(plain);
    const double spacing = 6;
    // The three pieces are measured one by one because they use two fonts; the sum centres the
    // line as a whole.
    const double total = boldMetrics.horizontalAdvance(maker) + spacing + plainMetrics.horizontalAdvance(dot) + spacing
        + plainMetrics.horizontalAdvance(version);
    double x = (w - total) / 2;
    // Puts the text's middle 26 points above the bottom: with an ascent of 11 and a descent of 3
    // the baseline is h - 22 and the text spans h - 33 to h - 19.
    const double baseline = h - 26 + plainMetrics.ascent() / 2 - plainMetrics.descent() / 2;
    painter.setPen(QColor::fromRgbF(1, 1, 1, 0.62f));
    painter.setFont(bold);
    painter.drawText(QPointF(x, baseline), maker);
    x += boldMetrics.horizontalAdvance(maker) + spacing;
    painter.setFont(plain);
    painter.drawText(QPointF(x, baseline), dot);
    x += plainMetrics.horizontalAdvance(dot) + spacing;
    painter.drawText(QPointF(x, baseline), version);
    // Ends the clip, so the border below is drawn without it.
    painter.restore();

    painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.12f), 1));
    painter.setBrush(Qt::NoBrush);
    // Half a point inwards keeps the 1-point stroke inside the widget, and the radius shrinks by
    // the same half, from 22 to 21.5, to follow the corners.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 21.5, 21.5);
}

/*
 * Draws the side rail of the setup, with its numbered steps and progress bar, and the header of a
 * step's page. State enters through setSteps(), which gives each row a new state and moves the
 * bar; a click on a row just calls the select callback, and the rail stays as it is until
 * setSteps() is called again. The animation writes one shared number that the bar reads while
 * painting. Accent colours are looked up at paint time, so a theme change needs little more than
 * repaints.
 */
#include "Onboarding/SetupRail.h"

#include "Onboarding/OnboardingKit.h"
#include "Onboarding/OnboardingPaint.h"
#include "Settings/AppSettings.h"
#include "Shell/Kit/AppGlyphIcon.h"
#include "Shell/Kit/ColorBlend.h"
#include "Shell/Kit/KitEnvironment.h"
#include "Shell/Kit/KitText.h"
#include "Shell/Kit/SurfaceStyle.h"
#include "Shell/Kit/SymbolCatalog.h"
#include "Support/L10n/L10n.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

// The connector in SetupRail::paintEvent() is placed for this size with fixed numbers, so the two
// have to change together.
constexpr int railIndicatorSide = 26;

QColor railWhite(double opacity)
{
    return QColor::fromRgbF(1, 1, 1, float(opacity));
}

// Makes a label with a fixed white at the given opacity instead of a theme-dependent tone, because
// the rail paints its own coloured background in light and dark alike.
OnboardingLabel* railLabel(const QString& text, double pointSize, QFont::Weight weight, bool wraps, double opacity,
                           QWidget* parent)
{
    auto* label = new OnboardingLabel(text, pointSize, weight, wraps, OnboardingLabel::Tone::primary, parent);
    label->setColorSource(Onboarding::fixedColor(railWhite(opacity)));
    // Inside a button a label would take the button's text colour.
    label->setForegroundRole(QPalette::WindowText);
    return label;
}

// The progress bar: a white track at 0.2 and the white fill from the leading edge.
class RailProgressBar : public QWidget
{
public:
    // Keeps a pointer to the number, not a copy: the rail changes the value and then calls
    // update(). The number must stay valid for as long as the bar can paint.
    RailProgressBar(const double* fraction, QWidget* parent) : QWidget(parent), m_fraction(fraction)
    {
        setFixedHeight(4);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        const QRectF track = rect();
        const double radius = track.height() / 2;
        painter.setBrush(railWhite(0.2));
        painter.drawRoundedRect(track, radius, radius);
        // Clamping keeps the fill within the track: at a width of 200, 0.25 fills 50 and 1.3 fills
        // 200. At zero nothing is drawn.
        const double fill = track.width() * std::clamp(*m_fraction, 0.0, 1.0);
        if (fill > 0) {
            painter.setBrush(Qt::white);
            painter.drawRoundedRect(QRectF(track.left(), track.top(), fill, track.height()), radius, radius);
        }
    }

private:
    const double* m_fraction;
};

} // namespace

// The 26 × 26 circle of a row.
class SetupRailRow::Indicator : public QWidget
{
public:
    Indicator(SetupRailRow* row) : QWidget(row), m_row(row)
    {
        setFixedSize(railIndicatorSide, railIndicatorSide);
        // Presses on the circle pass through to the row, which is the button.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // The state is read from the row on each paint and not stored here, so
        // SetupRailRow::setState() has to update this widget too.
        const SetupRailRowState& state = m_row->state();
        const QColor accent = Onboarding::accentOf(m_row->m_settings);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF disc = QRectF(rect());
        const QString number = QString::number(SetupSteps::raw(m_row->step()) + 1);
        // The current step is tested first, so a step that is both current and done, after going
        // back, shows its number and not a checkmark.
        if (state.isCurrent) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(Qt::white);
            painter.drawEllipse(disc);
            painter.setPen(SetupRail::ink(accent));
            painter.setFont(KitText::font(12, QFont::Bold));
            painter.drawText(disc, Qt::AlignCenter, number);
        } else if (state.isDone) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(railWhite(0.92));
            painter.drawEllipse(disc);
            const int side = 12;
            const QPixmap mark =
                SymbolCatalog::pixmap("checkmark"_sym, SetupRail::ink(accent), side, devicePixelRatioF());
            painter.drawPixmap(QPointF((width() - side) / 2.0, (height() - side) / 2.0), mark);
        } else {
            painter.setPen(Qt::NoPen);
            // The filled disc hides the connector, which the rail paints underneath its rows;
            // without it the line would run through the number.
            painter.setBrush(SetupRail::deep(accent));
            painter.drawEllipse(disc);
            painter.setPen(QPen(railWhite(0.38), 1.25));
            painter.setBrush(Qt::NoBrush);
            // Half of the 1.25 pen width, so the ring stays within the 26 pixel circle and is not
            // cut off at the edge.
            painter.drawEllipse(disc.adjusted(0.625, 0.625, -0.625, -0.625));
            painter.setPen(railWhite(0.72));
            painter.setFont(KitText::font(11.5, QFont::DemiBold));
            painter.drawText(disc, Qt::AlignCenter, number);
        }
    }

private:
    SetupRailRow* m_row;
};

SetupRailRow::SetupRailRow(SetupStep step, AppSettings& settings, QWidget* parent)
    : QAbstractButton(parent), m_step(step), m_settings(settings)
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(SetupSteps::accessibleLabel(step));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    m_indicator = new Indicator(this);
    // The indicator must be item 0 of this layout and the texts item 1, since setState() finds the
    // texts by that index.
    row->addWidget(m_indicator, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    m_title = railLabel(SetupSteps::title(step), 12.5, QFont::Medium, true, 1, this);
    m_detail = railLabel(SetupSteps::detail(step), 11, QFont::Normal, true, 0.55, this);
    texts->addWidget(m_title);
    texts->addWidget(m_detail);
    row->addLayout(texts, 1);
    // The texts wrap, so the row's height depends on its width; the flag tells the parent layout
    // to ask heightForWidth().
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Gives the row a complete state before it can be painted, as if the setup stood at its first
    // page. The rail replaces it with the real one at the end of its constructor.
    setState(setupRailRowState(step, SetupStep::access, SetupStep::access));
}

// Applies a state to everything that depends on it: whether the row can be clicked, the weight and
// opacity of its texts, the gap below it and the indicator.
void SetupRailRow::setState(const SetupRailRowState& state)
{
    m_state = state;
    // A disabled button takes neither clicks nor keys, so a step that can't be reached yet never
    // gets to the select callback.
    setEnabled(state.isReachable);
    m_title->setFont(KitText::font(12.5, state.isCurrent ? QFont::DemiBold : QFont::Medium));
    m_title->setColorSource(Onboarding::fixedColor(railWhite(titleOpacity())));
    m_detail->setColorSource(Onboarding::fixedColor(railWhite(state.isCurrent ? 0.8 : 0.55)));
    // Padding 3 above the texts and 18 below, none under the last row.
    layout()->setContentsMargins(0, 0, 0, 0);
    // The 18 pixels under the texts make up the distance to the next row, because the list itself
    // has a spacing of 0.
    if (auto* texts = qobject_cast<QBoxLayout*>(layout()->itemAt(1)->layout()))
        texts->setContentsMargins(0, 3, 0, state.isLast ? 0 : 18);
    // The bolder title of the current step can wrap differently and the bottom gap can change, so
    // the parent layout has to ask for the height again.
    updateGeometry();
    update();
    m_indicator->update();
}

double SetupRailRow::titleOpacity() const
{
    return m_state.isReachable ? 1.0 : 0.62;
}

QSize SetupRailRow::sizeHint() const
{
    return layout()->sizeHint();
}

QSize SetupRailRow::minimumSizeHint() const
{
    return layout()->minimumSize();
}

// Asks the layout for the height with its margins at this width. In a narrow rail a title may take
// two lines, and the row grows with it.
int SetupRailRow::heightForWidth(int width) const
{
    return layout()->totalHeightForWidth(width);
}

// The row has no background of its own; texts and indicator are child widgets that paint
// themselves. Without focus there is nothing to draw.
void SetupRailRow::paintEvent(QPaintEvent*)
{
    if (!hasFocus())
        return;
    // The keyboard focus: a faint white outline around the row.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(railWhite(0.55), 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(rect()).adjusted(-0.5, 0.75, 0.5, -0.75), 8, 8);
}

SetupRail::SetupRail(SetupStep current, SetupStep furthest, std::function<void(SetupStep)> select,
                     AppSettings& settings, QWidget* parent)
    : QWidget(parent), m_settings(settings), m_select(std::move(select))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(0);

    auto* titleBlock = new QHBoxLayout();
    titleBlock->setSpacing(12);
    m_glyph = new AppGlyphIcon(settings.selectedTheme(), ColorScheme::dark, 42, 0.4, this);
    titleBlock->addWidget(m_glyph, 0, Qt::AlignVCenter);
    auto* titles = new QVBoxLayout();
    titles->setSpacing(2);
    titles->addWidget(railLabel(L10n::tr(QStringLiteral("onboarding.setup.title")), 16, QFont::Bold, true, 1, this));
    titles->addWidget(
        railLabel(L10n::tr(QStringLiteral("onboarding.setup.subtitle")), 11, QFont::Normal, true, 0.72, this));
    titleBlock->addLayout(titles, 1);
    column->addLayout(titleBlock);
    column->addSpacing(32);

    // The rows sit in a widget of their own so that the connector can be placed from its geometry.
    m_list = new QWidget(this);
    auto* list = new QVBoxLayout(m_list);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);
    for (SetupStep step : SetupSteps::all()) {
        auto* row = new SetupRailRow(step, settings, m_list);
        connect(row, &QAbstractButton::clicked, this, [this, step] {
            // An empty std::function throws when called, so a rail made without a callback ignores
            // clicks.
            if (m_select)
                m_select(step);
        });
        list->addWidget(row);
        m_rows << row;
    }
    column->addWidget(m_list);
    // The stretch pushes the hint and the progress to the bottom of the rail.
    column->addStretch(1);
    column->addSpacing(16);

    auto* hint = new QHBoxLayout();
    hint->setSpacing(6);
    hint->addWidget(new OnboardingGlyph("questionmark.circle"_sym, 11, QSize(13, 15),
                                        Onboarding::fixedColor(railWhite(0.62)), this),
                    0, Qt::AlignTop);
    hint->addWidget(
        railLabel(L10n::tr(QStringLiteral("onboarding.setup.reopen")), 10.5, QFont::Normal, true, 0.62, this), 1);
    column->addLayout(hint);
    column->addSpacing(14);

    auto* progress = new QWidget(this);
    auto* progressColumn = new QVBoxLayout(progress);
    progressColumn->setContentsMargins(0, 0, 0, 0);
    progressColumn->setSpacing(8);
    m_progressText = railLabel(QString(), 11, QFont::Medium, true, 0.75, progress);
    progressColumn->addWidget(m_progressText);
    // Hands over the address of the member that the animation handler below writes to, which is
    // how the bar sees each step.
    m_progressBar = new RailProgressBar(&m_shownProgress, progress);
    progressColumn->addWidget(m_progressBar);
    column->addWidget(progress);

    m_progress.setDuration(300);
    m_progress.setEasingCurve(QEasingCurve::InOutQuad);
    connect(&m_progress, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_shownProgress = value.toDouble();
        m_progressBar->update();
    });
    connect(&settings, &AppSettings::selectedThemeChanged, this, &SetupRail::themeChanged);

    // Expects at least four rows: QList::at() must not be given an index past the end. A change in
    // the number of steps needs a change here.
    setTabOrder(m_rows.at(0), m_rows.at(1));
    setTabOrder(m_rows.at(1), m_rows.at(2));
    setTabOrder(m_rows.at(2), m_rows.at(3));
    // Comes last because it uses the rows, the progress text and the bar. It is not animated, so
    // the rail opens with the bar in place.
    setSteps(current, furthest, false);
}

QLabel* SetupRail::progressLabel() const
{
    return m_progressText;
}

// Brings rows, progress text and bar to the given steps. The rows and the text are refreshed on
// every call, the bar just when its target changes.
void SetupRail::setSteps(SetupStep current, SetupStep furthest, bool animated)
{
    for (SetupRailRow* row : m_rows)
        row->setState(setupRailRowState(row->step(), current, furthest));
    const QString text =
        L10n::tr(QStringLiteral("premium.setup.progress %lld %lld"),
                 QVariantList{L10n::argument(SetupSteps::raw(current) + 1), L10n::argument(SetupSteps::count)});
    m_progressText->setText(text);
    // The name goes on the widget that holds both text and bar, so that the two are described
    // together.
    m_progressText->parentWidget()->setAccessibleName(text);
    const double target = setupProgressFraction(current);
    // With the same target, a running animation carries on instead of starting over. The exact
    // comparison works because the same step gives the same fraction.
    if (target == m_progressTarget)
        return;
    m_progress.stop();
    // Starts from what is shown now, not from the old target, so the bar does not jump when the
    // step changes midway. Stopped at 0.4 on its way to 0.5, it goes on from 0.4 to the new
    // target.
    m_progress.setStartValue(m_shownProgress);
    m_progress.setEndValue(target);
    m_progressTarget = target;
    // A hidden rail skips the animation and takes the final value at once.
    if (animated && isVisible())
        m_progress.start();
    else
        m_shownProgress = target;
    m_progressBar->update();
}

// The colour of numbers and checkmarks on the white discs: black and the accent mixed, so the mark
// keeps a hint of the theme. deep() mixes the same two in another proportion for the discs of the
// remaining steps.
QColor SetupRail::ink(const QColor& accent)
{
    return blendColor(Qt::black, accent, 0.25);
}

QColor SetupRail::deep(const QColor& accent)
{
    return blendColor(Qt::black, accent, 0.62);
}

void SetupRail::themeChanged()
{
    // The glyph keeps its own theme and has to be told. The rail's background and the indicators
    // read the settings when they paint, so for them an update is enough; updating a row repaints
    // the indicator lying on it.
    m_glyph->setTheme(m_settings.selectedTheme());
    update();
    for (SetupRailRow* row : m_rows)
        row->update();
}

void SetupRail::paintEvent(QPaintEvent*)
{
    const OnboardingPaint::ThemeColors colors = OnboardingPaint::themeColors(m_settings.selectedTheme());
    const QColor accent = colors.accent.toColor();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = rect();
    QPainterPath shape;
    shape.addRoundedRect(area, 22, 22);
    painter.save();
    // The field and the rings reach past the rounded corners, so both are clipped to the rail's
    // shape.
    painter.setClipPath(shape);
    OnboardingField::paint(painter, area, accent, colors.glow.toColor(), 0.5);
    // The rings: 320 square, moved 150 right and 150 up from the top-trailing corner.
    const QRectF rings(area.right() - 320 + 150, area.top() - 150, 320, 320);
    OnboardingRings::paint(painter, rings, 6, Qt::white);
    // The connector through the indicators' centres.
    const QRect list = m_list->geometry();
    painter.setPen(Qt::NoPen);
    painter.setBrush(railWhite(0.22));
    // The line is 1.5 wide and starts at 12.25, so its middle is at 13, half of the 26 pixel
    // indicator. It begins 14 below the top of the list and ends 24 above its bottom: in a list
    // 240 high, from 14 to 216. The lower bound of 0 avoids a negative height while the list is
    // very short.
    painter.drawRect(QRectF(list.left() + 12.25, list.top() + 14, 1.5, std::max(0, list.height() - 14 - 24)));
    painter.restore();
    painter.setPen(QPen(railWhite(0.12), 1));
    painter.setBrush(Qt::NoBrush);
    // Half a pixel in, with the radius reduced to match, so the 1 pixel outline lies fully inside
    // the rail.
    painter.drawRoundedRect(area.adjusted(0.5, 0.5, -0.5, -0.5), 21.5, 21.5);
}

SetupPageHeader::SetupPageHeader(SetupStep step, AppSettings& settings, QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    row->addWidget(new OnboardingSymbol(SetupSteps::symbol(step), Onboarding::themeAccent(settings), 44, this), 0,
                   Qt::AlignTop);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(6);
    m_title = new OnboardingLabel(SetupSteps::pageTitle(step), 24, QFont::Bold, true);
    // The letter spacing is set on a copy of the label's own font, which keeps the size and weight
    // given to its constructor.
    QFont font = m_title->font();
    font.setLetterSpacing(QFont::AbsoluteSpacing, -0.4);
    m_title->setFont(font);
    texts->addWidget(m_title);
    texts->addWidget(
        new OnboardingLabel(SetupSteps::pageMessage(step), 13, QFont::Normal, true, OnboardingLabel::Tone::secondary));
    row->addLayout(texts, 1);
    // The update also repaints the symbol lying on the header, so it can take up the new accent.
    connect(&settings, &AppSettings::selectedThemeChanged, this, [this] { update(); });
}

QLabel* SetupPageHeader::titleLabel() const
{
    return m_title;
}

/*
 * Shows the progress of one piece of work in controls that are created once. setState() takes a
 * whole snapshot, stores it with the two actions and derives from it the symbol, the visible
 * buttons, the bar and the texts. setTint() changes the colour separately and keeps the state. The
 * card's background and border are painted from the stored tint.
 */
#include "Workspaces/Devices/DeviceProgressPanel.h"

#include "Shell/Kit/KitEnvironment.h"
#include "Shell/Kit/KitStyle.h"
#include "Shell/Kit/KitText.h"
#include "Support/L10n/L10n.h"
#include "Workspaces/Devices/DeviceTones.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// A progress fraction as the bar shows it: within 0…1, NaN as 0.
double displayedFraction(double fraction)
{
    // Checked before clamping because comparisons with NaN are false, so std::clamp would pass it
    // through and std::lround would have no valid result.
    if (std::isnan(fraction))
        return 0;
    return std::clamp(fraction, 0.0, 1.0);
}

} // namespace

DeviceProgressPanel::DeviceProgressPanel(const QColor& tint, QWidget* parent) : QWidget(parent), m_tint(tint)
{
    using Tone = DeviceDetailModel::Tone;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(10);

    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    m_symbol = new ToneSymbol("arrow.triangle.2.circlepath"_sym, 18, QSize(20, 20), Tone::tint, this);
    m_symbol->setTint(tint);
    header->addWidget(m_symbol, 0, Qt::AlignVCenter);
    m_title = new ToneLabel(QString(), KitText::font(KitStyle::calloutPointSize + 1, QFont::DemiBold),
                            ToneLabel::Role::primary, this);
    m_title->setWordWrap(true);
    header->addWidget(m_title, 1, Qt::AlignVCenter);
    m_cancel = new QPushButton(L10n::tr(QStringLiteral("download.action.cancel")), this);
    m_dismiss = new QPushButton(L10n::tr(QStringLiteral("update.action.close")), this);
    for (QPushButton* button : {m_cancel, m_dismiss}) {
        button->setAutoDefault(false);
        header->addWidget(button, 0, Qt::AlignVCenter);
    }
    // The action is looked up at the moment of the click, so setState() can swap it without
    // reconnecting the button.
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (m_cancelAction)
            m_cancelAction();
    });
    connect(m_dismiss, &QPushButton::clicked, this, [this] {
        if (m_dismissAction)
            m_dismissAction();
    });
    column->addLayout(header);

    m_bar = new QProgressBar(this);
    m_bar->setTextVisible(false);
    m_bar->setFixedHeight(6);
    column->addWidget(m_bar);

    m_stage = new ToneLabel(QString(), KitText::font(KitStyle::calloutPointSize), ToneLabel::Role::secondary, this);
    m_stage->setWordWrap(true);
    m_stage->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    column->addWidget(m_stage);

    m_warningRow = new QWidget(this);
    auto* warning = new QHBoxLayout(m_warningRow);
    warning->setContentsMargins(0, 0, 0, 0);
    warning->setSpacing(6);
    warning->addWidget(new ToneSymbol("cable.connector"_sym, 12, QSize(14, 14), Tone::orange, m_warningRow), 0,
                       Qt::AlignTop);
    m_warning = new ToneLabel(QString(), KitText::font(KitStyle::captionPointSize, QFont::DemiBold),
                              ToneLabel::Role::fixed, m_warningRow);
    m_warning->setFixedColor(KitStyle::orange());
    m_warning->setWordWrap(true);
    warning->addWidget(m_warning, 1);
    column->addWidget(m_warningRow);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    // An empty state hides both buttons and the warning and leaves an indeterminate bar. It needs
    // the widgets created above.
    setState({}, nullptr, nullptr);
    setTint(tint);
}

// Nothing carries over from the previous call: an action left out here is cleared and its button
// hidden, so callers must pass the actions again with each state.
void DeviceProgressPanel::setState(const State& state, std::function<void()> cancel, std::function<void()> dismiss)
{
    using Tone = DeviceDetailModel::Tone;
    m_state = state;
    m_cancelAction = std::move(cancel);
    m_dismissAction = std::move(dismiss);
    if (state.failed)
        m_symbol->setSymbol("exclamationmark.octagon.fill"_sym, Tone::red);
    else if (state.done)
        m_symbol->setSymbol("checkmark.circle.fill"_sym, Tone::green);
    else
        m_symbol->setSymbol("arrow.triangle.2.circlepath"_sym, Tone::tint);
    m_title->setText(state.title);
    m_cancel->setVisible(bool(m_cancelAction));
    m_dismiss->setVisible(bool(m_dismissAction));
    const bool running = !state.failed && !state.done;
    m_bar->setVisible(running);
    // The range is set each time because the work may move between known and unknown progress. A
    // fraction of 0.4237 becomes 424 of 1000 steps and 1.7 becomes 1000; a range of 0 to 0 makes
    // QProgressBar show its busy indicator.
    if (state.fraction) {
        m_bar->setRange(0, barSteps);
        m_bar->setValue(int(std::lround(displayedFraction(*state.fraction) * barSteps)));
    } else {
        m_bar->setRange(0, 0);
    }
    m_stage->setText(state.stage);
    // Both cases set the colour, since the label is reused and would otherwise stay red when a new
    // run follows a failure.
    if (state.failed)
        m_stage->setFixedColor(KitStyle::red());
    else
        m_stage->setRole(ToneLabel::Role::secondary);
    m_warning->setText(state.warning.value_or(QString()));
    // Presence decides and not the text: a warning holding an empty string still shows the row
    // with its symbol.
    m_warningRow->setVisible(state.warning.has_value());
    setAccessibleName(state.title);
    update();
}

// The tint is used in three places: the symbol, the bar's highlight colour and the card, which
// paintEvent() draws from m_tint and which therefore needs the repaint.
void DeviceProgressPanel::setTint(const QColor& tint)
{
    m_tint = tint;
    m_symbol->setTint(tint);
    QPalette palette = m_bar->palette();
    palette.setColor(QPalette::Highlight, tint);
    m_bar->setPalette(palette);
    update();
}

QString DeviceProgressPanel::stateSymbol() const
{
    return m_symbol->symbolName();
}

QLabel* DeviceProgressPanel::stageLabel() const
{
    return m_stage;
}

QLabel* DeviceProgressPanel::warningLabel() const
{
    // Tests the explicit hiding done by setState(), so the label is also returned while the panel
    // itself is not on screen yet.
    return m_warningRow->isHidden() ? nullptr : m_warning;
}

void DeviceProgressPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The one-point pen is centred on the path. Moved in by half a point, the border covers 0 to 1
    // at the edge and is not cut off by the widget.
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath card;
    card.addRoundedRect(shape, 14, 14);
    QColor fill = m_tint;
    fill.setAlphaF(0.06f);
    painter.fillPath(card, fill);
    QColor border = m_tint;
    border.setAlphaF(0.25f);
    painter.setPen(QPen(border, 1));
    painter.drawPath(card);
}

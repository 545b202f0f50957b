/*
 * Lays the page's controls and the status in one box layout that turns from a row into a column
 * when the row no longer fits. Changes to the count, the busy state or the width all lead to
 * arrange(), which compares wideWidth() with the width at hand. The layout is touched only when
 * the answer differs from m_wide, which starts true to match the row built in the constructor.
 */
#include "Shell/Kit/BrowserControls.h"

#include "Shell/Kit/KitEnvironment.h"
#include "Shell/Kit/KitStyle.h"
#include "Shell/Kit/KitText.h"

#include <QBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QResizeEvent>

// Makes controls a child of the bar; null is replaced by an empty widget, so m_controls is never
// null.
BrowserControls::BrowserControls(const QString& countLabel, QWidget* controls, QWidget* parent)
    : QWidget(parent), m_controls(controls ? controls : new QWidget())
{
    m_controls->setParent(this);
    m_status = new QWidget(this);
    auto* status = new QHBoxLayout(m_status);
    status->setContentsMargins(0, 0, 0, 0);
    status->setSpacing(KitStyle::busySpacing);
    m_spinner = new QProgressBar(m_status);
    // A range of 0 to 0 puts the progress bar in its indeterminate state.
    m_spinner->setRange(0, 0);
    m_spinner->setTextVisible(false);
    m_spinner->setFixedSize(16, 16);
    m_spinner->hide();
    status->addWidget(m_spinner);
    m_busyLabel = KitText::label(QString(), KitText::font(KitStyle::captionPointSize), m_status);
    m_busyLabel->hide();
    status->addWidget(m_busyLabel);
    // The layout already adds busySpacing, so this brings the gap before the count to
    // controlsSpacing.
    status->addSpacing(KitStyle::controlsSpacing - KitStyle::busySpacing);
    m_count = KitText::label(countLabel, KitText::font(KitStyle::calloutPointSize), m_status);
    m_count->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    status->addWidget(m_count);

    m_layout = new QBoxLayout(QBoxLayout::LeftToRight, this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(KitStyle::controlsSpacing);
    m_layout->addWidget(m_controls);
    m_layout->addStretch(1);
    m_layout->addSpacing(KitStyle::controlsMinimumGap);
    m_layout->addWidget(m_status, 0, Qt::AlignRight | Qt::AlignVCenter);
    environmentChanged();
}

void BrowserControls::setCountLabel(const QString& text)
{
    m_count->setText(text);
    arrange(width());
}

// Hidden widgets take no room in a layout, so the status changes width here and the row has to be
// checked again.
void BrowserControls::setBusy(bool busy, const std::optional<QString>& busyLabel)
{
    m_spinner->setVisible(busy);
    m_busyLabel->setVisible(busy && busyLabel.has_value());
    m_busyLabel->setText(busyLabel.value_or(QString()));
    arrange(width());
}

void BrowserControls::environmentChanged()
{
    const KitEnvironment environment = KitEnvironment::of(this);
    KitText::setColor(m_count, environment.secondary());
    KitText::setColor(m_busyLabel, environment.secondary());
}

int BrowserControls::wideWidth() const
{
    return m_controls->sizeHint().width() + KitStyle::controlsSpacing + KitStyle::controlsMinimumGap
        + KitStyle::controlsSpacing + m_status->sizeHint().width();
}

// Asks only for the wider of the two parts, as in the column. The row's own minimum would keep a
// parent layout from making the bar narrow enough to stack. With 200 for the controls and 120 for
// the status, the result is 200.
QSize BrowserControls::minimumSizeHint() const
{
    return {std::max(m_controls->minimumSizeHint().width(), m_status->sizeHint().width()),
            QWidget::minimumSizeHint().height()};
}

void BrowserControls::resizeEvent(QResizeEvent* event)
{
    arrange(event->size().width());
    QWidget::resizeEvent(event);
}

void BrowserControls::arrange(int width)
{
    // An exact fit still counts as a row: if it needs 500, a width of 500 keeps it and 499 stacks.
    const bool wide = wideWidth() <= width;
    if (wide == m_wide)
        return;
    m_wide = wide;
    m_layout->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    // In the column an unaligned widget would be given the full width; AlignLeft keeps the
    // controls at their own size.
    m_layout->setAlignment(m_controls, wide ? Qt::Alignment() : Qt::AlignLeft);
}

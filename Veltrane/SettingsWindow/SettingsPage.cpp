/*
 * Lays out a page's header and scrolling column, and turns a request to focus a section into one
 * deferred scroll. Blocks are appended in call order, and cards are later looked up by title in
 * the widget tree. A request is held in m_pendingSection and waits there while the page is hidden;
 * showing the page or setting a section on a visible one starts the zero-delay timer that carries
 * it out.
 */
#include "SettingsWindow/SettingsPage.h"

#include "SettingsWindow/SettingsCard.h"
#include "Shell/Kit/KitEnvironment.h"
#include "Shell/Kit/KitText.h"
#include "Shell/Kit/SurfaceStyle.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

constexpr int columnMaximumWidth = 760;
constexpr int columnPadding = 28;
constexpr int cardSpacing = 28;

// The hairline under the header.
class Divider : public QWidget
{
public:
    explicit Divider(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // Read at paint time, so a repaint after a colour scheme change picks up the new colour.
        const KitEnvironment environment = KitEnvironment::of(this);
        QPainter(this).fillRect(rect(), withOpacity(environment.primary(), environment.isDark() ? 0.14 : 0.1));
    }
};

} // namespace

SettingsPage::SettingsPage(SettingsDestination destination, QWidget* parent)
    : QWidget(parent), m_destination(destination)
{
    const QString title = SettingsDestinations::title(destination);
    setWindowTitle(title);
    setAccessibleName(title);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* header = new QVBoxLayout();
    header->setContentsMargins(30, 26, 30, 24);
    header->setSpacing(8);
    QFont titleFont = KitText::font(28, QFont::DemiBold);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, -0.5);
    m_title = KitText::label(title, titleFont, this);
    m_title->setWordWrap(true);
    m_title->setAccessibleName(title);
    header->addWidget(m_title);
    m_subtitle = KitText::label(SettingsDestinations::subtitle(destination), KitText::font(13), this);
    m_subtitle->setWordWrap(true);
    header->addWidget(m_subtitle);
    outer->addLayout(header);

    m_divider = new Divider(this);
    outer->addWidget(m_divider);

    m_scrollArea = new QScrollArea(this);
    m_scrollArea->setFrameShape(QFrame::NoFrame);
    m_scrollArea->setWidgetResizable(true);
    m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scrollArea->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget();
    content->setAutoFillBackground(false);
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(columnPadding, columnPadding, columnPadding, columnPadding);
    row->setSpacing(0);
    auto* column = new QWidget(content);
    column->setMaximumWidth(columnMaximumWidth);
    m_column = new QVBoxLayout(column);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(cardSpacing);
    // The column grows to its maximum before the stretch takes the rest: in a 1000-wide viewport,
    // 944 remain inside the padding, 760 for the column and 184 for the stretch. Top alignment
    // keeps a short column from being spread over the height.
    row->addWidget(column, 1, Qt::AlignTop);
    row->addStretch(0);
    m_scrollArea->setWidget(content);
    outer->addWidget(m_scrollArea, 1);

    m_scrollTurn.setSingleShot(true);
    // A zero interval fires once control is back in the event loop, not inside the call that
    // started it.
    m_scrollTurn.setInterval(0);
    connect(&m_scrollTurn, &QTimer::timeout, this, &SettingsPage::scrollToPendingSection);
    environmentChanged();
}

// No separate list of cards is kept: card() finds them by type, so a card nested in another block
// is found too.
void SettingsPage::addCard(SettingsCard* card)
{
    addBlock(card);
}

void SettingsPage::addBlock(QWidget* block)
{
    m_column->addWidget(block);
}

SettingsCard* SettingsPage::card(const QString& title) const
{
    // The search is recursive, and the first match wins if two cards share a title.
    for (SettingsCard* card : m_scrollArea->widget()->findChildren<SettingsCard*>()) {
        if (card->title() == title)
            return card;
    }
    return nullptr;
}

void SettingsPage::setFocusedSection(const std::optional<QString>& section)
{
    // A newer section replaces a scroll that has not run yet.
    m_scrollTurn.stop();
    m_pendingSection = section;
    // A hidden page just keeps the request, and showEvent() starts the timer. No section cancels a
    // waiting scroll and starts nothing.
    if (section && isVisible())
        m_scrollTurn.start();
}

void SettingsPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_pendingSection)
        m_scrollTurn.start();
}

void SettingsPage::scrollToPendingSection()
{
    // Checked before the request is taken, so a page hidden before the timer fires keeps it for
    // its next showing.
    if (!m_pendingSection || !isVisible())
        return;
    // Taking the request clears it, so showing the page again doesn't repeat the scroll, even if
    // no card matched.
    const std::optional<QString> section = std::exchange(m_pendingSection, std::nullopt);
    SettingsCard* target = card(*section);
    if (!target)
        return;
    // Pending layout work first, so the card's place and the scroll range are current.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const int top = target->mapTo(m_scrollArea->widget(), QPoint(0, 0)).y();
    // The scroll bar clamps the value: with content 1000 high in a 600-high viewport the maximum
    // is 400, so a card at 700 scrolls to 400 and ends up below the top.
    m_scrollArea->verticalScrollBar()->setValue(top);
}

void SettingsPage::environmentChanged()
{
    const KitEnvironment environment = KitEnvironment::of(this);
    KitText::setColor(m_title, environment.primary());
    KitText::setColor(m_subtitle, environment.secondary());
}

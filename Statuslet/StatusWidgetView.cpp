/*
 * Shows one entry on one of two stacked pages, a snapshot page or an empty notice. The constructor
 * builds both pages, then colours and fills them; after that setEntry() stores a copy of the entry
 * and applyTexts() picks the page and its texts. Colours take a separate path: a palette change
 * reaches changeEvent(), which runs applyColors() without touching the texts. OneLineLabel and
 * SymbolView paint themselves from a stored colour, while the QLabel parts get theirs through
 * their palettes.
 */
#include "Statuslet/StatusWidgetView.h"

#include "Support/L10n/L10n.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace Statuslet {

namespace {

constexpr int contentMargin = 14;
constexpr int emptyInset = 8;

// Starts from the widget's present palette so that its other roles keep their values.
void setTextColor(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

QLabel* plainLabel(const QFont& font, QWidget* parent)
{
    auto* label = new QLabel(parent);
    // QLabel otherwise guesses the format, and text that looks like markup would be rendered as
    // rich text.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    return label;
}

} // namespace

OneLineLabel::OneLineLabel(QWidget* parent) : QWidget(parent)
{
    // Ignored across: the layout gives the label whatever width is left, and a long title cannot
    // widen the widget. Fixed down: the height stays that of one line.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void OneLineLabel::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    // The size hint depends on the text, so the layout has to be told as well as the painting.
    updateGeometry();
    update();
}

// Worked out afresh on each call because the cut depends on the current width. paintEvent() draws
// this same result, so what a caller reads here is what is on screen. A "\r\n" pair shows as two
// spaces.
QString OneLineLabel::shownText() const
{
    // Line breaks in a title would start a second line; they show as spaces.
    QString flat = m_text;
    flat.replace(u'\n', u' ').replace(u'\r', u' ').replace(QChar::LineSeparator, u' ');
    return fontMetrics().elidedText(flat, Qt::ElideRight, width());
}

void OneLineLabel::setColor(const QColor& color)
{
    m_color = color;
    update();
}

QSize OneLineLabel::sizeHint() const
{
    return {fontMetrics().horizontalAdvance(m_text), fontMetrics().height()};
}

// A minimum width of 0 lets the label shrink below its text, which is then cut instead of pushing
// its neighbours.
QSize OneLineLabel::minimumSizeHint() const
{
    return {0, fontMetrics().height()};
}

void OneLineLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(m_color);
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shownText());
}

SymbolView::SymbolView(Symbol symbol, int side, QWidget* parent) : QWidget(parent), m_symbol(symbol)
{
    setFixedSize(side, side);
}

void SymbolView::setColor(const QColor& color)
{
    m_color = color;
    update();
}

void SymbolView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintSymbol(painter, m_symbol, rect(), m_color);
}

StatusWidgetView::StatusWidgetView(QWidget* parent) : QWidget(parent)
{
    m_pages = new QStackedLayout(this);
    // Both pages must exist before applyColors() and applyTexts(), which use the child pointers
    // without checking them.
    buildSnapshotPage();
    buildEmptyPage();
    m_pages->addWidget(m_snapshotPage);
    m_pages->addWidget(m_emptyPage);
    applyColors();
    applyTexts();
}

void StatusWidgetView::buildSnapshotPage()
{
    m_snapshotPage = new QWidget(this);
    auto* stack = new QVBoxLayout(m_snapshotPage);
    stack->setContentsMargins(contentMargin, contentMargin, contentMargin, contentMargin);
    stack->setSpacing(8);

    auto* header = new QHBoxLayout();
    header->setSpacing(6);
    m_headerSymbol = new SymbolView(Symbol::arrowDownCircleFill, 14, m_snapshotPage);
    m_headerText = new OneLineLabel(m_snapshotPage);
    m_headerText->setFont(WidgetFonts::caption());
    header->addWidget(m_headerSymbol, 0, Qt::AlignVCenter);
    // The stretch of 1 gives the text all the width beside the symbol; its size policy asks for
    // none by itself.
    header->addWidget(m_headerText, 1, Qt::AlignVCenter);
    stack->addLayout(header);

    m_headline = plainLabel(WidgetFonts::title2(), m_snapshotPage);
    m_headline->setWordWrap(true);
    stack->addWidget(m_headline);
    // The loop variable is a reference to the array's pointer, so each assignment fills m_titles
    // itself.
    for (OneLineLabel*& title : m_titles) {
        title = new OneLineLabel(m_snapshotPage);
        title->setFont(WidgetFonts::caption2());
        stack->addWidget(title);
    }
    // Takes up the spare height, which keeps the footer at the bottom whether or not title rows
    // are visible.
    stack->addStretch(1);

    auto* footer = new QHBoxLayout();
    footer->setSpacing(10);
    auto* library = new QHBoxLayout();
    library->setSpacing(4);
    m_librarySymbol = new SymbolView(Symbol::externalDrive, 12, m_snapshotPage);
    m_libraryCount = plainLabel(WidgetFonts::caption2(), m_snapshotPage);
    library->addWidget(m_librarySymbol, 0, Qt::AlignVCenter);
    library->addWidget(m_libraryCount, 0, Qt::AlignVCenter);
    footer->addLayout(library);

    // Symbol and count share one parent widget, so applyTexts() hides or shows both with a single
    // call.
    m_failed = new QWidget(m_snapshotPage);
    auto* failed = new QHBoxLayout(m_failed);
    // A layout set on a widget brings the style's default margins; without this the failed count
    // would not line up with the library count beside it.
    failed->setContentsMargins(0, 0, 0, 0);
    failed->setSpacing(4);
    m_failedSymbol = new SymbolView(Symbol::exclamationMarkTriangle, 12, m_failed);
    m_failedCount = plainLabel(WidgetFonts::caption2(), m_failed);
    failed->addWidget(m_failedSymbol, 0, Qt::AlignVCenter);
    failed->addWidget(m_failedCount, 0, Qt::AlignVCenter);
    footer->addWidget(m_failed);
    footer->addStretch(1);
    stack->addLayout(footer);
}

void StatusWidgetView::buildEmptyPage()
{
    m_emptyPage = new QWidget(this);
    auto* stack = new QVBoxLayout(m_emptyPage);
    stack->setContentsMargins(emptyInset, emptyInset, emptyInset, emptyInset);
    stack->setSpacing(6);
    // This stretch and the equal one at the end share the spare height and centre the notice
    // vertically.
    stack->addStretch(1);
    m_emptySymbol = new SymbolView(Symbol::clockArrowCirclePath, 24, m_emptyPage);
    stack->addWidget(m_emptySymbol, 0, Qt::AlignHCenter);
    m_emptyTitle = plainLabel(WidgetFonts::callout(), m_emptyPage);
    m_emptyMessage = plainLabel(WidgetFonts::caption2(), m_emptyPage);
    for (QLabel* label : {m_emptyTitle, m_emptyMessage}) {
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        stack->addWidget(label);
    }
    stack->addStretch(1);
}

void StatusWidgetView::setEntry(const Entry& entry)
{
    m_entry = entry;
    applyTexts();
}

bool StatusWidgetView::showsSnapshot() const
{
    return m_pages->currentWidget() == m_snapshotPage;
}

void StatusWidgetView::applyTexts()
{
    // Returns before the snapshot page is touched: its old texts stay in place but hidden, and are
    // set again before that page is next shown.
    if (!m_entry.snapshot) {
        m_emptyTitle->setText(L10n::tr(QStringLiteral("widget.empty.title")));
        m_emptyMessage->setText(L10n::tr(QStringLiteral("widget.empty.message")));
        m_pages->setCurrentWidget(m_emptyPage);
        return;
    }
    const WidgetSnapshot& snapshot = *m_entry.snapshot;
    m_headerText->setText(L10n::tr(QStringLiteral("Veltrane")));

    // Stays 0 unless downloads are active, so titles in a snapshot without active downloads are
    // not shown.
    qsizetype titleRows = 0;
    // The first matching case wins: 3 active and 5 updates give the in-progress headline, 0 active
    // and 5 updates the updates one. All cases share one label, so each also sets its own font.
    if (snapshot.activeCount > 0) {
        m_headline->setFont(WidgetFonts::title2());
        m_headline->setText(L10n::tr(QStringLiteral("widget.active_format"), snapshot.activeCount));
        // The title list may be shorter or longer than the count suggests: 3 active with 1 title
        // gives one row, with 3 titles two rows.
        titleRows = qMin<qsizetype>(snapshot.activeTitles.size(), maximumTitleRows);
    } else if (snapshot.updatesAvailable > 0) {
        m_headline->setFont(WidgetFonts::title3());
        // One update is said in the singular ("1 update"), which the format cannot do.
        m_headline->setText(snapshot.updatesAvailable == 1
                                ? L10n::tr(QStringLiteral("widget.updates_one"))
                                : L10n::tr(QStringLiteral("widget.updates_format"), snapshot.updatesAvailable));
    } else {
        m_headline->setFont(WidgetFonts::callout());
        m_headline->setText(L10n::tr(QStringLiteral("widget.up_to_date")));
    }
    for (int row = 0; row < maximumTitleRows; ++row) {
        // The row test comes first and keeps at() inside the list. Unused rows are emptied as well
        // as hidden, so no title from an earlier entry remains in them.
        m_titles[row]->setText(row < titleRows ? snapshot.activeTitles.at(row) : QString());
        m_titles[row]->setVisible(row < titleRows);
    }

    m_libraryCount->setText(L10n::tr(QStringLiteral("%lld"), snapshot.libraryCount));
    m_failedCount->setText(L10n::tr(QStringLiteral("%lld"), snapshot.failedCount));
    m_failed->setVisible(snapshot.failedCount > 0);
    // The page is switched last, once its texts belong to the new entry.
    m_pages->setCurrentWidget(m_snapshotPage);
}

bool StatusWidgetView::isDark() const
{
    // A window colour of #202020 has a lightness of about 0.13 and counts as dark; #efefef, at
    // about 0.94, counts as light.
    return palette().color(QPalette::Window).lightnessF() < 0.5;
}

void StatusWidgetView::applyColors()
{
    // Setting the children's palettes sends them (not this view) palette changes.
    m_applyingColors = true;
    const WidgetColors colors = WidgetColors::forScheme(isDark());
    m_headerSymbol->setColor(colors.primary);
    m_headerText->setColor(colors.primary);
    setTextColor(m_headline, colors.primary);
    for (OneLineLabel* title : m_titles)
        title->setColor(colors.secondary);
    m_librarySymbol->setColor(colors.secondary);
    setTextColor(m_libraryCount, colors.secondary);
    m_failedSymbol->setColor(colors.orange);
    setTextColor(m_failedCount, colors.orange);
    m_emptySymbol->setColor(colors.secondary);
    setTextColor(m_emptyTitle, colors.primary);
    setTextColor(m_emptyMessage, colors.secondary);
    // From here on changeEvent() reacts to palette changes again; while the flag was set it did
    // not start this method anew.
    m_applyingColors = false;
    update();
}

void StatusWidgetView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The scheme is looked up at each paint, so the background needs no stored colour; the
    // update() in applyColors() is what brings it up to date.
    painter.fillRect(rect(), WidgetColors::forScheme(isDark()).background);
}

void StatusWidgetView::changeEvent(QEvent* event)
{
    // Only the recolouring is skipped while colours are being applied; the base class still gets
    // the event.
    if (event->type() == QEvent::PaletteChange && !m_applyingColors)
        applyColors();
    QWidget::changeEvent(event);
}

} // namespace Statuslet

/*
 * Shows the entries a settings search found as a list of button rows, or an empty state when there
 * are none. setEntries takes in each new set: it deletes the old rows and dividers, builds new
 * ones and refreshes the colours. Pressing a row, by mouse or key, ends in its clicked signal,
 * which is passed on as chosen with the row's entry. Labels hold their colours and have to be
 * given new ones in environmentChanged, while the painted parts look theirs up at each paint.
 */
#include "SettingsWindow/SettingsSearchResults.h"

#include "SettingsWindow/SettingsSymbols.h"
#include "Shell/Kit/KitEnvironment.h"
#include "Shell/Kit/KitStyle.h"
#include "Shell/Kit/KitText.h"
#include "Shell/Kit/SurfaceStyle.h"
#include "Support/L10n/L10n.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr int rowPadding = 18;
// The symbol and the chevron are painted, not child widgets; these widths are used both to keep
// room for them in the row's layout and to place them in paintEvent, so the two stay in step.
constexpr int symbolFrame = 26;
constexpr int chevronFrame = 12;

// The hairline between two results, or under the header.
class ResultsDivider : public QWidget
{
public:
    ResultsDivider(int indent, QWidget* parent) : QWidget(parent), m_indent(indent) { setFixedHeight(1); }
    int indent() const { return m_indent; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const KitEnvironment environment = KitEnvironment::of(this);
        // Only the left edge moves in; the line runs to the right edge of the widget.
        QPainter(this).fillRect(rect().adjusted(m_indent, 0, 0, 0),
                                withOpacity(environment.primary(), environment.isDark() ? 0.14 : 0.1));
    }

private:
    int m_indent;
};

// The rounded box the rows sit in: the control background.
class ResultsBox : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 10, 10);
        painter.fillPath(path, KitStyle::controlBackground(KitEnvironment::of(this).isDark()));
    }
};

// Makes a label for use inside a row: it wraps, so its height depends on the width it gets, and it
// leaves the mouse to the row.
QLabel* wrappedLabel(const QString& text, const QFont& font, QWidget* parent)
{
    QLabel* label = KitText::label(text, font, parent);
    label->setWordWrap(true);
    // Without this the label, not the row, would be the widget the pointer acts on wherever there
    // is text.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Inside a button a label would take the button's text role, not the colour it is given.
    label->setForegroundRole(QPalette::WindowText);
    return label;
}

} // namespace

// --- SettingsResultRow -------------------------------------------------------------------

SettingsResultRow::SettingsResultRow(const SettingsSearchEntry& entry, QWidget* parent)
    : QAbstractButton(parent), m_entry(entry)
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_title = wrappedLabel(entry.title, KitText::font(14, QFont::Medium), this);
    m_detail = wrappedLabel(entry.detail, KitText::font(12), this);
    m_page = wrappedLabel(SettingsDestinations::title(entry.destination), KitText::font(11, QFont::Medium), this);
    // The button's own text is never set, as the labels show it, so assistive tools need the name
    // and description given here.
    setAccessibleName(entry.title);
    setAccessibleDescription(entry.detail + QLatin1Char('\n') + m_page->text());

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(rowPadding, rowPadding, rowPadding, rowPadding);
    row->setSpacing(14);
    // Room for the symbol, which paintEvent draws.
    row->addSpacing(symbolFrame);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(5);
    texts->addWidget(m_title);
    texts->addWidget(m_detail);
    texts->addWidget(m_page);
    // The texts take all the width that is left, which pushes the room for the chevron to the far
    // edge.
    row->addLayout(texts, 1);
    row->addSpacing(chevronFrame);
    // Comes last because it colours the three labels, which must exist by then.
    environmentChanged();
}

QSize SettingsResultRow::sizeHint() const
{
    return layout()->sizeHint();
}

QSize SettingsResultRow::minimumSizeHint() const
{
    return layout()->minimumSize();
}

// A narrower row wraps its texts onto more lines and needs more height; the layout works this out
// with the margins included.
int SettingsResultRow::heightForWidth(int width) const
{
    return layout()->totalHeightForWidth(width);
}

void SettingsResultRow::environmentChanged()
{
    const KitEnvironment environment = KitEnvironment::of(this);
    KitText::setColor(m_title, environment.primary());
    KitText::setColor(m_detail, environment.secondary());
    KitText::setColor(m_page, environment.accent());
    // The symbol, the chevron and the focus ring take their colours while painting, so they need a
    // repaint rather than a new value.
    update();
}

// Paints from back to front: the hover or pressed tint, the focus ring, then the two symbols. The
// labels are children and so are drawn above all of it.
void SettingsResultRow::paintEvent(QPaintEvent*)
{
    const KitEnvironment environment = KitEnvironment::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A pressed row gets the stronger tint whether or not the pointer is still over it.
    if (isDown() || underMouse())
        painter.fillRect(rect(), withOpacity(environment.primary(), isDown() ? 0.08 : 0.04));
    if (hasFocus()) {
        painter.setPen(QPen(environment.accent(), 1.5));
        painter.setBrush(Qt::NoBrush);
        // The pen is 1.5 wide and centred on the outline, so an inset of 2 leaves the ring 1.25
        // away from the edge and unclipped.
        painter.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 8, 8);
    }
    const qreal ratio = devicePixelRatioF();
    // Centres the 17 pixel symbol in its frame: (26 - 17) / 2 is 4 in whole numbers, so it starts
    // at x = 18 + 4 = 22, and at y = 19.
    const QRect symbol(rowPadding + (symbolFrame - 17) / 2, rowPadding + 1, 17, 17);
    painter.drawPixmap(symbol,
                       SettingsSymbols::pixmap(SettingsDestinations::symbol(m_entry.destination), environment.accent(),
                                               symbol.width(), ratio));
    // Placed from the right edge: in a row 600 wide it starts at 600 - 18 - 12 = 570 and ends 18
    // short of the edge.
    const QRect chevron(width() - rowPadding - chevronFrame, rowPadding + 3, chevronFrame, chevronFrame);
    painter.drawPixmap(chevron,
                       SettingsSymbols::pixmap("chevron.right"_sym, environment.tertiary(), chevron.width(), ratio));
}

void SettingsResultRow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Shows the row pressed for a moment and emits clicked after that, not within this call.
        // Other keys, Space among them, go on to the base class.
        animateClick();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void SettingsResultRow::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    // The tint depends on underMouse, so entering and leaving each ask for a repaint.
    update();
}

void SettingsResultRow::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    update();
}

// --- SettingsSearchResults ---------------------------------------------------------------

SettingsSearchResults::SettingsSearchResults(QWidget* parent) : QWidget(parent)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* header = new QVBoxLayout();
    header->setContentsMargins(30, 30, 30, 30);
    header->setSpacing(8);
    m_title = KitText::label(L10n::tr(QStringLiteral("redesign.settings.search.title")),
                             KitText::font(28, QFont::DemiBold), this);
    m_title->setWordWrap(true);
    m_count = KitText::label(QString(), KitText::font(KitStyle::calloutPointSize), this);
    header->addWidget(m_title);
    header->addWidget(m_count);
    outer->addLayout(header);
    // Spans the full width and is not put in m_dividers, so setEntries leaves it in place.
    outer->addWidget(new ResultsDivider(0, this));

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // Keeps the content as wide as the viewport, so long texts wrap instead of running out of
    // sight; there is no horizontal scroll bar to reach them with.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    // Has no parent until setWidget below hands it to the scroll area, which then owns it.
    auto* content = new QWidget();
    content->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* boxPadding = new QVBoxLayout();
    boxPadding->setContentsMargins(24, 24, 24, 24);
    m_list = new ResultsBox(content);
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(0);
    boxPadding->addWidget(m_list);
    column->addLayout(boxPadding);

    m_empty = new QWidget(content);
    auto* empty = new QVBoxLayout(m_empty);
    empty->setContentsMargins(50, 50, 50, 50);
    empty->setSpacing(12);
    m_emptyIcon = new QLabel(m_empty);
    m_emptyIcon->setAlignment(Qt::AlignCenter);
    m_emptyTitle = KitText::label(L10n::tr(QStringLiteral("redesign.settings.search.empty.title")),
                                  KitText::font(13, QFont::DemiBold), m_empty);
    m_emptyDetail = KitText::label(L10n::tr(QStringLiteral("redesign.settings.search.empty.detail")),
                                   KitText::font(KitStyle::calloutPointSize), m_empty);
    for (QLabel* label : {m_emptyTitle, m_emptyDetail}) {
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignCenter);
    }
    empty->addWidget(m_emptyIcon);
    empty->addWidget(m_emptyTitle);
    empty->addWidget(m_emptyDetail);
    column->addWidget(m_empty);
    // Takes up the spare height, so a short list stays at the top.
    column->addStretch(1);
    m_scroll->setWidget(content);
    outer->addWidget(m_scroll, 1);
    // Starts in the empty state. It has to come after all the widgets are made, since it sets the
    // count, the visibility and the first colours.
    setEntries({});
}

void SettingsSearchResults::setEntries(const QList<SettingsSearchEntry>& entries)
{
    // Deletes at once, which also takes the widgets out of the layout; pointers got earlier from
    // rows() or dividers() are dead after this.
    qDeleteAll(m_rows);
    qDeleteAll(m_dividers);
    m_rows.clear();
    m_dividers.clear();
    for (qsizetype i = 0; i < entries.size(); ++i) {
        // A divider goes in before each row but the first, so three entries get two.
        if (i > 0) {
            auto* divider = new ResultsDivider(dividerIndent, m_list);
            m_listLayout->addWidget(divider);
            m_dividers.append(divider);
        }
        auto* row = new SettingsResultRow(entries[i], m_list);
        // The entry is passed by reference and lives in the row: a receiver that needs it after
        // the rows are replaced must keep a copy.
        connect(row, &QAbstractButton::clicked, this, [this, row] { Q_EMIT chosen(row->entry()); });
        m_listLayout->addWidget(row);
        m_rows.append(row);
    }
    m_count->setText(L10n::tr(QStringLiteral("redesign.settings.search.count %lld"), entries.size()));
    // Of the box and the empty state, exactly one shows.
    m_list->setVisible(!entries.isEmpty());
    m_empty->setVisible(entries.isEmpty());
    // Tab visits the rows in their order, after whatever comes before the results.
    for (qsizetype i = 1; i < m_rows.size(); ++i)
        setTabOrder(m_rows[i - 1], m_rows[i]);
    environmentChanged();
}

void SettingsSearchResults::environmentChanged()
{
    const KitEnvironment environment = KitEnvironment::of(this);
    KitText::setColor(m_title, environment.primary());
    KitText::setColor(m_count, environment.secondary());
    KitText::setColor(m_emptyTitle, environment.primary());
    KitText::setColor(m_emptyDetail, environment.secondary());
    // The colour is part of the pixmap, so a new one is made at each change.
    m_emptyIcon->setPixmap(
        SettingsSymbols::pixmap("magnifyingglass"_sym, environment.tertiary(), 28, m_emptyIcon->devicePixelRatioF()));
    for (SettingsResultRow* row : m_rows)
        row->environmentChanged();
}

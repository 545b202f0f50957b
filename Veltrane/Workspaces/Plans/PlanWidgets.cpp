/*
 * Measures labels through shared caches and supplies the styling and visibility helpers of the
 * plan views. A MeasuredLabel describes its current state as a key, and rememberedMeasure returns
 * the value stored for that key or has QLabel measure and stores the answer. The key is rebuilt at
 * every request, so a changed text or font just leads to another entry and nothing needs
 * invalidating. The caches are function statics without a lock and rely on widgets being used on
 * the GUI thread, as Qt requires.
 */
#include "Workspaces/Plans/PlanWidgets.h"

#include "Shell/Kit/KitText.h"
#include "Shell/Kit/SymbolCatalog.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHash>
#include <QPushButton>

namespace {

// What a label's measures depend on, besides the width asked for.
struct LabelMeasureKey
{
    QString text;
    QString font;
    int dpi = 0;
    int format = 0;
    int alignment = 0;
    int interaction = 0;
    bool wraps = false;
    // Filled from whether the label has a buddy, since QLabel then treats an ampersand as a
    // shortcut mark, which changes the text's width.
    bool mnemonic = false;
    int direction = 0;
    int frame = 0;
    int margin = 0;
    int indent = 0;
    QMargins contents;
    QSize minimum;
    int maximumWidth = 0;
    int width = 0; // the width asked for; sizeOnlyWidth for the size hints

    // Compares every field, so a setting left out of the hash still keeps two entries apart. A new
    // field that affects size has to be filled in measureKey too.
    bool operator==(const LabelMeasureKey&) const = default;
};

// Size hints do not depend on a width asked for, so their keys all carry this one negative value.
constexpr int sizeOnlyWidth = -1;

size_t qHash(const LabelMeasureKey& key, size_t seed = 0)
{
    // Hashes part of the key. Labels that differ only in, say, margin or DPI share a hash and are
    // told apart by operator==.
    return qHashMulti(seed, key.text, key.font, key.width, key.maximumWidth, key.alignment, key.wraps);
}

LabelMeasureKey measureKey(const QLabel& label, int width)
{
    return {label.text(),
            label.font().key(),
            label.logicalDpiY(),
            int(label.textFormat()),
            int(label.alignment()),
            int(label.textInteractionFlags()),
            label.wordWrap(),
            label.buddy() != nullptr,
            int(label.layoutDirection()),
            label.frameWidth(),
            label.margin(),
            label.indent(),
            label.contentsMargins(),
            label.minimumSize(),
            label.maximumWidth(),
            width};
}

// Few distinct texts are shown at once; the cache starts again rather than grow without end.
constexpr qsizetype labelMeasureLimit = 4096;

// The returned reference points into the hash and holds only until the next insert or clear, so
// callers must copy the value out at once.
template<typename Value, typename Measure>
const Value& rememberedMeasure(QHash<LabelMeasureKey, Value>& cache, LabelMeasureKey&& key, Measure&& measure)
{
    auto found = cache.constFind(key);
    if (found != cache.constEnd())
        return *found;
    if (cache.size() >= labelMeasureLimit)
        cache.clear();
    return *cache.insert(std::move(key), measure());
}

} // namespace

namespace PlanWidgets {

struct MeasuredLabel::Sizes
{
    QSize preferred;
    QSize minimum;
};

const MeasuredLabel::Sizes& MeasuredLabel::sizes() const
{
    static QHash<LabelMeasureKey, Sizes> cache;
    // Polishing can change the font, so it has to come before the key is taken; otherwise sizes of
    // the polished font could be filed under the unpolished one.
    ensurePolished();
    return rememberedMeasure(cache, measureKey(*this, sizeOnlyWidth),
                             [this] { return Sizes{QLabel::sizeHint(), QLabel::minimumSizeHint()}; });
}

QSize MeasuredLabel::sizeHint() const
{
    return sizes().preferred;
}

QSize MeasuredLabel::minimumSizeHint() const
{
    return sizes().minimum;
}

int MeasuredLabel::heightForWidth(int width) const
{
    if (!wordWrap())
        return QLabel::heightForWidth(width);
    static QHash<LabelMeasureKey, int> cache;
    return rememberedMeasure(cache, measureKey(*this, width), [this, width] { return QLabel::heightForWidth(width); });
}

QLabel* label(const QString& text, const QFont& font, QWidget* parent)
{
    auto* label = new MeasuredLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(font);
    return label;
}

void setShown(QWidget* widget, bool shown)
{
    // isHidden tells the widget's own state. isVisible is also false under a hidden parent and
    // would set off a needless show.
    if (widget->isHidden() == shown)
        widget->setVisible(shown);
}

void makeProminent(QPushButton* button, const QColor& tint)
{
    QColor dimmed = tint;
    dimmed.setAlphaF(0.35f);
    // darker(125) divides the colour's HSV value by 1.25, so 200 becomes 160. The disabled fill
    // needs HexArgb, because the plain name() drops the alpha.
    button->setStyleSheet(
        QStringLiteral(
            "QPushButton { background: %1; color: white; border: none; border-radius: 6px; padding: 5px 12px; }"
            "QPushButton:pressed { background: %2; }"
            "QPushButton:focus { border: 2px solid %3; }"
            "QPushButton:disabled { background: %4; color: rgba(255, 255, 255, 170); }")
            .arg(tint.name(), tint.darker(125).name(), tint.lighter(150).name(), dimmed.name(QColor::HexArgb)));
}

QLabel* ToneLabels::add(QLabel* label, PlanPresentation::Tone tone)
{
    // Adding sets no colour; the label gets it at the next apply. The pointer is not owned, so the
    // label must outlive every later apply.
    m_labels.append({label, tone});
    return label;
}

void ToneLabels::apply(bool dark) const
{
    for (const auto& [label, tone] : m_labels)
        KitText::setColor(label, PlanPresentation::color(tone, dark));
}

SymbolLabel::SymbolLabel(const QFont& font, bool wraps, QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    m_icon = new QLabel(this);
    m_icon->setAccessibleName(QString());
    // The square follows the font: a line height of 18 gives a side of 16. setContent reads this
    // fixed width back as the size to draw the symbol at.
    const int side = QFontMetrics(font).height() - 2;
    m_icon->setFixedSize(side, side);
    m_text = label(QString(), font, this);
    m_text->setWordWrap(wraps);
    row->addWidget(m_icon, 0, wraps ? Qt::AlignTop : Qt::AlignVCenter);
    row->addWidget(m_text, wraps ? 1 : 0);
    if (!wraps)
        row->addStretch(0);
}

void SymbolLabel::setContent(const QString& text, SymbolName symbol, const QColor& color)
{
    if (m_text->text() != text)
        m_text->setText(text);
    // The pixmap is drawn again only when the symbol or the colour differs, so repeating the same
    // content does not render it anew.
    if (m_symbol.view() != symbol.view() || m_color != color) {
        m_symbol = symbol;
        m_color = color;
        m_icon->setPixmap(SymbolCatalog::pixmap(symbol, color, m_icon->width(), devicePixelRatioF()));
    }
    KitText::setColor(m_text, color);
    setAccessibleName(text);
}

} // namespace PlanWidgets

#include "Workspaces/Plans/PlanWidgets.h"

#include "Shell/Kit/KitText.h"
#include "Shell/Kit/SymbolCatalog.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPushButton>

namespace PlanWidgets {

void makeProminent(QPushButton* button, const QColor& tint)
{
    QColor dimmed = tint;
    dimmed.setAlphaF(0.35f);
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
    const int side = QFontMetrics(font).height() - 2;
    m_icon->setFixedSize(side, side);
    m_text = KitText::label(QString(), font, this);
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
    if (m_symbol.view() != symbol.view() || m_color != color) {
        m_symbol = symbol;
        m_color = color;
        m_icon->setPixmap(SymbolCatalog::pixmap(symbol, color, m_icon->width(), devicePixelRatioF()));
    }
    KitText::setColor(m_text, color);
    setAccessibleName(text);
}

} // namespace PlanWidgets

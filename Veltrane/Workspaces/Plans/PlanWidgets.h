#pragma once

#include "Shell/Kit/SymbolName.h"
#include "Workspaces/Plans/PlanPresentation.h"

#include <QColor>
#include <QLabel>
#include <QList>
#include <QString>

#include <utility>

class QPushButton;
class QWidget;

// Small pieces the plan views share.
namespace PlanWidgets {

inline constexpr double headlinePointSize = 13;
inline constexpr double caption2PointSize = 9;

// Shows or hides `widget` only when that changes what it will be: a child that is already
// to be shown (made under a hidden parent) is left alone, since an explicit show would
// polish it and lay it out at its first, meaningless size before the page lays it out again.
void setShown(QWidget* widget, bool shown);

// A plain-text label (as `KitText::label` makes) whose sizes are measured once for every
// label of the same text, font and settings, and kept: the cards repeat the same texts and
// fonts, and a wrapped label is otherwise laid out afresh each time a layout asks its
// height for a width, many times a pass.
class MeasuredLabel : public QLabel
{
public:
    explicit MeasuredLabel(QWidget* parent = nullptr) : QLabel(parent) {}

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;

private:
    struct Sizes;
    const Sizes& sizes() const;
};

QLabel* label(const QString& text, const QFont& font, QWidget* parent = nullptr);

// The accent's fill under white text (the bordered-prominent look); dimmed while disabled.
void makeProminent(QPushButton* button, const QColor& tint);
// Labels coloured by a tone, coloured again for the scheme when the environment changes.
class ToneLabels
{
public:
    QLabel* add(QLabel* label, PlanPresentation::Tone tone);
    void apply(bool dark) const;

private:
    QList<std::pair<QLabel*, PlanPresentation::Tone>> m_labels;
};

// A label of a symbol and a text in one colour, in `font`; the text wraps when asked.
class SymbolLabel : public QWidget
{
public:
    SymbolLabel(const QFont& font, bool wraps, QWidget* parent = nullptr);
    void setContent(const QString& text, SymbolName symbol, const QColor& color);
    QLabel* textLabel() const { return m_text; }

private:
    QLabel* m_icon;
    QLabel* m_text;
    SymbolName m_symbol;
    QColor m_color;
};

} // namespace PlanWidgets

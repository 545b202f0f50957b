#pragma once

#include "Shell/Kit/KitEnvironment.h"
#include "Shell/Kit/SymbolName.h"

#include <QAbstractButton>

#include <optional>

// A filter chip: an optional symbol, a title and an optional count badge on a capsule, the
// tint's fill when selected, a faint neutral fill otherwise that brightens on hover.
class BrowserFilterChip : public QAbstractButton
{
    Q_OBJECT

public:
    struct Colors
    {
        QColor foreground;
        QColor fill;
        QColor border; // transparent when selected
        QColor countForeground;
        QColor countFill;
    };

    BrowserFilterChip(const QString& title, std::optional<SymbolName> symbol, std::optional<int> count, bool isSelected,
                      const QColor& tint, QWidget* parent = nullptr);

    static Colors colors(bool selected, bool hovered, std::optional<int> count, const QColor& tint,
                         const KitEnvironment& environment);
    // Leading and trailing padding.
    static int leadingPadding(bool hasSymbol);
    static int trailingPadding(bool hasCount);
    // "title" without a count, otherwise "title, count".
    static QString accessibleLabel(const QString& title, std::optional<int> count);

    // Shows another title, symbol, count, selection or tint in place (a bar that follows
    // its model keeps its chips instead of making new ones).
    void setState(const QString& title, std::optional<SymbolName> symbol, std::optional<int> count, bool isSelected,
                  const QColor& tint);

    bool isSelected() const { return m_selected; }
    std::optional<int> count() const { return m_count; }
    bool isHovered() const { return m_hovered; }
    // The width the title needs and the width it has.
    int titleNeededWidth() const;
    int titleAvailableWidth() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool hitButton(const QPoint& position) const override;

private:
    QFont titleFont() const;
    QString countText() const;
    int countWidth() const;

    QString m_title;
    std::optional<SymbolName> m_symbol;
    std::optional<int> m_count;
    bool m_selected;
    QColor m_tint;
    bool m_hovered = false;
};

#pragma once

#include "Shell/Kit/PaintedTextReporting.h"

#include <QColor>
#include <QFont>
#include <QToolButton>

// The pill that opens a facet or sort menu: a symbol, one or more text pieces and a small
// chevron on a capsule. Active (a facet away from its default) draws it in the tint;
// otherwise a faint neutral fill that brightens on hover. Opens its menu on click, Space
// or Return.
class CatalogPillButton : public QToolButton, public PaintedTextReporting
{
    Q_OBJECT

public:
    enum class Ink { primary, secondary, tertiary };
    struct Piece
    {
        QString text;
        QFont font;
        Ink ink = Ink::primary;
    };

    explicit CatalogPillButton(QWidget* parent = nullptr);

    // Replaces what the pill shows; the tooltip and accessible name become `label`.
    void setContent(const QString& symbol, const QList<Piece>& pieces, const QString& label);
    void setActive(bool active);
    void setTint(const QColor& tint);
    bool isActive() const { return m_active; }
    QString labelText() const { return m_label; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    QList<PaintedText> paintedTexts() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QList<QRect> pieceRects() const;

    QString m_symbol;
    QList<Piece> m_pieces;
    QString m_label;
    bool m_active = false;
    QColor m_tint = QColor(10, 132, 255);
};

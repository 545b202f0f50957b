#pragma once

#include "Shell/Kit/SymbolName.h"

#include <QColor>
#include <QWidget>

#include <optional>

// A symbol image centred in a fixed frame: drawn `side` points square in its tint, or in the
// environment's secondary colour when it has none (read at every paint, so it follows the
// colour scheme). Decorative: hidden from assistive technology.
class SymbolView : public QWidget
{
    Q_OBJECT

public:
    SymbolView(SymbolName symbol, int side, QSize frame, std::optional<QColor> tint = std::nullopt,
               QWidget* parent = nullptr);

    QString symbolName() const { return m_symbol.toString(); }
    // Shows another symbol in the same frame.
    void setSymbol(SymbolName symbol)
    {
        m_symbol = symbol;
        update();
    }
    std::optional<QColor> tint() const { return m_tint; }
    // A view that shows a changing state draws another symbol or tint in place.
    void setSymbol(SymbolName symbol, std::optional<QColor> tint);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SymbolName m_symbol;
    int m_side;
    std::optional<QColor> m_tint;
};

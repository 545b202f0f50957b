#pragma once

#include "Shell/Kit/SymbolName.h"

#include <QColor>
#include <QWidget>

// The companion's symbol on a rounded tile: the symbol `side` points square in `tint`,
// centred on a continuous rounded square of `frame` points filled with `tint` at
// `fillOpacity`. Decorative: hidden from assistive technology.
class CompanionSymbolTile : public QWidget
{
    Q_OBJECT

public:
    CompanionSymbolTile(SymbolName symbol, int side, int frame, double cornerRadius, double fillOpacity,
                        QWidget* parent = nullptr);

    void setTint(const QColor& tint);
    QColor tint() const { return m_tint; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SymbolName m_symbol;
    int m_side;
    double m_cornerRadius;
    double m_fillOpacity;
    QColor m_tint;
};

#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

// The square tile at the head of the plan cards, the template cards and the overview's plan
// rows: the symbol (17 points, semibold look) in the tint, centred on a 40-point square of
// the tint at 0.12 with rounded corners of 11. Decorative: hidden from assistive technology.
// Symbol and tint change in place.
class PlanSymbolTile : public QWidget
{
    Q_OBJECT

public:
    static constexpr int side = 40;
    static constexpr int symbolSide = 17;
    static constexpr double cornerRadius = 11;
    static constexpr double fillOpacity = 0.12;

    PlanSymbolTile(const QString& symbol, const QColor& tint, QWidget* parent = nullptr);

    void setSymbol(const QString& symbol);
    void setTint(const QColor& tint);
    const QString& symbol() const { return m_symbol; }
    const QColor& tint() const { return m_tint; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    QColor m_tint;
};

#pragma once

#include "Settings/AppTheme.h"
#include "Settings/ColorScheme.h"

#include <QColor>
#include <QVariantAnimation>
#include <QWidget>

class QPainter;

// The application's emblem at any size: a rounded tile in the theme's colours with a gloss,
// a soft glow, a white download glyph (an arrow over a tray with three lights) and a thin
// border, over a drop shadow in the theme's colour. A theme change fades the colours over
// 0.25 s.
class AppGlyphIcon : public QWidget
{
    Q_OBJECT

public:
    AppGlyphIcon(AppTheme theme, ColorScheme scheme, double side, double shadowStrength, QWidget* parent = nullptr);

    static QColor primaryColor(AppTheme theme);
    static QColor secondaryColor(AppTheme theme);
    static double cornerRadius(double side) { return 0.2237 * side; }
    // 0.006 of the side, but at least 0.5.
    static double borderWidth(double side);

    // Draws the tile, glow, glyph and border in the square `tile` (no shadow).
    static void paintTile(QPainter& painter, const QRectF& tile, const QColor& primary, const QColor& secondary,
                          ColorScheme scheme);
    // The whole icon drawn into a transparent image of `side` plus room for the shadow.
    static QImage render(AppTheme theme, ColorScheme scheme, double side, double shadowStrength);

    void setTheme(AppTheme theme);
    void setScheme(ColorScheme scheme);
    AppTheme theme() const { return m_theme; }
    // The shadow reaches past the tile: the widget is larger than `side` by this margin.
    static int shadowMargin(double side);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AppTheme m_theme;
    ColorScheme m_scheme;
    double m_side;
    double m_shadowStrength;
    QColor m_primary;
    QColor m_secondary;
    QVariantAnimation m_fade;
    QColor m_fromPrimary, m_fromSecondary;
};

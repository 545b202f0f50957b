#pragma once

#include "Shell/Kit/KitThemed.h"
#include "Shell/Kit/SymbolName.h"

#include <QColor>
#include <QLabel>
#include <QWidget>

#include <functional>
#include <optional>

class AppSettings;
class QPainter;
class QTimer;

// The presentation pieces of the first-run screens. They draw what they are given and take
// no input. A colour that follows the theme is a ColorSource, asked at every paint, so a
// theme chosen anywhere recolours an open screen at its next repaint (the pages repaint on
// the settings' theme signal).
namespace Onboarding {

using ColorSource = std::function<QColor()>;
ColorSource fixedColor(const QColor& color);
// The accent of the theme the settings hold at the time of the call.
ColorSource themeAccent(const AppSettings& settings);
QColor accentOf(const AppSettings& settings);

} // namespace Onboarding

// A plain-text label of the first-run screens in a system font of `pointSize`, wrapping
// when asked. Its colour is the environment's primary or secondary colour, or a source of
// its own, applied again whenever the window's environment changes and when it is shown.
class OnboardingLabel : public QLabel, public KitThemed
{
    Q_OBJECT

public:
    enum class Tone { primary, secondary };

    OnboardingLabel(const QString& text, double pointSize, QFont::Weight weight = QFont::Normal, bool wraps = false,
                    Tone tone = Tone::primary, QWidget* parent = nullptr);

    void setColorSource(Onboarding::ColorSource color);
    void environmentChanged() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    Tone m_tone;
    Onboarding::ColorSource m_color;
};

// The card surface of the first-run screens: the control background in a rounded
// rectangle, the tint over it at 0.09 (selected) or 0.04, and an inside border (see
// OnboardingPaint::cardBorder). The caller lays the content out on it.
class OnboardingCard : public QWidget
{
    Q_OBJECT

public:
    OnboardingCard(double cornerRadius, std::optional<Onboarding::ColorSource> tint, bool selected,
                   QWidget* parent = nullptr);

    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    void setTint(std::optional<Onboarding::ColorSource> tint);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_radius;
    std::optional<Onboarding::ColorSource> m_tint;
    bool m_selected;
};

// A symbol at 0.44 × size on a size × size rounded square of the tint at 0.13 (corner
// radius 0.3 × size). Decorative.
class OnboardingSymbol : public QWidget
{
    Q_OBJECT

public:
    OnboardingSymbol(SymbolName symbol, Onboarding::ColorSource tint, int size, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SymbolName m_symbol;
    Onboarding::ColorSource m_tint;
    int m_size;
};

// A symbol drawn in a colour asked at every paint, centred in a fixed frame; optionally on
// a filled circle or rounded square behind it. Decorative.
class OnboardingGlyph : public QWidget
{
    Q_OBJECT

public:
    enum class Plate { none, circle, roundedSquare };

    OnboardingGlyph(SymbolName symbol, int side, QSize frame, Onboarding::ColorSource color, QWidget* parent = nullptr);

    void setSymbol(SymbolName symbol);
    void setColor(Onboarding::ColorSource color);
    // The plate behind the symbol: `fill` at every paint, `radius` for a rounded square.
    void setPlate(Plate plate, Onboarding::ColorSource fill, double radius = 0);
    QString symbolName() const { return m_symbol.toString(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SymbolName m_symbol;
    int m_side;
    Onboarding::ColorSource m_color;
    Plate m_plate = Plate::none;
    Onboarding::ColorSource m_plateFill;
    double m_plateRadius = 0;
};

// The eyebrow (upper case, in the theme's accent), the title and the message of the
// welcome screen, stacked with 10 points between them.
class OnboardingHeading : public QWidget
{
    Q_OBJECT

public:
    OnboardingHeading(const std::optional<QString>& eyebrow, const QString& title, const QString& message,
                      double titleSize, AppSettings& settings, QWidget* parent = nullptr);

    QLabel* eyebrowLabel() const { return m_eyebrow; }

private:
    void recolor();

    AppSettings& m_settings;
    QLabel* m_eyebrow = nullptr;
};

// The themed backdrop: a diagonal gradient through OnboardingPaint::fieldStops, the accent
// glowing from the bottom-trailing corner and white light from the top-leading one.
class OnboardingField : public QWidget
{
    Q_OBJECT

public:
    OnboardingField(Onboarding::ColorSource tint, Onboarding::ColorSource accent, double depth,
                    QWidget* parent = nullptr);

    // The same drawing into `area` of another widget's painter.
    static void paint(QPainter& painter, const QRectF& area, const QColor& tint, const QColor& accent, double depth);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Onboarding::ColorSource m_tint;
    Onboarding::ColorSource m_accent;
    double m_depth;
};

// Concentric rounded squares (OnboardingPaint::rings), 1 point wide. Takes no clicks.
class OnboardingRings : public QWidget
{
    Q_OBJECT

public:
    OnboardingRings(int count, Onboarding::ColorSource color, QWidget* parent = nullptr);

    // The same drawing into `area` of another widget's painter.
    static void paint(QPainter& painter, const QRectF& area, int count, const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_count;
    Onboarding::ColorSource m_color;
};

// A capsule ticket of the artwork: a symbol on a white disc, a title and a detail in white,
// on a translucent dark capsule with a fine white border. Never wraps: a long title widens it.
class OnboardingTicket : public QWidget
{
    Q_OBJECT

public:
    OnboardingTicket(SymbolName symbol, const QString& title, const QString& detail, Onboarding::ColorSource tint,
                     QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

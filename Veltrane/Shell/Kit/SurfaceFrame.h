#pragma once

#include "Shell/Kit/SurfaceStyle.h"

#include <QWidget>

#include <optional>

// A widget drawn on one of the two surfaces: a card (PremiumSurface) or chrome with its
// shadow (ChromeSurface). The caller gives it a layout and content; it adds no padding and
// does not clip. The shadow of a chrome surface is painted in a margin around the shape that
// the frame keeps free (shadowMargins()).
class SurfaceFrame : public QWidget
{
    Q_OBJECT

public:
    enum class Kind { card, chrome };

    SurfaceFrame(Kind kind, double cornerRadius, QWidget* parent = nullptr);

    void setTint(const std::optional<QColor>& tint);
    SurfaceStyle currentStyle() const;
    Kind kind() const { return m_kind; }
    double cornerRadius() const { return m_cornerRadius; }
    // The shape: the widget less the margin kept for the shadow.
    QRectF shapeRect() const;
    QMargins shadowMargins() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Kind m_kind;
    double m_cornerRadius;
    std::optional<QColor> m_tint;
};

// The card surface.
class PremiumSurface : public SurfaceFrame
{
    Q_OBJECT
public:
    explicit PremiumSurface(double cornerRadius, QWidget* parent = nullptr)
        : SurfaceFrame(Kind::card, cornerRadius, parent)
    {
    }
};

// The chrome surface, with an optional tint for its border.
class ChromeSurface : public SurfaceFrame
{
    Q_OBJECT
public:
    ChromeSurface(double cornerRadius, std::optional<QColor> tint, QWidget* parent = nullptr)
        : SurfaceFrame(Kind::chrome, cornerRadius, parent)
    {
        setTint(tint);
    }
};

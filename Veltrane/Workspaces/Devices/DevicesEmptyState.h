#pragma once

#include "Shell/Kit/SurfaceFrame.h"

#include <QColor>

class ToneSymbol;

// The card the devices page shows while no device is connected: a cable on a tinted
// circle, a title, a message and three tips (cable, trust, modes).
class DevicesEmptyState : public PremiumSurface
{
    Q_OBJECT

public:
    explicit DevicesEmptyState(const QColor& tint, QWidget* parent = nullptr);

    void setTint(const QColor& tint);

private:
    QWidget* m_circle;
    ToneSymbol* m_symbol;
};

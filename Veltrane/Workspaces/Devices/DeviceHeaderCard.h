#pragma once

#include "Devices/ConnectedDeviceSession.h"
#include "Shell/Kit/SurfaceFrame.h"

#include <QColor>

class DeviceModeChip;
class ToneLabel;
class ToneSymbol;

// The top card of the device detail: the device's symbol in white on a tile shaded from
// the tint toward black, the name with the mode chip, the identity line (selectable) and
// the mode line.
class DeviceHeaderCard : public PremiumSurface
{
    Q_OBJECT

public:
    explicit DeviceHeaderCard(QWidget* parent = nullptr);

    void update(const ConnectedDeviceSession& session, const QString& displayName,
                const std::optional<QString>& catalogName);
    void setTint(const QColor& tint);

    DeviceModeChip* chip() const { return m_chip; }
    QString nameText() const;
    QString identityText() const;
    QString modeText() const;

private:
    QWidget* m_tile;
    ToneSymbol* m_symbol;
    ToneLabel* m_name;
    DeviceModeChip* m_chip;
    ToneLabel* m_identity;
    ToneLabel* m_mode;
};

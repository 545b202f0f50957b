#pragma once

#include "Devices/ConnectedDeviceMode.h"
#include "Workspaces/Devices/DeviceDetailModel.h"

#include <QMargins>
#include <QWidget>

class ToneLabel;
class ToneSymbol;

// The coloured badge naming a device's mode (DeviceDetailModel::chip): a symbol and the
// title on a faint capsule of the mode's colour, at its natural size. Compact in the device
// rows (smaller type, insets 7 by 3), full in the detail header (insets 9 by 5).
class DeviceModeChip : public QWidget
{
    Q_OBJECT

public:
    DeviceModeChip(ConnectedDeviceMode mode, bool isAttached, bool compact, QWidget* parent = nullptr);

    void setMode(ConnectedDeviceMode mode, bool isAttached);

    bool isCompact() const { return m_compact; }
    QString title() const;
    QString symbolName() const;
    DeviceDetailModel::Tone tone() const { return m_look.tone; }
    QMargins insets() const;
    QFont titleFont() const;

    static constexpr double compactPointSize = 9;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_compact;
    DeviceDetailModel::ChipLook m_look;
    ToneSymbol* m_symbol;
    ToneLabel* m_title;
};

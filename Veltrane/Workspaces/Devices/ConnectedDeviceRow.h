#pragma once

#include "Devices/ConnectedDeviceSession.h"

#include <QAbstractButton>
#include <QColor>

#include <functional>

class DeviceModeChip;
class BusySpinner;
class ToneLabel;
class ToneSymbol;

// One selectable device of the devices page's strip: the device's symbol on a small tile,
// its name and a second line, then its mode chip, or a small busy indicator in its place
// while work runs on it. A selected row is tinted; a departed device's row is drawn at 0.6
// opacity. A button: Space or a click runs `select`.
class ConnectedDeviceRow : public QAbstractButton
{
    Q_OBJECT

public:
    ConnectedDeviceRow(const ConnectedDeviceSession& session, const QString& name, const QString& subtitle,
                       bool isSelected, bool isBusy, const QColor& tint, std::function<void()> select,
                       QWidget* parent = nullptr);

    // Updates the row in place for a new state of its device.
    void update(const ConnectedDeviceSession& session, const QString& name, const QString& subtitle, bool isSelected,
                bool isBusy);
    void setTint(const QColor& tint);

    bool isSelected() const { return m_selected; }
    bool isBusy() const { return m_busy; }
    // 1 while the device is attached, 0.6 once it has departed.
    double opacity() const { return m_opacity; }
    DeviceModeChip* chip() const { return m_chip; }
    BusySpinner* busyIndicator() const { return m_busyIndicator; }

    static constexpr double departedOpacity = 0.6;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<void()> m_select;
    QColor m_tint;
    bool m_selected = false;
    bool m_busy = false;
    double m_opacity = 1;
    ToneSymbol* m_symbol;
    ToneLabel* m_name;
    ToneLabel* m_subtitle;
    DeviceModeChip* m_chip;
    BusySpinner* m_busyIndicator;
};

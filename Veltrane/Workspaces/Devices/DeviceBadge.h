#pragma once

#include "Workspaces/Devices/DeviceDetailModel.h"

#include <QColor>
#include <QLabel>

// A small capsule label of the restore card: its text in the caption-2 size, semibold, in
// its tone's colour on the same colour at 0.12, at its natural size.
class DeviceBadge : public QLabel
{
    Q_OBJECT

public:
    explicit DeviceBadge(QWidget* parent = nullptr);

    void setBadge(const DeviceDetailModel::Badge& badge, const QColor& tint);
    DeviceDetailModel::Tone tone() const { return m_tone; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor currentColor() const;

    DeviceDetailModel::Tone m_tone = DeviceDetailModel::Tone::secondary;
    QColor m_tint;
};

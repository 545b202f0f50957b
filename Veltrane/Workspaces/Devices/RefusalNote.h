#pragma once

#include "Devices/DeviceRefusal.h"

#include <QWidget>

class ToneLabel;

// Why an action is refused: an info symbol and the refusal's note, wrapping. Updated in
// place with setRefusal().
class RefusalNote : public QWidget
{
    Q_OBJECT

public:
    explicit RefusalNote(DeviceRefusal refusal, QWidget* parent = nullptr);

    void setRefusal(DeviceRefusal refusal);
    DeviceRefusal refusal() const { return m_refusal; }
    QString text() const;

private:
    DeviceRefusal m_refusal;
    ToneLabel* m_text;
};

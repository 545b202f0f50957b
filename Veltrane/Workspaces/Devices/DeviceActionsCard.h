#pragma once

#include "Devices/DeviceRefusal.h"
#include "Shell/Kit/SurfaceFrame.h"
#include "Workspaces/Devices/DeviceDetailModel.h"

#include <QColor>
#include <QList>

#include <functional>
#include <optional>

class QPushButton;
class RefusalNote;
class ToneLabel;
class ToneSymbol;

// The other actions of the device detail (pair, backup, revive as the mode allows), each a
// row with its symbol, title, detail and a button disabled while the hub refuses it, and
// the card's note when Apple Configurator is missing. Rows are made once and reused.
class DeviceActionsCard : public PremiumSurface
{
    Q_OBJECT

public:
    struct Row
    {
        DeviceDetailModel::Action action;
        std::optional<DeviceRefusal> refusal;
    };

    explicit DeviceActionsCard(std::function<void(const DeviceDetailModel::Action&)> perform,
                               QWidget* parent = nullptr);

    void update(const QList<Row>& rows, const QColor& tint);

    // The shown actions' kinds, and their buttons, in order.
    QList<DeviceOperation::Kind> shownKinds() const;
    QList<QPushButton*> shownButtons() const;
    QStringList shownDetails() const;
    RefusalNote* refusalNote() const;

    static constexpr int maximumRows = 2;

private:
    struct RowWidgets
    {
        QWidget* widget = nullptr;
        ToneSymbol* symbol = nullptr;
        ToneLabel* title = nullptr;
        ToneLabel* detail = nullptr;
        QPushButton* button = nullptr;
    };

    std::function<void(const DeviceDetailModel::Action&)> m_perform;
    QList<RowWidgets> m_rowWidgets;
    QList<Row> m_rows;
    RefusalNote* m_note;
};

#pragma once

#include "Shell/Kit/KitThemed.h"
#include "Shell/Kit/SymbolName.h"

#include <QString>
#include <QWidget>

class QLabel;
class SymbolView;
class ToggleSwitch;

// One on/off setting: its symbol, its title above a wrapped explanation, and a switch at
// the trailing edge. The row only shows; the page binds the switch (ToggleBinding) to its
// setting. A disabled switch cannot be changed while the texts stay readable; assistive
// technology reads the title, the switch's state and the detail.
class SettingsToggleRow : public QWidget, public KitThemed
{
    Q_OBJECT

public:
    SettingsToggleRow(const QString& title, const QString& detail, SymbolName symbol, QWidget* parent = nullptr);

    ToggleSwitch* toggle() const { return m_switch; }
    // The switch alone; one inside a disabled area stays disabled either way.
    void setSwitchDisabled(bool disabled);
    // Another symbol in the same place (a state the row shows).
    void setSymbol(SymbolName symbol);
    SymbolView* symbolView() const { return m_symbol; }

    QLabel* titleLabel() const { return m_title; }
    QLabel* detailLabel() const { return m_detail; }

    void environmentChanged() override;

private:
    QLabel* m_title;
    QLabel* m_detail;
    ToggleSwitch* m_switch;
    SymbolView* m_symbol;
};

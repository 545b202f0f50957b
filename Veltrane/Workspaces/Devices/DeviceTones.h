#pragma once

#include "Shell/Kit/KitEnvironment.h"
#include "Shell/Kit/KitThemed.h"
#include "Workspaces/Devices/DeviceDetailModel.h"

#include <QColor>
#include <QLabel>
#include <QWidget>

#include <optional>

namespace DeviceTones {

// The colour of a tone in `environment`; `tint` for Tone::tint.
QColor color(DeviceDetailModel::Tone tone, const KitEnvironment& environment, const QColor& tint);
QColor purple();

} // namespace DeviceTones

// A plain-text label of the device views whose colour follows the window's scheme: the
// primary or secondary label colour, or a fixed colour. It recolours itself when the
// environment changes and whenever it is shown, so a label made after the window set its
// environment is never left in the default colour.
class ToneLabel : public QLabel, public KitThemed
{
    Q_OBJECT

public:
    enum class Role { primary, secondary, fixed };

    ToneLabel(const QString& text, const QFont& font, Role role, QWidget* parent = nullptr);

    void setRole(Role role);
    // A fixed colour (Role::fixed).
    void setFixedColor(const QColor& color);
    void environmentChanged() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    Role m_role;
    QColor m_fixed;
};

// A symbol drawn `side` points square, centred in its fixed frame, in a tone's colour (read
// at every paint). Decorative: hidden from assistive technology.
class ToneSymbol : public QWidget
{
    Q_OBJECT

public:
    ToneSymbol(SymbolName symbol, int side, QSize frame, DeviceDetailModel::Tone tone, QWidget* parent = nullptr);

    void setSymbol(SymbolName symbol, DeviceDetailModel::Tone tone);
    void setTint(const QColor& tint);
    // A colour of its own instead of the tone's (white on the header tile).
    void setColor(const QColor& color);
    QString symbolName() const { return m_symbol.toString(); }
    DeviceDetailModel::Tone tone() const { return m_tone; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SymbolName m_symbol;
    int m_side;
    DeviceDetailModel::Tone m_tone;
    QColor m_tint;
    std::optional<QColor> m_color;
};

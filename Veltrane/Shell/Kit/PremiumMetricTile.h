#pragma once

#include "Shell/Kit/KitThemed.h"
#include "Shell/Kit/SurfaceFrame.h"
#include "Shell/Kit/SymbolName.h"

#include <optional>

class FittedTextLabel;
class QLabel;

// A number with its name on a card: a caption row (symbol in the tint, title, secondary),
// the value large on one line (shrinking to 75 % before it is cut), and an optional detail
// that wraps. At least 112 points high, as wide as it is given.
class PremiumMetricTile : public PremiumSurface, public KitThemed
{
    Q_OBJECT

public:
    PremiumMetricTile(const QString& title, const QString& value, SymbolName symbol, const QColor& tint,
                      const std::optional<QString>& detail = std::nullopt, QWidget* parent = nullptr);

    FittedTextLabel* valueLabel() const { return m_value; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* detailLabel() const { return m_detail; } // null without a detail

    void environmentChanged() override;

private:
    QLabel* m_title;
    FittedTextLabel* m_value;
    QLabel* m_detail = nullptr;
};

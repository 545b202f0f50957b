#pragma once

#include "Shell/Kit/KitThemed.h"
#include "Shell/Kit/SurfaceFrame.h"
#include "Workspaces/Catalog/OpenInTidewellButton.h"

class CompanionSymbolTile;
class QLabel;

// A card that presents the companion application Tidewell: its symbol on a tile in `tint`,
// its name, a line on what it does and the button that opens it (or its web page). The
// devices page shows it for a Mac, in its tint.
class TidewellCard : public PremiumSurface, public KitThemed
{
    Q_OBJECT

public:
    TidewellCard(CompanionAccess companion, const QColor& tint, QWidget* parent = nullptr);

    void setTint(const QColor& tint);

    CompanionSymbolTile* symbolTile() const { return m_tile; }
    QLabel* nameLabel() const { return m_name; }
    QLabel* messageLabel() const { return m_message; }
    OpenInTidewellButton* openButton() const { return m_button; }

    void environmentChanged() override;

private:
    CompanionSymbolTile* m_tile;
    QLabel* m_name;
    QLabel* m_message;
    OpenInTidewellButton* m_button;
};

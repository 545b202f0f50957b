#pragma once

#include <QStringView>

// Whether an IPSW file name belongs to a product type such as "iPad13,1", ignoring letter
// case: with every ".ipsw" removed, one of its "_"-separated pieces is the product type,
// or a piece that lists several ("iPad13,1,iPad13,2") names it in one of its consecutive
// pairs. "iPhone15,2_17.0_21A329_Restore.ipsw" matches "iPhone15,2";
// "iPhone15,20_17.0_21A329_Restore.ipsw" does not.
bool firmwareFileNameMatchesIdentifier(QStringView fileName, QStringView identifier);

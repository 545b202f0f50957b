#pragma once

#include <QStringView>

// Numeric text order: runs of ASCII digits compare by their value (leading zeros do not
// count), every other character compares by its UTF-16 code unit. No locale, no case
// folding. Used to order versions ("17.10" after "17.9") and builds ("21B80" after "21B74").
namespace NumericStringOrder {

// Negative when a sorts before b, 0 when they are equal in this order, positive otherwise.
int compare(QStringView a, QStringView b);

inline bool less(QStringView a, QStringView b)
{
    return compare(a, b) < 0;
}

} // namespace NumericStringOrder

#pragma once

#include <QString>
#include <QStringView>

// Plain text order: both texts in canonical composition (NFC), then Unicode scalar by
// scalar. No locale, no case folding, digits as characters. Not interchangeable with the
// localised or the numeric order.
namespace PlainStringOrder {

// Negative when a sorts before b, 0 when they are canonically equal, positive otherwise.
int compare(const QString& a, const QString& b);

inline bool less(const QString& a, const QString& b)
{
    return compare(a, b) < 0;
}

struct Less
{
    bool operator()(const QString& a, const QString& b) const { return less(a, b); }
};

} // namespace PlainStringOrder

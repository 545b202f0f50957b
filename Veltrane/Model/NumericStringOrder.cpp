/*
 * Walks both texts in step, comparing digit runs as numbers and other characters by code unit,
 * until a difference or an end is found.
 */
#include "Model/NumericStringOrder.h"

namespace {

bool isAsciiDigit(QChar c)
{
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

} // namespace

namespace NumericStringOrder {

int compare(QStringView a, QStringView b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (isAsciiDigit(a[i]) && isAsciiDigit(b[j])) {
            // Skip leading zeros, then the longer run is the larger number; equal lengths
            // compare digit by digit.
            while (i < a.size() && a[i] == u'0')
                ++i;
            while (j < b.size() && b[j] == u'0')
                ++j;
            qsizetype endA = i;
            qsizetype endB = j;
            while (endA < a.size() && isAsciiDigit(a[endA]))
                ++endA;
            while (endB < b.size() && isAsciiDigit(b[endB]))
                ++endB;
            const qsizetype lengthA = endA - i;
            const qsizetype lengthB = endB - j;
            // Comparing lengths avoids converting to an integer, so a long run cannot overflow.
            // "17.10" against "17.9" has runs of 2 and 1 digits, giving 1.
            if (lengthA != lengthB)
                return lengthA < lengthB ? -1 : 1;
            for (; i < endA; ++i, ++j) {
                if (a[i] != b[j])
                    return a[i].unicode() < b[j].unicode() ? -1 : 1;
            }
            // Both indexes now stand just past their runs. "0" and "00" get here with length 0 and
            // count as equal.
            continue;
        }
        if (a[i] != b[j])
            return a[i].unicode() < b[j].unicode() ? -1 : 1;
        ++i;
        ++j;
    }
    // The text with something left sorts later: "17" against "17.1" gives -1.
    const bool aLeft = i < a.size();
    const bool bLeft = j < b.size();
    if (aLeft == bLeft)
        return 0;
    return aLeft ? 1 : -1;
}

} // namespace NumericStringOrder

#pragma once

#include <QCollator>

// The order a file browser gives names: letters without regard to case in the current
// locale's order, runs of digits by their numeric value ("iPad 9" before "iPad 10").
// Not interchangeable with NumericStringOrder (no locale, case-sensitive) or plain text
// order.
namespace LocalizedStandardOrder {

// A collator for the current locale, case-insensitive and numeric. The C locale (a bare
// service environment) collates code unit by code unit and ignores the numeric mode, so
// there English stands in for it: same letter order, digit runs by value.
// A QCollator is not safe to share between threads; make one per use or per thread.
QCollator collator();

} // namespace LocalizedStandardOrder

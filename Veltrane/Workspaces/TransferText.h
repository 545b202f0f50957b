#pragma once

#include "Model/DownloadProgressDetails.h"
#include "Support/Json/Date.h"

#include <QString>

// The texts of a download's progress as its card shows them, and the short relative dates
// of the overview. A fraction is clamped to 0…1 (NaN as 0) before it is shown; the stored
// value stays as it came.
namespace TransferText {

// The whole percentage of a fraction, truncated: 0.426 gives 42, NaN 0, 1.3 100.
int percentValue(double fraction);
// "42%", localised.
QString percentText(double fraction);
// "1.2 GB / 6.4 GB" in the shared byte-count style.
QString byteText(const DownloadProgressDetails& details);
// What is left of a transfer at its rate: "2 min, 5 sec" below an hour, "1 hr, 12 min"
// from 3600 s on (units that are zero are left out); "—" when the rate is not above 0,
// everything is written, or the estimate is not a finite positive number.
QString timeRemainingText(const DownloadProgressDetails& details);
// The same for a number of seconds; "—" when it is not finite and above 0.
QString durationText(double seconds);
// How long ago `when` was, seen from `now`: "now" below a minute (and for a moment ahead
// of `now`), then minutes, hours and days.
QString relativeDateText(const Date& when, const Date& now);

} // namespace TransferText

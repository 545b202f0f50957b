/*
 * Turns progress figures and dates into localised texts and keeps no state of its own. The time
 * remaining is worked out from bytes and rate, then worded by durationText. Values that are not
 * finite or are too large are dealt with before they are cast to an integer, because such a cast
 * is undefined in C++.
 */
#include "Workspaces/TransferText.h"

#include "Model/LockedByteCountFormatter.h"
#include "Support/L10n/L10n.h"

#include <QStringList>

#include <cmath>

namespace {

const QString emDash = QStringLiteral("\u2014");

} // namespace

namespace TransferText {

int percentValue(double fraction)
{
    // NaN needs its own test: it fails both comparisons and would otherwise reach the cast.
    if (std::isnan(fraction) || fraction <= 0)
        return 0;
    if (fraction >= 1)
        return 100;
    // Truncating keeps 100 for a finished transfer: 0.999 gives 99.
    return int(std::trunc(fraction * 100));
}

QString percentText(double fraction)
{
    return L10n::tr(QStringLiteral("premium.transfer.percent %lld"), percentValue(fraction));
}

QString byteText(const DownloadProgressDetails& details)
{
    LockedByteCountFormatter& formatter = FirmwareStorage::byteCountFormatter();
    return formatter.string(details.bytesWritten) + QStringLiteral(" / ")
        + formatter.string(details.totalBytesExpected);
}

QString durationText(double seconds)
{
    if (!std::isfinite(seconds) || seconds <= 0)
        return emDash;
    // Whole seconds, as the platform's formatter counts them; far beyond any real transfer
    // the count saturates instead of overflowing.
    const qint64 whole = seconds >= 9.0e15 ? qint64(9.0e15) : qint64(seconds);
    QStringList parts;
    // From an hour on the seconds are dropped: 3725 gives 1 hour and 2 minutes, 3600 just 1 hour.
    if (seconds >= 3600) {
        const qint64 hours = whole / 3600;
        const qint64 minutes = (whole % 3600) / 60;
        parts.append(L10n::tr(QStringLiteral("premium.transfer.time.hours %lld"), hours));
        if (minutes > 0)
            parts.append(L10n::tr(QStringLiteral("premium.transfer.time.minutes %lld"), minutes));
    } else {
        const qint64 minutes = whole / 60;
        const qint64 rest = whole % 60;
        if (minutes > 0)
            parts.append(L10n::tr(QStringLiteral("premium.transfer.time.minutes %lld"), minutes));
        // Zero seconds are left out after minutes, so 120 gives only 2 minutes. Without minutes
        // they stay, or 0.4 would give an empty text.
        if (rest > 0 || minutes == 0)
            parts.append(L10n::tr(QStringLiteral("premium.transfer.time.seconds %lld"), rest));
    }
    return parts.join(QStringLiteral(", "));
}

QString timeRemainingText(const DownloadProgressDetails& details)
{
    // Written as a negation so that a NaN rate is turned away too. Past this line the divisor and
    // the bytes left are both above 0.
    if (!(details.bytesPerSecond > 0) || details.bytesWritten >= details.totalBytesExpected)
        return emDash;
    const double seconds = double(details.totalBytesExpected - details.bytesWritten) / details.bytesPerSecond;
    return durationText(seconds);
}

QString relativeDateText(const Date& when, const Date& now)
{
    const double elapsed = now.secondsSinceReferenceDate - when.secondsSinceReferenceDate;
    if (!std::isfinite(elapsed) || elapsed < 60)
        return L10n::tr(QStringLiteral("premium.relative.now"));
    if (elapsed < 3600)
        return L10n::tr(QStringLiteral("premium.relative.minutes %lld"), qint64(elapsed / 60));
    // Units are cut off, not rounded: 7199 seconds are still 1 hour.
    if (elapsed < 86400)
        return L10n::tr(QStringLiteral("premium.relative.hours %lld"), qint64(elapsed / 3600));
    // The cap keeps the cast below within range for any finite difference.
    const double days = std::min(elapsed / 86400, 1.0e9);
    return L10n::tr(QStringLiteral("premium.relative.days %lld"), qint64(days));
}

} // namespace TransferText

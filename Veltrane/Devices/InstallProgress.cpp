/*
 * Builds install progress values and turns them into text. Each factory starts from a value that
 * holds only its kind and fills in that kind's payload unchecked, so odd numbers are dealt with
 * only when status() formats them. statusText() resolves that key and its arguments to words,
 * while debugText() shows the payload without any clamping.
 */
#include "Devices/InstallProgress.h"

#include <QVariant>

#include <algorithm>
#include <cmath>

namespace {

// Whole percent, truncated so an almost finished step never shows 100. The tiny nudge
// keeps fractions such as 0.29 (28.999999999999996 after multiplying) at their percent.
qint64 wholePercent(double fraction)
{
    // NaN has to go first: std::clamp would hand it through, and converting it to an integer is
    // undefined.
    if (std::isnan(fraction))
        return 0;
    const double percent = std::clamp(fraction, 0.0, 1.0) * 100.0;
    // 0.999 becomes 99.9 and shows as 99; only the floor, never rounding, decides the percent.
    return qint64(std::min(std::floor(percent + 1e-12), 100.0));
}

// Far beyond any restore, still well inside 64 bits once divided into minutes.
constexpr double longestDuration = 1e15;

} // namespace

InstallProgress InstallProgress::deviceFound(QString name, QString identifier)
{
    InstallProgress progress = of(Kind::deviceFound);
    progress.name = std::move(name);
    progress.identifier = std::move(identifier);
    return progress;
}

InstallProgress InstallProgress::restoring(double fractionCompleted)
{
    InstallProgress progress = of(Kind::restoring);
    progress.fractionCompleted = fractionCompleted;
    return progress;
}

InstallProgress InstallProgress::completed(double duration)
{
    InstallProgress progress = of(Kind::completed);
    progress.duration = duration;
    return progress;
}

InstallProgress InstallProgress::failed(QString error)
{
    InstallProgress progress = of(Kind::failed);
    progress.error = std::move(error);
    return progress;
}

L10n::LocalizedString InstallProgress::status() const
{
    switch (kind) {
    case Kind::detectingDevices: return {QStringLiteral("installer.status.detecting"), {}};
    case Kind::noDeviceFound: return {QStringLiteral("installer.status.no_device"), {}};
    case Kind::deviceFound: return {QStringLiteral("installer.status.device_found %@ %@"), {name, identifier}};
    case Kind::preparing: return {QStringLiteral("installer.status.preparing"), {}};
    case Kind::erasing: return {QStringLiteral("installer.status.erasing"), {}};
    case Kind::restoring:
        return {QStringLiteral("installer.status.restoring %lld"), {qlonglong(wholePercent(fractionCompleted))}};
    case Kind::verifying: return {QStringLiteral("installer.status.verifying"), {}};
    case Kind::completed: {
        // An infinite duration ends at the upper bound and a negative one at 0, which keeps both
        // conversions to qint64 below defined.
        const double seconds = std::isnan(duration) ? 0.0 : std::clamp(duration, 0.0, longestDuration);
        const qint64 minutes = qint64(seconds / 60.0);
        // Both parts are cut off, not rounded: 125.9 seconds give 2 minutes and 5 seconds.
        const qint64 remainder = qint64(std::fmod(seconds, 60.0));
        return {QStringLiteral("installer.status.completed %lld %lld"), {qlonglong(minutes), qlonglong(remainder)}};
    }
    case Kind::failed: return {QStringLiteral("installer.status.failed %@"), {error}};
    }
    // Reached only by a value outside the enumeration, since every kind returns above.
    return {};
}

QString InstallProgress::statusText() const
{
    return status().text();
}

QString InstallProgress::debugText() const
{
    QString payload;
    switch (kind) {
    case Kind::deviceFound: payload = name + QStringLiteral(", ") + identifier; break;
    // QString::number keeps six significant digits by default, so 0.123456789 reads 0.123457.
    case Kind::restoring: payload = QString::number(fractionCompleted); break;
    case Kind::completed: payload = QString::number(duration); break;
    case Kind::failed: payload = error; break;
    // The other kinds carry no payload and end in empty parentheses, as in "erasing()".
    default: break;
    }
    return RawValues::text(kind) + u'(' + payload + u')';
}

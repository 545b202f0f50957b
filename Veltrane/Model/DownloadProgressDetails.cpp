/*
 * Turns one progress sample into display text and JSON, and decides whether it may be stored. The
 * finiteness test covers the two floating-point members, and storable uses it to refuse a sample
 * before it is persisted. Reading and writing JSON use the same four keys, so a renamed key must
 * change in both.
 */
#include "Model/DownloadProgressDetails.h"

#include "Model/ByteCountFormatter.h"
#include "Support/Json/JsonReader.h"
#include "Support/Problems/ProblemReporting.h"

#include <cmath>
#include <limits>

QString DownloadProgressDetails::speedText() const
{
    // The negated comparison also catches NaN, which compares false with everything, so it shows
    // the dash like 0 and negative rates.
    if (!(bytesPerSecond > 0))
        return QString(QChar(0x2014));
    // Truncated to whole bytes; a rate beyond the 64-bit range shows as the largest count.
    constexpr double limit = 9223372036854775807.0; // rounds up to 2^63
    // The limit is tested before the cast because converting an out-of-range double to qint64 is
    // undefined; infinity takes that branch too. 1536.9 becomes 1536, and 0.5 becomes 0 rather
    // than the dash.
    const qint64 whole =
        bytesPerSecond >= limit ? std::numeric_limits<qint64>::max() : qint64(std::trunc(bytesPerSecond));
    return ByteCountFormatter::string(whole) + QStringLiteral("/s");
}

bool DownloadProgressDetails::isFinite() const
{
    return std::isfinite(fractionCompleted) && std::isfinite(bytesPerSecond);
}

std::optional<DownloadProgressDetails> DownloadProgressDetails::storable(const DownloadProgressDetails& sample,
                                                                         ProblemReporting& problems)
{
    if (sample.isFinite())
        return sample;
    // One bad member drops the whole sample, byte counts included.
    problems.reportProblem(ProblemCode::persistedStateImpossible, QStringLiteral("progress"), VELTRANE_HERE);
    return std::nullopt;
}

QJsonObject DownloadProgressDetails::toJson() const
{
    QJsonObject object;
    object.insert(QLatin1String("fractionCompleted"), fractionCompleted);
    object.insert(QLatin1String("bytesWritten"), bytesWritten);
    object.insert(QLatin1String("totalBytesExpected"), totalBytesExpected);
    object.insert(QLatin1String("bytesPerSecond"), bytesPerSecond);
    return object;
}

DownloadProgressDetails DownloadProgressDetails::fromJson(const Json::JsonReader& reader)
{
    DownloadProgressDetails details;
    // The fraction is taken as stored, not recomputed from the byte counts.
    details.fractionCompleted = reader.number("fractionCompleted");
    details.bytesWritten = reader.int64("bytesWritten");
    details.totalBytesExpected = reader.int64("totalBytesExpected");
    details.bytesPerSecond = reader.number("bytesPerSecond");
    return details;
}

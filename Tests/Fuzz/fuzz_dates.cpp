// Date texts from outside: "Retry-After" values and HTTP dates (from a server), ISO 8601
// internet dates (the update manifest, the widget snapshot) and firmware release dates
// (the catalogue). None may fail; a Retry-After pause is never negative nor NaN; an ISO
// date that reads writes back as text that reads as the same moment (a fixed point).

#include "FuzzInput.h"

#include "Model/FirmwareDateCache.h"
#include "Net/HttpDate.h"
#include "Net/RetryAfter.h"
#include "Support/Json/Date.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = FuzzInput::text(data, size);
    const Date now{800000000.0};

    if (const std::optional<double> pause = RetryAfter::delay(text, now))
        FuzzInput::require(*pause >= 0 && !std::isnan(*pause), "a negative or NaN pause", text.toUtf8());
    if (const std::optional<QDateTime> moment = HttpDate::parse(text, now))
        FuzzInput::require(moment->isValid(), "an invalid HTTP date", text.toUtf8());
    (void)FirmwareDateCache::parse(text);

    for (const Date::Fraction fraction : {Date::Fraction::allowed, Date::Fraction::refused}) {
        const std::optional<Date> read = Date::fromISO8601(text, fraction);
        if (!read)
            continue;
        const std::optional<QString> written = read->iso8601Text();
        FuzzInput::require(written.has_value(), "a date that reads cannot be written", text.toUtf8());
        const std::optional<Date> again = Date::fromISO8601(*written, fraction);
        FuzzInput::require(again.has_value(), "the written date does not read", written->toUtf8());
        FuzzInput::require(again->iso8601Text() == written, "writing is not a fixed point", written->toUtf8());
        FuzzInput::require(again->secondsSinceReferenceDate == std::floor(read->secondsSinceReferenceDate),
                           "the written date is another moment", text.toUtf8() + " " + written->toUtf8());
    }
    return 0;
}

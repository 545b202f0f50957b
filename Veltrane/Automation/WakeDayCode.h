#pragma once

#include "Support/Json/RawValue.h"

// A day of a repeating power event, as pmset writes it. RawValues::parse() accepts exactly
// the seven letters; RawValues::allCases() runs Monday to Sunday.
enum class WakeDayCode { monday, tuesday, wednesday, thursday, friday, saturday, sunday };

template<>
struct RawValueTable<WakeDayCode>
{
    static constexpr const char* name = "WakeDayCode";
    static constexpr RawValueRow<WakeDayCode> rows[] = {
        {WakeDayCode::monday, "M"},   {WakeDayCode::tuesday, "T"}, {WakeDayCode::wednesday, "W"},
        {WakeDayCode::thursday, "R"}, {WakeDayCode::friday, "F"},  {WakeDayCode::saturday, "S"},
        {WakeDayCode::sunday, "U"},
    };
};

#pragma once

#include "Support/Json/RawValue.h"

// How the status (tray) icon is drawn. Stored by raw value, the case name. The settings
// window labels the two choices itself.
enum class StatusBarIconStyle { monochrome, colored };

template<>
struct RawValueTable<StatusBarIconStyle>
{
    static constexpr const char* name = "StatusBarIconStyle";
    static constexpr RawValueRow<StatusBarIconStyle> rows[] = {
        {StatusBarIconStyle::monochrome, "monochrome"},
        {StatusBarIconStyle::colored, "colored"},
    };
};

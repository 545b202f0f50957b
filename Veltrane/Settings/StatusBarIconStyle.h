#pragma once

#include "Support/Json/RawValue.h"
#include "Support/L10n/TitleKeyTable.h"

// How the status (tray) icon is drawn. Stored by raw value, the case name.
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

template<>
struct TitleKeyTable<StatusBarIconStyle>
{
    static constexpr TitleKeyRow<StatusBarIconStyle> rows[] = {
        {StatusBarIconStyle::monochrome, "prefs.menubar.style.monochrome"},
        {StatusBarIconStyle::colored, "prefs.menubar.style.colored"},
    };
};

#pragma once

#include "Support/Json/RawValue.h"

// The interface language: the system's order of languages, or English or Italian from the
// next start on (the settings object applies the choice). The language pickers label the
// choices themselves, each in its own language. Stored by raw value, the case name.
enum class AppLanguage { system, english, italian };

template<>
struct RawValueTable<AppLanguage>
{
    static constexpr const char* name = "AppLanguage";
    static constexpr RawValueRow<AppLanguage> rows[] = {
        {AppLanguage::system, "system"},
        {AppLanguage::english, "english"},
        {AppLanguage::italian, "italian"},
    };
};

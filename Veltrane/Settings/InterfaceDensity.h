/*
 * Ties each layout density to the text it is stored as and to the key of its title, through two
 * compile-time tables specialised for the enum. A new case needs a row in both.
 */
#pragma once

#include "Support/Json/RawValue.h"
#include "Support/L10n/TitleKeyTable.h"

// How tightly the user interface is laid out. Stored by raw value, the case name.
enum class InterfaceDensity { comfortable, balanced, compact };

template<>
struct RawValueTable<InterfaceDensity>
{
    static constexpr const char* name = "InterfaceDensity";
    // The case compact is stored as "compact", while its title is found under
    // "settings.interface.density.compact".
    static constexpr RawValueRow<InterfaceDensity> rows[] = {
        {InterfaceDensity::comfortable, "comfortable"},
        {InterfaceDensity::balanced, "balanced"},
        {InterfaceDensity::compact, "compact"},
    };
};

template<>
struct TitleKeyTable<InterfaceDensity>
{
    static constexpr TitleKeyRow<InterfaceDensity> rows[] = {
        {InterfaceDensity::comfortable, "settings.interface.density.comfortable"},
        {InterfaceDensity::balanced, "settings.interface.density.balanced"},
        {InterfaceDensity::compact, "settings.interface.density.compact"},
    };
};

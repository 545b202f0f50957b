/*
 * Ties each catalogue layout to two texts, one to store and one to look up its title, through
 * compile-time tables specialised for the enum. A new case needs a row in both.
 */
#pragma once

#include "Support/Json/RawValue.h"
#include "Support/L10n/TitleKeyTable.h"

// Layout of the catalogue browser. Stored by raw value, the case name.
enum class CatalogPresentation { grid, list };

template<>
struct RawValueTable<CatalogPresentation>
{
    static constexpr const char* name = "CatalogPresentation";
    // Changing a text here would leave values already saved under the old one without a matching
    // row.
    static constexpr RawValueRow<CatalogPresentation> rows[] = {
        {CatalogPresentation::grid, "grid"},
        {CatalogPresentation::list, "list"},
    };
};

template<>
struct TitleKeyTable<CatalogPresentation>
{
    static constexpr TitleKeyRow<CatalogPresentation> rows[] = {
        {CatalogPresentation::grid, "settings.interface.catalog.grid"},
        {CatalogPresentation::list, "settings.interface.catalog.list"},
    };
};

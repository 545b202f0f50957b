#pragma once

#include "Support/Json/RawValue.h"
#include "Support/L10n/TitleKeyTable.h"

// Whether deleting a library file removes it at once or moves it to the Trash. Stored by
// raw value, the case name.
enum class DeleteMode { permanent, trash };

template<>
struct RawValueTable<DeleteMode>
{
    static constexpr const char* name = "DeleteMode";
    static constexpr RawValueRow<DeleteMode> rows[] = {
        {DeleteMode::permanent, "permanent"},
        {DeleteMode::trash, "trash"},
    };
};

template<>
struct TitleKeyTable<DeleteMode>
{
    static constexpr TitleKeyRow<DeleteMode> rows[] = {
        {DeleteMode::permanent, "settings.delete.permanent"},
        {DeleteMode::trash, "settings.delete.trash"},
    };
};

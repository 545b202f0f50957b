#pragma once

#include "Library/LibrarySortKey.h"
#include "Model/SidebarSortOption.h"

#include <QList>
#include <QString>

// One choice of a sort menu's direction picker: the value written to the direction when it
// is chosen and its localised title. Identity is `ascending`.
struct SortDirectionOption
{
    bool ascending = true;
    QString title;

    bool id() const { return ascending; }

    // Exactly two options for a key, its default direction first: A to Z for names and
    // types, newest first for versions and dates, largest first for sizes.
    static QList<SortDirectionOption> options(SidebarSortOption key);
    static QList<SortDirectionOption> options(LibrarySortKey key);

    friend bool operator==(const SortDirectionOption&, const SortDirectionOption&) = default;
};

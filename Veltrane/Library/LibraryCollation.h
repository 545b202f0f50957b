#pragma once

#include <QCollator>
#include <QCollatorSortKey>
#include <QStringList>

#include <optional>
#include <vector>

// The collator of the library's orders (names, file names, group titles, family names):
// the localised standard order of LocalizedStandardOrder, case-insensitive and numeric.
// Building a QCollator is costly and one may not be shared between threads, so each
// thread keeps one and builds it again only when the default locale has changed since.
// Sorts take sort keys from it once per element instead of comparing text pairs.
namespace LibraryCollation {

// The calling thread's collator; valid until the thread's next call.
const QCollator& collator();

// The sort keys of `texts`, in order. A sort key costs about as much as several
// comparisons, so a long list is keyed on the global thread pool, each thread with its
// own collator; every slot is filled.
std::vector<std::optional<QCollatorSortKey>> sortKeys(const QStringList& texts);

} // namespace LibraryCollation

#include "Library/LibraryCollation.h"

#include "Model/LocalizedStandardOrder.h"

#include <QLocale>

#include <optional>

namespace LibraryCollation {

const QCollator& collator()
{
    struct Cache
    {
        QLocale locale;
        std::optional<QCollator> collator;
    };
    thread_local Cache cache;
    const QLocale current;
    if (!cache.collator || cache.locale != current) {
        cache.collator = LocalizedStandardOrder::collator();
        cache.locale = current;
    }
    return *cache.collator;
}

} // namespace LibraryCollation

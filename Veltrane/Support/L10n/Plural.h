#pragma once

#include "Support/L10n/L10n.h"

#include <QString>
#include <QVariantList>

namespace L10n {

// A text about `count` things. English and Italian both use the singular for exactly one,
// so a count of 1 looks up `key` + "#one" first and takes `key` (the plural form) when the
// tables have no such entry (the probe is not noted as a missing key); other counts take
// `key`. In key-echo mode: `key`.
QString plural(const QString& key, qint64 count, const QVariantList& arguments);

// A text whose one argument is the count itself: plural(key, count, {count}).
QString countText(const QString& key, qint64 count);

// The arguments as for tr, the count usually among them.
template<typename... Args>
QString trPlural(const QString& key, qint64 count, const Args&... arguments)
{
    return plural(key, count, QVariantList{argument(arguments)...});
}

} // namespace L10n

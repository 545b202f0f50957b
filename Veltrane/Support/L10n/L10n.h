#pragma once

// Key-based localisation. Every user-visible text is a key of the string tables
// (Resources/L10n/<language>/<Subsystem>.strings), looked up in the chosen language and
// filled with its arguments:
//
//     L10n::tr("error.http %lld", 404)   // "The server answered with HTTP status 404."
//
// The language is chosen once at start-up from the "AppleLanguages" user default:
//     L10n::setPreferredLanguages(defaults.arrayValue("AppleLanguages") as strings);

#include "Support/L10n/Localizer.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <concepts>
#include <type_traits>

namespace L10n {

inline QString tr(const QString& key, const QVariantList& arguments = {})
{
    return Localizer::shared().text(key, arguments);
}

// An argument as the specifiers expect it: whole numbers as 64-bit integers, decimals as
// doubles, texts as QString, anything else as QVariant holds it.
template<typename T>
QVariant argument(const T& value)
{
    using V = std::remove_cvref_t<T>;
    if constexpr (std::is_same_v<V, QVariant>)
        return value;
    else if constexpr (std::is_same_v<V, bool>)
        return QVariant(value);
    else if constexpr (std::is_integral_v<V> && std::is_signed_v<V>)
        return QVariant(qlonglong(value));
    else if constexpr (std::is_integral_v<V>)
        return QVariant(qulonglong(value));
    else if constexpr (std::is_floating_point_v<V>)
        return QVariant(double(value));
    else if constexpr (std::is_enum_v<V>)
        return QVariant(qlonglong(value));
    else if constexpr (std::is_constructible_v<QString, const V&>)
        return QVariant(QString(value));
    else
        return QVariant::fromValue(value);
}

// tr("key %@ %lld", name, count): the arguments in order.
template<typename First, typename... Rest>
    requires(!(sizeof...(Rest) == 0 && std::is_same_v<std::remove_cvref_t<First>, QVariantList>))
QString tr(const QString& key, const First& first, const Rest&... rest)
{
    return Localizer::shared().text(key, QVariantList{argument(first), argument(rest)...});
}

// The language in use: "en" or "it".
inline QString currentLanguage()
{
    return Localizer::shared().currentLanguage();
}

// Chooses the language from the user's preferred languages (the "AppleLanguages" user
// default), see Localizer::languageFor.
inline void setPreferredLanguages(const QStringList& languages)
{
    Localizer::shared().setPreferredLanguages(languages);
}

// In key-echo mode (tests) a text is its key with the arguments filled in:
// "error.http %lld" with 404 gives "error.http 404".
inline void setKeyEchoMode(bool on)
{
    Localizer::shared().setKeyEchoMode(on);
}
inline bool keyEchoMode()
{
    return Localizer::shared().keyEchoMode();
}

} // namespace L10n

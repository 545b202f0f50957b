/*
 * Derives a theme's description key from its title key and translates it.
 */
#include "Settings/AppTheme.h"

namespace AppThemes {

QString detailKey(AppTheme theme)
{
    return TitleKeys::key(theme) + QStringLiteral(".description");
}

QString detailText(AppTheme theme)
{
    return L10n::tr(detailKey(theme));
}

} // namespace AppThemes

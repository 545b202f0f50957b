/*
 * Maps the interface language to a fixed locale: Italian for "it", US English for anything else.
 */
#include "Workspaces/WorkspaceLocale.h"

#include "Support/L10n/L10n.h"

namespace WorkspaceLocale {

QLocale current()
{
    if (L10n::currentLanguage() == QLatin1String("it"))
        return QLocale(QLocale::Italian, QLocale::Italy);
    return QLocale(QLocale::English, QLocale::UnitedStates);
}

} // namespace WorkspaceLocale

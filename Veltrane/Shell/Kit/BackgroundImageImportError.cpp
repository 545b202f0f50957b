/*
 * Maps the reason a picture import failed to the key of a localized message, setting the kind
 * before it calls refreshWhat().
 */
#include "Shell/Kit/BackgroundImageImportError.h"

BackgroundImageImportError::BackgroundImageImportError(Kind kind) : m_kind(kind)
{
    refreshWhat();
}

L10n::LocalizedString BackgroundImageImportError::description() const
{
    switch (m_kind) {
    case Kind::unreadable: return {QStringLiteral("settings.background.image.error.unreadable"), {}};
    case Kind::tooLarge: return {QStringLiteral("settings.background.image.error.too_large"), {}};
    // Leaves the switch for the final return, which also serves any value outside the enumerators.
    case Kind::unwritable: break;
    }
    return {QStringLiteral("settings.background.image.error.unwritable"), {}};
}

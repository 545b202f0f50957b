/*
 * Resolves the stored key and arguments anew at each call, so a text follows a later change of
 * language.
 */
#include "Support/L10n/LocalizedString.h"

#include "Support/L10n/L10n.h"

namespace L10n {

QString LocalizedString::text() const
{
    return tr(key, arguments);
}

QDebug operator<<(QDebug debug, const LocalizedString& string)
{
    QDebugStateSaver saver(debug);
    debug.nospace() << "LocalizedString(" << string.key << ", " << string.arguments << ')';
    return debug;
}

} // namespace L10n

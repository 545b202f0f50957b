/*
 * Prints a check for debug output, with the file or reason only for the kinds that carry one.
 */
#include "Library/LocalFirmwareCheck.h"

QDebug operator<<(QDebug debug, const LocalFirmwareCheck& check)
{
    // Restores the caller's spacing on return, so nospace() does not affect later output.
    const QDebugStateSaver saver(debug);
    debug.nospace();
    switch (check.kind()) {
    case LocalFirmwareCheck::Kind::complete: return debug << "complete(" << check.file().toString() << ')';
    case LocalFirmwareCheck::Kind::incomplete: return debug << "incomplete(" << check.reason() << ')';
    case LocalFirmwareCheck::Kind::unverified: return debug << "unverified(" << check.file().toString() << ')';
    case LocalFirmwareCheck::Kind::inconclusive: return debug << "inconclusive";
    }
    return debug;
}

/*
 * Derives the problem flags from a finding's verdict and signing state, and prints a verdict for
 * logs. The finding's own test builds on the verdict's.
 */
#include "Library/LibraryAuditFinding.h"

bool LibraryAuditFinding::Outcome::isProblem() const
{
    return m_kind == Kind::sizeMismatch || m_kind == Kind::contentMismatch || m_kind == Kind::unreadable;
}

bool LibraryAuditFinding::isProblem() const
{
    // An unknown signing state is not a problem: an empty optional doesn't compare equal to false.
    return outcome.isProblem() || isStillSigned == false;
}

QDebug operator<<(QDebug debug, const LibraryAuditFinding::Outcome& outcome)
{
    // Restores the stream's spacing on return, so nospace() doesn't leak into the caller's output.
    const QDebugStateSaver saver(debug);
    debug.nospace();
    using Kind = LibraryAuditFinding::Outcome::Kind;
    switch (outcome.kind()) {
    case Kind::sizeMismatch:
        debug << "sizeMismatch(expected: " << outcome.expectedSize() << ", actual: " << outcome.actualSize() << ')';
        break;
    case Kind::verified: debug << "verified"; break;
    case Kind::contentMismatch: debug << "contentMismatch"; break;
    case Kind::unreadable: debug << "unreadable"; break;
    case Kind::noMetadata: debug << "noMetadata"; break;
    }
    return debug;
}

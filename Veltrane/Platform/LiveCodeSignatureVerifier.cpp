/*
 * Refuses each query without looking at its path, requirement or flags.
 */
#include "Platform/LiveCodeSignatureVerifier.h"

bool LiveCodeSignatureVerifier::satisfies(const QString&, const QString&, quint32) const
{
    return false;
}

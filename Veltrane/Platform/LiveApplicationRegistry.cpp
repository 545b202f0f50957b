/*
 * Answers each lookup with an empty list, whatever identifier is passed.
 */
#include "Platform/LiveApplicationRegistry.h"

QStringList LiveApplicationRegistry::applications(const QString&) const
{
    return {};
}

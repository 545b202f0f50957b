#pragma once

#include "Platform/ApplicationRegistry.h"

// The registry of this system. Linux keeps no index of application bundles by
// identifier, and the bundles asked for (Apple's) are never installed here, so it names
// none; the fixed install locations that callers add on their own are still looked at.
class LiveApplicationRegistry final : public ApplicationRegistry
{
public:
    QStringList applications(const QString& bundleIdentifier) const override;
};

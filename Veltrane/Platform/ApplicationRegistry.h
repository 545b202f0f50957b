#pragma once

#include <QString>
#include <QStringList>

// The installed applications the system knows by bundle identifier ("com.apple.configurator.ui"):
// the folders of their ".app" bundles, in the system's order. The list may name a bundle
// twice and may name bundles that are gone by the time they are read; callers cope.
// Implementations are safe to call from any thread.
class ApplicationRegistry
{
public:
    virtual ~ApplicationRegistry();

    virtual QStringList applications(const QString& bundleIdentifier) const = 0;
};

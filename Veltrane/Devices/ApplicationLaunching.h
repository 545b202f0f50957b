#pragma once

#include <QString>
#include <QStringList>

// Starts an installed application, optionally handing it files, without waiting for it:
// it launches, or comes to the front when it already runs. `application` is a location an
// ApplicationRegistry gave. The live form is DesktopEntryLauncher; tests record.
class ApplicationLaunching
{
public:
    virtual ~ApplicationLaunching();

    // True when the launch was handed to the system. A launch that fails later is not
    // reported.
    virtual bool launch(const QString& application, const QStringList& files) = 0;
};

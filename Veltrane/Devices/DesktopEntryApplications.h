#pragma once

#include "Devices/ApplicationLaunching.h"
#include "Platform/ApplicationRegistry.h"

#include <QStringList>

// Applications as the desktop knows them: a desktop entry named "<bundle identifier>.desktop"
// in the XDG application folders (the user's first, then the system's).
class DesktopEntryRegistry final : public ApplicationRegistry
{
public:
    // The folders to search, in order; empty: the XDG application folders.
    explicit DesktopEntryRegistry(QStringList folders = {});

    QStringList applications(const QString& bundleIdentifier) const override;

private:
    QStringList m_folders;
};

// Starts the program of a desktop entry (its "Exec" key, field codes dropped) with the
// files as its arguments, detached and without a shell.
class DesktopEntryLauncher final : public ApplicationLaunching
{
public:
    bool launch(const QString& application, const QStringList& files) override;

    // The program and arguments of an entry's "Exec" value with the files in place of its
    // file field codes ("%f", "%F", "%u", "%U"; appended when there is none), other field
    // codes dropped and "%%" as "%". Empty when the entry has no command.
    static QStringList command(const QString& exec, const QStringList& files);
    // The "Exec" value of the entry's "[Desktop Entry]" group; empty when unreadable.
    static QString execValue(const QString& entryPath);
};

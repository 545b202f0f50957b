#pragma once

#include <QString>

// Where the outside tools are. Every process runner takes this record instead of a
// literal path, so tests can point a tool at a script of their own (FakeTool). A
// default-constructed record holds the real locations.
struct ToolPaths
{
    QString zip = QStringLiteral("/usr/bin/zip");
    QString ditto = QStringLiteral("/usr/bin/ditto");
    QString hdiutil = QStringLiteral("/usr/bin/hdiutil");
    QString launchctl = QStringLiteral("/bin/launchctl");
    QString pmset = QStringLiteral("/usr/bin/pmset");
    QString osascript = QStringLiteral("/usr/bin/osascript");
    QString bash = QStringLiteral("/bin/bash");
    // The desktop's compose-mail helper (xdg-utils).
    QString xdgEmail = QStringLiteral("/usr/bin/xdg-email");

    friend bool operator==(const ToolPaths&, const ToolPaths&) = default;
};

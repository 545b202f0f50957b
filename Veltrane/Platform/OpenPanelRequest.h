#pragma once

#include <QString>
#include <QStringList>

// What an open panel lets the user pick, and what it tells them.
struct OpenPanelRequest
{
    bool canChooseFiles = true;
    bool canChooseDirectories = false;
    bool allowsMultipleSelection = false;
    QString message;   // shown above the file list; already localised
    QString directory; // where the panel starts; empty: wherever it likes
    QString title;     // the panel's title; already localised; empty: the runner's own
    bool canCreateDirectories = false;
    // File-name patterns a file must match to be chosen ("*.ipsw"); empty: any file.
    QStringList nameFilters;

    friend bool operator==(const OpenPanelRequest&, const OpenPanelRequest&) = default;
};

#pragma once

#include <QString>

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

    friend bool operator==(const OpenPanelRequest&, const OpenPanelRequest&) = default;
};

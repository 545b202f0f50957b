#pragma once

#include <QString>

// The bash script that finishes an update after the application has quit: it waits for the
// application's process to end (bounded), moves the installed bundle aside, moves the
// verified staged copy into its place, puts the old bundle back when that second move
// fails, cleans up and starts the application again.
//
// Every path is written between single quotes, so no character of a path (spaces, "$",
// backquotes, line feeds) can change what the shell does; a path holding a single quote
// itself cannot be written that way and is refused by isQuotable() before a script is made.
struct SwapScript
{
    qint64 processId = 0; // the application's process, polled with kill -0
    QString staging;      // the hidden staging folder beside the installed bundle
    QString mountPoint;   // where the update image is attached
    QString installed;    // the installed bundle
    QString staged;       // the verified copy inside the staging folder
    QString detachTool;   // the image tool that detaches the mount point
    QString relaunch;     // the program that starts the application again
    int maxPolls = 1500;  // polls of 0.2 s before giving up (300 s)

    // The previous copy: the installed bundle's path followed by ".previous".
    QString previous() const { return installed + QStringLiteral(".previous"); }

    // True when every path is absolute and holds no single quote.
    bool isQuotable() const;

    // The script, lines joined by line feeds, without a line feed after the last line.
    QString text() const;

    // `path` between single quotes.
    static QString quoted(const QString& path);
};

#pragma once

#include <QString>

// The one way this application moves a file to the Trash: GIO's g_file_trash, the desktop
// Trash the file managers share. A file on the home folder's file system
// goes to the home trash ($XDG_DATA_HOME/Trash, by default ~/.local/share/Trash), which is made
// when it is missing; a file on another mount goes to that mount's own trash folder
// (.Trash/<uid> or .Trash-<uid> at its top) where the mount allows one. Nothing is ever copied
// or deleted instead: when no trash can take the file it stays where it was and TrashError
// says why.
//
// Synchronous file-system work: call it off the main thread for anything large. Any thread.
class Trash
{
public:
    // Moves the file, folder or link at `path` (a link itself, never its target) into the
    // Trash with its restore information. Throws TrashError when it cannot.
    static void moveToTrash(const QString& path);
};

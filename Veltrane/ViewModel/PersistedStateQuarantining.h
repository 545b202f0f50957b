#pragma once

#include <QString>
#include <QStringList>

// Sets an unreadable state file and its backup aside, so that the first save of a process
// that could not read them writes beside them instead of over them.
class PersistedStateQuarantining
{
public:
    virtual ~PersistedStateQuarantining() = default;

    // Renames every existing file of the state to its name followed by ".unreadable-" and
    // `stamp` (and "-2", "-3", ... when that name is taken); returns the new paths. Throws
    // FileOperationError when a file exists that could not be moved (the files moved
    // before it stay moved). Called on the persistence queue.
    virtual QStringList setAside(const QString& stamp) = 0;
};

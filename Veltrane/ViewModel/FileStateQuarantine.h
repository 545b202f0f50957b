#pragma once

#include "ViewModel/PersistedStateQuarantining.h"

#include <QStringList>

// The live quarantine of the state file store: the primary file and its backup, renamed in
// their folder (never copied, never overwriting a file that is already there).
class FileStateQuarantine final : public PersistedStateQuarantining
{
public:
    // `paths`: the files to set aside, the primary first.
    explicit FileStateQuarantine(QStringList paths);

    QStringList setAside(const QString& stamp) override;

private:
    QStringList m_paths;
};

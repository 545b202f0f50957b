#pragma once

#include <QDir>
#include <QFileInfo>
#include <QLatin1String>
#include <QString>
#include <QStringList>

// Every ".veltrane-" entry (a write or removal the store did not finish) below `folder`,
// without following links.
inline QStringList temporaryEntries(const QString& folder)
{
    QStringList found;
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo& entry : entries) {
        if (entry.fileName().startsWith(QLatin1String(".veltrane-")))
            found.append(entry.filePath());
        if (entry.isDir() && !entry.isSymLink())
            found += temporaryEntries(entry.filePath());
    }
    return found;
}

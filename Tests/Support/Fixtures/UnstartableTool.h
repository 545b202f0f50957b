#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A path to a tool that the system cannot start, made in one of the ways it fails: nothing
// at the path, a script without the execute bit, a folder. For tables of launch-failure
// tests: addRows() adds the column "unstartable" and a row for each way; a table with more
// columns adds the column with addColumn() and names the ways in its own rows.
class UnstartableTool
{
public:
    explicit UnstartableTool(const QString& way, const QString& name = QStringLiteral("tool"));

    static void addColumn();
    static void addRows();
    static QStringList ways();

    // False when the file or the folder could not be made.
    bool isValid() const { return m_valid; }
    QString path() const { return m_path; }

private:
    QTemporaryDir m_folder;
    QString m_path;
    bool m_valid = false;
};

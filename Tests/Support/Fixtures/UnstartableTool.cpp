/*
 * Turns the name of a way into a matching state of a temporary folder, and offers the same names
 * as test table rows. A way that ways() does not list leaves the object invalid.
 */
#include "Support/Fixtures/UnstartableTool.h"

#include <QDir>
#include <QFile>
#include <QTest>

// m_folder is declared before m_path, so it exists when the path is built.
UnstartableTool::UnstartableTool(const QString& way, const QString& name) : m_path(m_folder.filePath(name))
{
    if (!m_folder.isValid())
        return;
    if (way == QLatin1String("missing")) {
        m_valid = true;
    } else if (way == QLatin1String("not executable")) {
        QFile script(m_path);
        m_valid = script.open(QIODevice::WriteOnly) && script.write("#!/bin/sh\nexit 0\n") > 0
                  && script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    } else if (way == QLatin1String("a folder")) {
        m_valid = QDir(m_folder.path()).mkdir(name);
    }
}

QStringList UnstartableTool::ways()
{
    return {QStringLiteral("missing"), QStringLiteral("not executable"), QStringLiteral("a folder")};
}

void UnstartableTool::addColumn()
{
    QTest::addColumn<QString>("unstartable");
}

void UnstartableTool::addRows()
{
    addColumn();
    for (const QString& way : ways())
        QTest::newRow(qPrintable(way)) << way;
}

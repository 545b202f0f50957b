/*
 * Works on path text alone: one function reduces a path to its normal form, the other tells
 * whether a path may be used at all.
 */
#include "Automation/NormalizedFilePath.h"

#include <QStringList>

QString normalizedFilePath(const QString& path)
{
    QStringList kept;
    for (const QString& piece : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (piece == QLatin1String("."))
            continue;
        if (piece == QLatin1String("..")) {
            // In /a/../../b the first ".." empties the list and the second returns "/" without
            // reading b.
            if (kept.isEmpty())
                return QStringLiteral("/");
            kept.removeLast();
            continue;
        }
        kept.append(piece);
    }
    return QLatin1Char('/') + kept.join(QLatin1Char('/'));
}

bool isFilePath(const QString& path)
{
    return path.startsWith(QLatin1Char('/')) && !path.contains(QChar(0));
}

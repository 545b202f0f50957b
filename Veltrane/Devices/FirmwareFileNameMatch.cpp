/*
 * Splits a firmware file name into pieces and compares each with a product type, first whole, then
 * pair by pair.
 */
#include "Devices/FirmwareFileNameMatch.h"

#include <QString>
#include <QStringList>

bool firmwareFileNameMatchesIdentifier(QStringView fileName, QStringView identifier)
{
    QString name = fileName.toString();
    name.remove(QStringLiteral(".ipsw"), Qt::CaseInsensitive);
    const QStringList pieces = name.split(u'_', Qt::SkipEmptyParts);
    for (const QString& piece : pieces) {
        if (piece.compare(identifier, Qt::CaseInsensitive) == 0)
            return true;
        const QStringList parts = piece.split(u',', Qt::SkipEmptyParts);
        // A product type contains a comma itself, so the parts are rejoined in twos:
        // "iPad13,1,iPad13,2" gives "iPad13,1" and "iPad13,2", never "1,iPad13". An odd last part
        // is ignored.
        for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
            const QString pair = parts[i] + u',' + parts[i + 1];
            if (pair.compare(identifier, Qt::CaseInsensitive) == 0)
                return true;
        }
    }
    return false;
}

/*
 * Picks the version, the matching device and the product identifiers out of a firmware file name
 * by splitting at underscores or by scanning characters, without keeping any state.
 */
#include "Model/FirmwareFileNames.h"

namespace FirmwareFileNames {

std::optional<QString> firmwareVersion(const QString& fileName)
{
    for (QStringView part : QStringView(fileName).split(u'_', Qt::SkipEmptyParts)) {
        bool qualifies = true;
        // Empty segments are kept so that "17..1" or "17." fails; dropping them would let both
        // pass as versions.
        for (QStringView segment : part.split(u'.', Qt::KeepEmptyParts)) {
            if (segment.isEmpty()) {
                qualifies = false;
                break;
            }
            for (QChar c : segment) {
                if (!c.isNumber()) {
                    qualifies = false;
                    break;
                }
            }
            if (!qualifies)
                break;
        }
        if (qualifies)
            return part.toString();
    }
    return std::nullopt;
}

std::optional<IPSWDevice> matchingDevice(const QString& fileName, const QList<IPSWDevice>& devices)
{
    const QString name = fileName.toLower();
    for (const IPSWDevice& device : devices) {
        // The delimiter after the identifier stops "iphone1,1" from matching a name that starts
        // with "iphone1,12_". For "ipad13,16,ipad13,17_", the second identifier is found as
        // ",ipad13,17_".
        const QString identifier = device.identifier.toLower();
        const QString candidates[] = {
            identifier + u'_',
            identifier + u',',
        };
        for (const QString& candidate : candidates) {
            if (name.startsWith(candidate) || name.contains(u',' + candidate))
                return device;
        }
    }
    return std::nullopt;
}

QStringList deviceIdentifiers(const QString& fileName)
{
    QStringView text(fileName);
    const QList<QStringView> parts = text.split(u'_', Qt::SkipEmptyParts);
    if (!parts.isEmpty())
        text = parts.front();

    QStringList found;
    const qsizetype end = text.size();
    qsizetype p = 0;
    // Returns the index just past the run, which equals `from` when the first character fails the
    // test; the loop below reads that as a missing piece.
    const auto runOf = [&](qsizetype from, bool (QChar::*test)() const) {
        qsizetype i = from;
        while (i < end && (text[i].*test)())
            ++i;
        return i;
    };
    // A failed attempt resumes where the pattern broke. In "iPad13,16,iPad13,17" the first match
    // ends at index 9, the comma there is skipped, and the second begins at 10.
    while (p < end) {
        const qsizetype lettersEnd = runOf(p, &QChar::isLetter);
        if (lettersEnd == p) {
            ++p;
            continue;
        }
        if (lettersEnd == end)
            break;
        const qsizetype numbersEnd = runOf(lettersEnd, &QChar::isNumber);
        if (numbersEnd == lettersEnd) {
            p = lettersEnd;
            continue;
        }
        if (numbersEnd == end)
            break;
        if (text[numbersEnd] != u',') {
            p = numbersEnd;
            continue;
        }
        if (numbersEnd + 1 == end)
            break;
        const qsizetype secondEnd = runOf(numbersEnd + 1, &QChar::isNumber);
        if (secondEnd == numbersEnd + 1) {
            p = numbersEnd + 1;
            continue;
        }
        found.append(text.mid(p, secondEnd - p).toString());
        p = secondEnd;
    }
    return found;
}

} // namespace FirmwareFileNames

/*
 * Walks the XML token by token and collects key/string pairs from the first dictionary directly
 * under the plist element. Unwanted elements are consumed whole, so the loop never sees their
 * children, and depth only has to tell outside (0), inside plist (1) and inside the dictionary (2)
 * apart.
 */
#include "Platform/PropertyListStrings.h"

#include <QFile>
#include <QXmlStreamReader>

std::optional<QHash<QString, QString>> readPropertyListStrings(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QHash<QString, QString> strings;
    QXmlStreamReader xml(&file);
    int depth = 0; // element depth below <plist>
    bool inTopDict = false;
    QString pendingKey;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const auto name = xml.name();
            if (depth == 0 && name == QLatin1String("plist")) {
                depth = 1;
                continue;
            }
            if (depth == 1 && name == QLatin1String("dict") && !inTopDict) {
                inTopDict = true;
                depth = 2;
                continue;
            }
            if (inTopDict && depth == 2) {
                if (name == QLatin1String("key")) {
                    pendingKey = xml.readElementText();
                    continue;
                }
                if (name == QLatin1String("string") && !pendingKey.isEmpty()) {
                    // A repeated key keeps its last value, since insert replaces. An empty string
                    // element is stored as empty text, not dropped.
                    strings.insert(pendingKey, xml.readElementText());
                    pendingKey.clear();
                    continue;
                }
                pendingKey.clear();
                xml.skipCurrentElement();
                continue;
            }
            xml.skipCurrentElement();
        } else if (token == QXmlStreamReader::EndElement && depth == 2 && xml.name() == QLatin1String("dict")) {
            // Nested dictionaries were skipped whole, so this end tag can only be the top one's.
            break;
        }
    }
    if (xml.hasError() || !inTopDict)
        return std::nullopt;
    return strings;
}

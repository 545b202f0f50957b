/*
 * Builds the path text that both error types put in their messages.
 */
#include "Support/Json/CodingKey.h"

namespace Json {

QString codingPathText(const CodingPath& path)
{
    QString text;
    for (const CodingKey& key : path) {
        if (key.isIndex()) {
            text += u'[' + QString::number(key.intValue) + u']';
        } else {
            // A leading index counts as text, so [0] then id gives "[0].id".
            if (!text.isEmpty())
                text += u'.';
            text += key.stringValue;
        }
    }
    return text;
}

} // namespace Json

/*
 * Picks a tool's message from its result and shortens text by whole characters.
 */
#include "Automation/ToolOutputText.h"

namespace ToolOutputText {

QString explanation(const SchedulingProcessResult& result)
{
    QString text = result.standardError.trimmed();
    if (text.isEmpty())
        text = result.standardOutput.trimmed();
    return text;
}

QString firstCharacters(const QString& text, qsizetype count)
{
    qsizetype end = 0;
    for (qsizetype taken = 0; taken < count && end < text.size(); ++taken) {
        // The size test keeps at(end + 1) in range; a lone surrogate at the end counts as one
        // character.
        const bool pair = text.at(end).isHighSurrogate() && end + 1 < text.size() && text.at(end + 1).isLowSurrogate();
        end += pair ? 2 : 1;
    }
    return text.left(end);
}

} // namespace ToolOutputText

/*
 * Condenses a failed run's output to a short message in one pass: each trimmed line goes to the
 * error list, to the plain list or, when it is blank or progress data, to neither. Plain lines
 * count only when no error line was found, and the joined result is cut from the front.
 */
#include "Devices/CfgutilFailureSummary.h"

#include "Devices/CfgutilText.h"

#include <QStringList>

namespace {

bool isLineEnd(QChar c)
{
    switch (c.unicode()) {
    case u'\n':
    case u'\v':
    case u'\f':
    case u'\r':
    case 0x0085:
    case 0x2028:
    case 0x2029: return true;
    default: return false;
    }
}

// The last `limit` characters (code points, so a surrogate pair is never cut in half).
QString lastCharacters(const QString& text, qsizetype limit)
{
    // Walks back from the end; a text shorter than the limit stops at 0 and is kept whole.
    qsizetype start = text.size();
    for (qsizetype count = 0; count < limit && start > 0; ++count) {
        --start;
        if (text[start].isLowSurrogate() && start > 0 && text[start - 1].isHighSurrogate())
            --start;
    }
    return text.sliced(start);
}

} // namespace

QString cfgutilFailureSummary(const QString& output, qsizetype limit)
{
    QStringList lines;
    QStringList errorLines;
    qsizetype start = 0;
    const auto takeLine = [&](qsizetype end) {
        const QStringView line = CfgutilText::trimmedHorizontally(QStringView(output).sliced(start, end - start));
        if (line.isEmpty())
            return;
        if (CfgutilText::isErrorLine(line))
            errorLines.append(line.toString());
        else if (!line.endsWith(u';'))
            lines.append(line.toString());
    };
    for (qsizetype i = 0; i < output.size(); ++i) {
        if (isLineEnd(output[i])) {
            takeLine(i);
            start = i + 1;
        }
    }
    // Text after the last line end meets no terminator in the loop, so it is taken here.
    takeLine(output.size());

    // cfgutil repeats one error for every property it could not read: each line counts once.
    errorLines.removeDuplicates();
    // Done before the count below, so repeats cannot push a different line out of the last four.
    lines.removeDuplicates();
    QStringList kept = errorLines;
    if (kept.isEmpty())
        kept = lines.size() > 4 ? lines.sliced(lines.size() - 4) : lines;
    const QString joined = kept.join(u'\n');
    return lastCharacters(joined, std::max<qsizetype>(limit, 0));
}

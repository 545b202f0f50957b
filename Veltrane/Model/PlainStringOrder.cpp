#include "Model/PlainStringOrder.h"

namespace PlainStringOrder {

namespace {

// UTF-16 code units order surrogate pairs below U+E000..U+FFFF; scalars do not.
int compareScalars(QStringView a, QStringView b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        char32_t x = a.at(i).unicode();
        char32_t y = b.at(j).unicode();
        if (QChar::isHighSurrogate(x) && i + 1 < a.size() && a.at(i + 1).isLowSurrogate()) {
            x = QChar::surrogateToUcs4(a.at(i), a.at(i + 1));
            ++i;
        }
        if (QChar::isHighSurrogate(y) && j + 1 < b.size() && b.at(j + 1).isLowSurrogate()) {
            y = QChar::surrogateToUcs4(b.at(j), b.at(j + 1));
            ++j;
        }
        if (x != y)
            return x < y ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return 0;
}

bool isPlainAscii(const QString& text)
{
    for (QChar c : text)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

} // namespace

int compare(const QString& a, const QString& b)
{
    // ASCII is its own canonical form; most names and every identifier are ASCII.
    if (isPlainAscii(a) && isPlainAscii(b))
        return compareScalars(a, b);
    return compareScalars(a.normalized(QString::NormalizationForm_C), b.normalized(QString::NormalizationForm_C));
}

} // namespace PlainStringOrder

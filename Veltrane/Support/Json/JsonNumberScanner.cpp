#include "Support/Json/JsonNumberScanner.h"

#include <QList>

#include <algorithm>

namespace Json {

namespace {

bool isNumberCharacter(char c)
{
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The end of the string that starts with the quote at `start`: the index after its
// closing quote (or the end of the text).
qsizetype stringEnd(QByteArrayView text, qsizetype start)
{
    qsizetype p = start + 1;
    while (p < text.size()) {
        if (text[p] == '\\')
            p += 2;
        else if (text[p] == '"')
            return p + 1;
        else
            ++p;
    }
    return text.size();
}

// The text of the string between `start` (its opening quote) and `end` (after its closing
// quote), escapes resolved as Qt's parser resolves them.
QString decodedString(QByteArrayView text, qsizetype start, qsizetype end)
{
    QString result;
    qsizetype run = start + 1;
    const qsizetype last = std::max(run, end - 1);
    qsizetype p = run;
    while (p < last) {
        if (text[p] != '\\') {
            ++p;
            continue;
        }
        result += QString::fromUtf8(text.sliced(run, p - run));
        const char escape = p + 1 < last ? text[p + 1] : '\0';
        p += 2;
        switch (escape) {
        case 'b': result += u'\b'; break;
        case 'f': result += u'\f'; break;
        case 'n': result += u'\n'; break;
        case 'r': result += u'\r'; break;
        case 't': result += u'\t'; break;
        case 'u': {
            char16_t unit = 0;
            for (int i = 0; i < 4 && p < last; ++i, ++p)
                unit = char16_t(unit * 16 + std::max(0, hexValue(text[p])));
            result += QChar(unit);
            break;
        }
        default: result += QLatin1Char(escape); break;
        }
        run = p;
    }
    if (run < last)
        result += QString::fromUtf8(text.sliced(run, last - run));
    return result;
}

} // namespace

void JsonNumberScanner::scan(QByteArrayView text, const Visitor& visit)
{
    // One entry per open container: whether it is an object, and its key on the path.
    QList<bool> objects;
    CodingPath path;
    bool expectingKey = false;
    qsizetype p = 0;
    const qsizetype n = text.size();
    while (p < n) {
        const char c = text[p];
        switch (c) {
        case '{':
            objects.append(true);
            path.append(CodingKey::member(QString()));
            expectingKey = true;
            ++p;
            break;
        case '[':
            objects.append(false);
            path.append(CodingKey::index(0));
            ++p;
            break;
        case '}':
        case ']':
            if (!objects.isEmpty()) {
                objects.removeLast();
                path.removeLast();
            }
            expectingKey = false;
            ++p;
            break;
        case ',':
            if (!objects.isEmpty()) {
                if (objects.last())
                    expectingKey = true;
                else
                    path.last() = CodingKey::index(path.last().intValue + 1);
            }
            ++p;
            break;
        case '"': {
            const qsizetype end = stringEnd(text, p);
            if (expectingKey && !objects.isEmpty() && objects.last()) {
                path.last() = CodingKey::member(decodedString(text, p, end));
                expectingKey = false;
            }
            p = end;
            break;
        }
        default:
            // Qt's parser also takes a number that starts at its decimal point (".5").
            if (c == '-' || c == '.' || (c >= '0' && c <= '9')) {
                const qsizetype start = p;
                while (p < n && isNumberCharacter(text[p]))
                    ++p;
                visit(text.sliced(start, p - start), path);
            } else {
                ++p; // white space, ":", and the letters of true, false and null
            }
            break;
        }
    }
}

QString JsonNumberScanner::pathKey(const CodingPath& path)
{
    // Member names carry their length, so no name can spell another step.
    QString key;
    for (const CodingKey& step : path) {
        if (step.isIndex()) {
            key += u'[' + QString::number(step.intValue) + u']';
        } else {
            key += u'.' + QString::number(step.stringValue.size()) + u':' + step.stringValue;
        }
    }
    return key;
}

} // namespace Json

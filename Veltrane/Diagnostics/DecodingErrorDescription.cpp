/*
 * Turns a decoding failure into one line of text: the kind of failure, the type or key involved,
 * and the place in the JSON. pathText() renders the place once for all cases, simpleName()
 * shortens type names and prefixCharacters() bounds the debug text. The overload for
 * std::exception hands decoding errors on to the specific one.
 */
#include "Diagnostics/DecodingErrorDescription.h"

#include "Support/Json/DecodingError.h"

#include <QStringList>
#include <QTextBoundaryFinder>

namespace {

// Indexes as "[n]", member names as they are, joined with dots; "(root)" when empty.
QString pathText(const Json::CodingPath& path)
{
    if (path.isEmpty())
        return QStringLiteral("(root)");
    QStringList pieces;
    pieces.reserve(path.size());
    for (const Json::CodingKey& key : path) {
        if (key.isIndex())
            pieces.append(QLatin1Char('[') + QString::number(key.intValue) + QLatin1Char(']'));
        else
            pieces.append(key.stringValue);
    }
    return pieces.join(QLatin1Char('.'));
}

// The type's name without any qualification in front of it.
QString simpleName(QString typeName)
{
    // Each cut is made at the last separator, "::" first and the dot second: "A::B.C" becomes
    // "B.C" and then "C".
    if (const qsizetype colons = typeName.lastIndexOf(QLatin1String("::")); colons >= 0)
        typeName = typeName.mid(colons + 2);
    if (const qsizetype dot = typeName.lastIndexOf(QLatin1Char('.')); dot >= 0)
        typeName = typeName.mid(dot + 1);
    return typeName;
}

// The first `count` user-perceived characters.
QString prefixCharacters(const QString& text, int count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int seen = 0;
    // Counting graphemes instead of QChars keeps the cut from splitting a surrogate pair or
    // parting a letter from its combining accent. Shorter text runs out of boundaries and comes
    // back whole.
    while (finder.toNextBoundary() >= 0) {
        if (++seen == count)
            return text.left(finder.position());
    }
    return text;
}

} // namespace

QString describeDecodingError(const Json::DecodingError& error)
{
    const QString path = pathText(error.codingPath());
    switch (error.kind()) {
    case Json::DecodingError::Kind::typeMismatch:
        return QStringLiteral("typeMismatch: expected ") + simpleName(error.expectedType()) + QStringLiteral(" at ")
            + path;
    case Json::DecodingError::Kind::valueNotFound:
        return QStringLiteral("valueNotFound: ") + simpleName(error.expectedType()) + QStringLiteral(" at ") + path;
    case Json::DecodingError::Kind::keyNotFound:
        return QStringLiteral("keyNotFound: ") + error.key() + QStringLiteral(" at ") + path;
    case Json::DecodingError::Kind::dataCorrupted:
        return QStringLiteral("dataCorrupted at ") + path + QStringLiteral(": ")
            + prefixCharacters(error.debugDescription(), 200);
    }
    return QStringLiteral("unknown decoding error");
}

QString describeDecodingError(const std::exception& error)
{
    // The pointer form of dynamic_cast gives null for other errors instead of throwing, and the
    // dereferenced type selects the specific overload, so this does not recurse.
    if (const auto* decoding = dynamic_cast<const Json::DecodingError*>(&error))
        return describeDecodingError(*decoding);
    return QStringLiteral("unknown decoding error");
}

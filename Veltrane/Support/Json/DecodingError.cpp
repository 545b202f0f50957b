/*
 * Builds the error that tells why and where decoding failed. The four factories each pair a kind
 * with the details it uses and go through one constructor, which formats the whole message at
 * once. After that what() only hands out the stored text.
 */
#include "Support/Json/DecodingError.h"

#include <utility>

namespace Json {

DecodingError::DecodingError(Kind kind, CodingPath codingPath, QString debugDescription, QString expectedType,
                             QString key)
    : m_kind(kind),
      m_codingPath(std::move(codingPath)),
      m_expectedType(std::move(expectedType)),
      m_key(std::move(key)),
      m_debugDescription(std::move(debugDescription))
{
    // Goes through m_codingPath, since the codingPath parameter has already been moved from.
    const QString path = codingPathText();
    // One arg() call with three strings fills all places in a single pass, so a "%1" inside a path
    // or description stays as it is.
    m_what = QStringLiteral("%1 at %2: %3")
                 .arg(kindName(m_kind), path.isEmpty() ? QStringLiteral("(root)") : path, m_debugDescription)
                 .toUtf8();
}

DecodingError DecodingError::typeMismatch(const QString& expectedType, const CodingPath& path,
                                          const QString& debugDescription)
{
    return DecodingError(Kind::typeMismatch, path, debugDescription, expectedType);
}

DecodingError DecodingError::valueNotFound(const QString& expectedType, const CodingPath& path,
                                           const QString& debugDescription)
{
    return DecodingError(Kind::valueNotFound, path, debugDescription, expectedType);
}

DecodingError DecodingError::keyNotFound(const QString& key, const CodingPath& path, const QString& debugDescription)
{
    return DecodingError(Kind::keyNotFound, path, debugDescription, QString(), key);
}

DecodingError DecodingError::dataCorrupted(const CodingPath& path, const QString& debugDescription)
{
    return DecodingError(Kind::dataCorrupted, path, debugDescription);
}

QString DecodingError::codingPathText() const
{
    return Json::codingPathText(m_codingPath);
}

QString DecodingError::kindName(Kind kind)
{
    switch (kind) {
    case Kind::typeMismatch: return QStringLiteral("typeMismatch");
    case Kind::valueNotFound: return QStringLiteral("valueNotFound");
    case Kind::keyNotFound: return QStringLiteral("keyNotFound");
    case Kind::dataCorrupted: return QStringLiteral("dataCorrupted");
    }
    // Reached only by a value cast from outside the enumerators.
    return QStringLiteral("unknown");
}

const char* DecodingError::what() const noexcept
{
    // Points into m_what, so it must not be used after the error is gone.
    return m_what.constData();
}

} // namespace Json

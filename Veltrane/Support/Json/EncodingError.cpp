/*
 * Formats the message once, at construction, so that what() can return it without allocating.
 */
#include "Support/Json/EncodingError.h"

#include <utility>

namespace Json {

EncodingError::EncodingError(CodingPath codingPath, QString debugDescription)
    : m_codingPath(std::move(codingPath)), m_debugDescription(std::move(debugDescription))
{
    const QString path = codingPathText();
    // For an empty path the text starts "invalidValue at (root): ".
    m_what = QStringLiteral("invalidValue at %1: %2")
                 .arg(path.isEmpty() ? QStringLiteral("(root)") : path, m_debugDescription)
                 .toUtf8();
}

} // namespace Json

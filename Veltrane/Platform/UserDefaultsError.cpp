/*
 * Composes the what() text from the key and the detail.
 */
#include "Platform/UserDefaultsError.h"

// The base is initialised first, so the text is built before key and detail are moved from.
UserDefaultsError::UserDefaultsError(Kind kind, QString key, QString detail)
    : std::runtime_error(QStringLiteral("User default \"%1\": %2").arg(key, detail).toStdString()),
      m_kind(kind),
      m_key(std::move(key)),
      m_detail(std::move(detail))
{
}

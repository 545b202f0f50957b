#pragma once

#include "Support/Json/CodingKey.h"

#include <QByteArray>
#include <QString>

#include <exception>

namespace Json {

// A value that JSON cannot carry (a number that is not finite, a missing value, a repeated
// member), found while writing; nothing is written.
class EncodingError : public std::exception
{
public:
    EncodingError(CodingPath codingPath, QString debugDescription);

    const CodingPath& codingPath() const { return m_codingPath; }
    const QString& debugDescription() const { return m_debugDescription; }
    QString codingPathText() const { return Json::codingPathText(m_codingPath); }

    const char* what() const noexcept override { return m_what.constData(); }

private:
    CodingPath m_codingPath;
    QString m_debugDescription;
    QByteArray m_what;
};

} // namespace Json

#pragma once

#include "Support/Json/CodingKey.h"

#include <QByteArray>
#include <QString>

#include <exception>

namespace Json {

// Why a JSON document could not be read as the expected value, and where.
class DecodingError : public std::exception
{
public:
    enum class Kind { typeMismatch, valueNotFound, keyNotFound, dataCorrupted };

    DecodingError(Kind kind, CodingPath codingPath, QString debugDescription, QString expectedType = QString(),
                  QString key = QString());

    // A value of another type than `expectedType` ("Int64", "String", "Dictionary", …).
    static DecodingError typeMismatch(const QString& expectedType, const CodingPath& path,
                                      const QString& debugDescription);
    // Null where a value of `expectedType` was required.
    static DecodingError valueNotFound(const QString& expectedType, const CodingPath& path,
                                       const QString& debugDescription);
    // The member `key` is missing from the object at `path`.
    static DecodingError keyNotFound(const QString& key, const CodingPath& path, const QString& debugDescription);
    // The value at `path` is of the right type but unusable (or the document is not JSON).
    static DecodingError dataCorrupted(const CodingPath& path, const QString& debugDescription);

    Kind kind() const { return m_kind; }
    const CodingPath& codingPath() const { return m_codingPath; }
    const QString& expectedType() const { return m_expectedType; } // typeMismatch, valueNotFound
    const QString& key() const { return m_key; }                   // keyNotFound
    const QString& debugDescription() const { return m_debugDescription; }

    // "firmwares[2].filesize"; empty at the root.
    QString codingPathText() const;
    static QString kindName(Kind kind);

    // "typeMismatch at firmwares[2].filesize: Expected to decode Int64 but found a string instead."
    const char* what() const noexcept override;

private:
    Kind m_kind;
    CodingPath m_codingPath;
    QString m_expectedType;
    QString m_key;
    QString m_debugDescription;
    QByteArray m_what;
};

} // namespace Json

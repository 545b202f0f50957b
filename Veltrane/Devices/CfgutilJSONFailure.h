#pragma once

#include "Support/Problems/AppError.h"

#include <QString>

namespace CfgutilJSON {

// cfgutil's JSON answer was not a device result: the tool reported an error (with its
// message, "cfgutil" when it gave none), or the text does not have the expected shape.
class Failure : public AppError
{
public:
    enum class Kind { reported, unreadable };

    static Failure reported(QString message) { return Failure(Kind::reported, std::move(message)); }
    static Failure unreadable() { return Failure(Kind::unreadable, QString()); }

    Kind kind() const { return m_kind; }
    const QString& message() const { return m_message; } // reported only

    L10n::LocalizedString description() const override;

    friend bool operator==(const Failure& a, const Failure& b)
    {
        return a.m_kind == b.m_kind && a.m_message == b.m_message;
    }

private:
    Failure(Kind kind, QString message);

    Kind m_kind;
    QString m_message;
};

} // namespace CfgutilJSON

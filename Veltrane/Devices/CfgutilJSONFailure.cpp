#include "Devices/CfgutilJSONFailure.h"

namespace CfgutilJSON {

Failure::Failure(Kind kind, QString message) : m_kind(kind), m_message(std::move(message))
{
    refreshWhat();
}

L10n::LocalizedString Failure::description() const
{
    switch (m_kind) {
    case Kind::reported: return {QStringLiteral("devices.cfgutil.reported %@"), {m_message}};
    case Kind::unreadable: break;
    }
    return {QStringLiteral("devices.cfgutil.unreadable"), {}};
}

} // namespace CfgutilJSON

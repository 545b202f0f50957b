/*
 * Creates install errors and turns them into localisable text. Each factory starts from the plain
 * constructor, adds the details its kind needs and refreshes the error's text before returning it.
 * description() later reads only the details that belong to the kind, so the other fields can stay
 * at their defaults.
 */
#include "Devices/InstallError.h"

#include "Support/Problems/ErrorDescription.h"

InstallError::InstallError(Kind kind) : m_kind(kind)
{
    refreshWhat();
}

InstallError InstallError::deviceMismatch(QString expected, QStringList found)
{
    InstallError error(Kind::deviceMismatch);
    error.m_expected = std::move(expected);
    error.m_found = std::move(found);
    // Needed a second time, as in the other factories: the constructor's call ran before the
    // details were set.
    error.refreshWhat();
    return error;
}

InstallError InstallError::processLaunchFailed(std::exception_ptr underlying)
{
    InstallError error(Kind::processLaunchFailed);
    error.m_underlying = std::move(underlying);
    error.refreshWhat();
    return error;
}

InstallError InstallError::restorationFailed(qint32 exitCode, QString output)
{
    InstallError error(Kind::restorationFailed);
    error.m_exitCode = exitCode;
    error.m_output = std::move(output);
    error.refreshWhat();
    return error;
}

InstallError InstallError::restoreInterrupted(qint32 exitCode, QString output)
{
    InstallError error(Kind::restoreInterrupted);
    error.m_exitCode = exitCode;
    error.m_output = std::move(output);
    error.refreshWhat();
    return error;
}

L10n::LocalizedString InstallError::description() const
{
    // The arguments must stand in the order of the key's placeholders. Kinds without placeholders
    // pass an empty list.
    switch (m_kind) {
    case Kind::deviceMismatch:
        // Several found devices become one argument, such as "iPad13,1, iPhone15,2"; an empty list
        // gives an empty text.
        return {QStringLiteral("installer.error.device_mismatch %@ %@"),
                {m_expected, m_found.join(QStringLiteral(", "))}};
    case Kind::processLaunchFailed:
        return {QStringLiteral("installer.error.launch_failed %@"), {describeError(m_underlying)}};
    case Kind::restorationFailed:
        // The exit code is widened to the 64-bit type that %lld stands for.
        return {QStringLiteral("installer.error.restoration_failed %lld %@"), {qlonglong(m_exitCode), m_output}};
    case Kind::restoreInterrupted:
        return {QStringLiteral("installer.error.restore_interrupted %lld %@"), {qlonglong(m_exitCode), m_output}};
    case Kind::cfgutilNotFound: return {QStringLiteral("installer.error.cfgutil_not_found"), {}};
    case Kind::noDeviceConnected: return {QStringLiteral("installer.error.no_device"), {}};
    case Kind::ipswNotFound: return {QStringLiteral("installer.error.ipsw_not_found"), {}};
    case Kind::firmwareChanged: return {QStringLiteral("installer.error.firmware_changed"), {}};
    case Kind::parseError: return {QStringLiteral("installer.error.parse_error"), {}};
    }
    // A kind that no case handles yields an empty text instead of an exception.
    return {};
}

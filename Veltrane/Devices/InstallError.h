#pragma once

#include "Support/Problems/AppError.h"

#include <QString>
#include <QStringList>

#include <exception>

// Why an automatic install, a restore or the installer's device listing failed. Never
// reported to the maker (no problem code): the cause lies with the device, the cable, the
// firmware file or Apple Configurator.
class InstallError : public AppError
{
public:
    enum class Kind {
        deviceMismatch,      // "installer.error.device_mismatch %@ %@": expected; found joined with ", "
        processLaunchFailed, // "installer.error.launch_failed %@": the launch error's text
        restorationFailed,   // "installer.error.restoration_failed %lld %@": before any destructive phase
        restoreInterrupted, // "installer.error.restore_interrupted %lld %@": after erasing, restoring or verifying began
        cfgutilNotFound,    // "installer.error.cfgutil_not_found": no trusted cfgutil
        noDeviceConnected,  // "installer.error.no_device"
        ipswNotFound,       // "installer.error.ipsw_not_found"
        firmwareChanged,    // "installer.error.firmware_changed": no longer matches its digest
        parseError,         // "installer.error.parse_error": the listing could not be read
    };

    static InstallError deviceMismatch(QString expected, QStringList found);
    // Wraps the launch error in flight (call inside a catch block) or the given one.
    static InstallError processLaunchFailed(std::exception_ptr underlying = std::current_exception());
    static InstallError restorationFailed(qint32 exitCode, QString output);
    static InstallError restoreInterrupted(qint32 exitCode, QString output);
    static InstallError cfgutilNotFound() { return InstallError(Kind::cfgutilNotFound); }
    static InstallError noDeviceConnected() { return InstallError(Kind::noDeviceConnected); }
    static InstallError ipswNotFound() { return InstallError(Kind::ipswNotFound); }
    static InstallError firmwareChanged() { return InstallError(Kind::firmwareChanged); }
    static InstallError parseError() { return InstallError(Kind::parseError); }

    Kind kind() const { return m_kind; }
    // deviceMismatch.
    const QString& expected() const { return m_expected; }
    const QStringList& found() const { return m_found; }
    // processLaunchFailed: the launch error (rethrow it to look at it).
    const std::exception_ptr& underlying() const { return m_underlying; }
    // restorationFailed, restoreInterrupted: the tool's status and a summary of its output.
    qint32 exitCode() const { return m_exitCode; }
    const QString& output() const { return m_output; }

    // The wrapped error's text is taken when the description is asked for, so it follows
    // the language in use.
    L10n::LocalizedString description() const override;

private:
    explicit InstallError(Kind kind);

    Kind m_kind;
    QString m_expected;
    QStringList m_found;
    std::exception_ptr m_underlying;
    qint32 m_exitCode = 0;
    QString m_output;
};

#pragma once

#include "ViewModel/LibraryOutputsHost.h"
#include "ViewModel/UnsignedLocalFirmware.h"

#include <QList>
#include <QString>

#include <memory>

class LocalNotifying;
class UserDefaults;
class WebhookEventSending;

// Tells the user once about each library file whose build is no longer signed: one
// activity entry and one notification per announcement (when notifications are wanted),
// and one webhook message per new file (when a channel is active and the unsigned event is
// on). The paths already announced are kept in the user defaults under
// "announcedUnsignedFirmware"; every announcement prunes the paths whose file has left the
// library, so a file that comes back still unsigned is announced again. Main thread.
class UnsignedFirmwareAnnouncer
{
public:
    static constexpr const char* announcedKey = "announcedUnsignedFirmware";
    static constexpr const char* notificationIdentifier = "firmware-unsigned";

    // `notifier` and `webhooks` none: that channel is skipped. `host` and `defaults` must
    // outlive the announcer.
    UnsignedFirmwareAnnouncer(LibraryOutputsHost& host, UserDefaults& defaults,
                              std::shared_ptr<LocalNotifying> notifier, std::shared_ptr<WebhookEventSending> webhooks);

    // Called with the whole published list of unsigned files after every update check.
    void announceNewlyUnsignedFirmware(const QList<UnsignedLocalFirmware>& files);

private:
    QList<QString> announcedPaths() const;

    LibraryOutputsHost& m_host;
    UserDefaults& m_defaults;
    std::shared_ptr<LocalNotifying> m_notifier;
    std::shared_ptr<WebhookEventSending> m_webhooks;
};

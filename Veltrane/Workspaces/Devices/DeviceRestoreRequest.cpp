/*
 * Freezes what the user asked to restore into a value that can wait for confirmation, then turns a
 * confirmed one into a hub call on the session as it is now.
 */
#include "Workspaces/Devices/DeviceRestoreRequest.h"

#include "Devices/ConnectedDeviceHub.h"

DeviceRestoreRequest DeviceRestoreRequest::make(const ConnectedDeviceHub& hub, const ConnectedDeviceSession& session,
                                                const DeviceFirmwareOption& option)
{
    DeviceRestoreRequest request;
    request.id = QUuid::createUuid();
    request.session = session;
    request.deviceName = hub.displayName(session);
    request.modelName = hub.catalogName(session).value_or(session.identifier.value_or(QString()));
    request.option = option;
    return request;
}

void DeviceRestoreRequest::confirm(ConnectedDeviceHub& hub, const DeviceRestoreRequest& request)
{
    const ConnectedDeviceSession* current = nullptr;
    for (const ConnectedDeviceSession& session : hub.sessions()) {
        if (session.id == request.session.id)
            current = &session;
    }
    if (!current)
        return;
    // A copy, so the session passed on does not depend on the hub's list while the hub acts.
    const ConnectedDeviceSession session = *current;
    if (!request.option.source.isLocal()) {
        // A download option that carries no firmware starts nothing.
        if (request.option.firmware)
            hub.restoreAfterDownload(session, *request.option.firmware);
        return;
    }
    // Stays empty for a local file without a catalogue firmware, and the hub then gets no digest
    // to compare.
    std::optional<QString> digest;
    if (request.option.firmware)
        digest = request.option.firmware->sha256sum;
    hub.restore(session, request.option.source.url, digest);
}

/*
 * Turns one snapshot of USB devices and cfgutil records into the next session list, carrying over
 * what the previous list knew. build() makes sessions from the records first and notes the USB
 * devices they claim, then gives the unclaimed devices sessions of their own. A continued session
 * starts as a copy of its predecessor, with the new values laid over it. Sessions with neither a
 * record nor a USB device drop out; missing() finds them by comparing ids.
 */
#include "Devices/ConnectedDeviceSession.h"

#include "Devices/NormalizedECID.h"

#include <algorithm>

namespace {

using Session = ConnectedDeviceSession;
using Sessions = QList<ConnectedDeviceSession>;

// The first present text of deviceClass, identifier, usbProductName, lower-cased.
QString familyText(const Session& session)
{
    for (const std::optional<QString>* text : {&session.deviceClass, &session.identifier, &session.usbProductName}) {
        if (*text)
            return (*text)->toLower();
    }
    return {};
}

// An absent value leaves the field alone, so a plain listing does not wipe details an earlier read
// filled in. For the same reason a field can change here but not be cleared.
template<class T>
void assignIfPresent(std::optional<T>& field, std::optional<T> value)
{
    if (value)
        field = std::move(value);
}

// The first key's value that the reader yields.
template<class Reader>
auto firstOf(Reader reader, std::initializer_list<const char*> keys) -> decltype(reader(QString()))
{
    for (const char* key : keys) {
        if (auto value = reader(QString::fromLatin1(key)))
            return value;
    }
    return std::nullopt;
}

qsizetype indexOfID(const Sessions& sessions, const QString& id)
{
    for (qsizetype i = 0; i < sessions.size(); ++i) {
        if (sessions[i].id == id)
            return i;
    }
    return -1;
}

std::optional<QString> nonEmpty(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

Session newSession(const QString& id, Date now)
{
    Session session;
    session.id = id;
    session.connectedAt = now;
    return session;
}

// Does a USB device belong to the record with this canonical ECID?
bool belongsToRecord(const USBAppleDevice& device, const QString& ecid, const std::optional<QString>& udid,
                     std::optional<qint64> recordLocation)
{
    // A device without an ECID never equals the record's, so it falls through to the other
    // matches: serial against UDID, then location, which needs a value on both sides.
    if (device.ecid() == ecid)
        return true;
    if (udid && QString::compare(*udid, device.serialString, Qt::CaseInsensitive) == 0)
        return true;
    return recordLocation && device.locationID && *recordLocation == qint64(*device.locationID);
}

// The previous session a USB device that no record claimed continues, if any.
const Session* previousForDevice(const Sessions& previous, const USBAppleDevice& device,
                                 const std::optional<QString>& deviceECID)
{
    // The ECID goes first; registry ID and serial serve devices that give none, or whose earlier
    // session still had a "usb-" id. The result points into `previous` and is valid only while
    // that list is unchanged.
    if (deviceECID) {
        for (const Session& session : previous) {
            if (session.id == *deviceECID)
                return &session;
        }
    }
    for (const Session& session : previous) {
        if (session.usbRegistryIDs.contains(device.registryID))
            return &session;
    }
    if (!device.serialString.isEmpty()) {
        for (const Session& session : previous) {
            if (session.udid && QString::compare(*session.udid, device.serialString, Qt::CaseInsensitive) == 0)
                return &session;
        }
    }
    return nullptr;
}

} // namespace

bool ConnectedDeviceSession::isMac() const
{
    return familyText(*this).contains(u"mac");
}

QString ConnectedDeviceSession::symbolName() const
{
    const QString text = familyText(*this);
    if (text.contains(u"ipad"))
        return QStringLiteral("ipad");
    if (text.contains(u"ipod"))
        return QStringLiteral("ipodtouch");
    if (text.contains(u"appletv") || text.contains(u"apple tv"))
        return QStringLiteral("appletv");
    if (text.contains(u"mac")) // "imac" contains it too
        return QStringLiteral("macbook");
    if (text.contains(u"reality") || text.contains(u"vision"))
        return QStringLiteral("visionpro");
    return QStringLiteral("iphone");
}

void ConnectedDeviceSession::applyProperties(const CfgutilDeviceRecord& record)
{
    const auto text = [&record](const QString& key) { return record.string(key); };
    const auto number = [&record](const QString& key) { return record.int64(key); };
    const auto flag = [&record](const QString& key) { return record.boolean(key); };

    assignIfPresent(identifier, firstOf(text, {"deviceType", "identifier"}));
    assignIfPresent(deviceClass, text(QStringLiteral("deviceClass")));
    assignIfPresent(name, text(QStringLiteral("name")));
    assignIfPresent(osVersion, firstOf(text, {"firmwareVersion", "humanReadableProductVersion"}));
    assignIfPresent(buildVersion, text(QStringLiteral("buildVersion")));
    assignIfPresent(serialNumber, text(QStringLiteral("serialNumber")));
    assignIfPresent(udid, text(QStringLiteral("UDID")));
    assignIfPresent(batteryLevel, number(QStringLiteral("batteryCurrentCapacity")));
    assignIfPresent(isCharging, flag(QStringLiteral("batteryIsCharging")));
    assignIfPresent(totalCapacity, number(QStringLiteral("totalDiskCapacity")));
    assignIfPresent(freeSpace, firstOf(number, {"totalSpaceAvailable", "freeDiskSpace"}));
    assignIfPresent(isPaired, flag(QStringLiteral("isPaired")));
    assignIfPresent(isSupervised, flag(QStringLiteral("isSupervised")));
    assignIfPresent(activationState, text(QStringLiteral("activationState")));
    assignIfPresent(passcodeProtected, flag(QStringLiteral("passcodeProtected")));
    assignIfPresent(backupWillBeEncrypted, flag(QStringLiteral("backupWillBeEncrypted")));
    // A state text that fromBootedState() does not know keeps the mode as it was. In build() a
    // matched USB device may replace this mode afterwards.
    if (const std::optional<QString> bootedState = text(QStringLiteral("bootedState"))) {
        if (const std::optional<ConnectedDeviceMode> booted = ConnectedDeviceModes::fromBootedState(*bootedState))
            mode = *booted;
    }
}

// `records` without a value acts like an empty list: each USB device then goes through phase 2,
// where the copy of its previous session keeps the details already known.
QList<ConnectedDeviceSession> ConnectedDeviceSession::build(const QList<USBAppleDevice>& usbDevices,
                                                            const std::optional<QList<CfgutilDeviceRecord>>& records,
                                                            const QList<ConnectedDeviceSession>& previous, Date now)
{
    Sessions result;
    QSet<quint64> claimed;

    // Phase 1: one session per cfgutil record with a usable ECID.
    for (const CfgutilDeviceRecord& record : records.value_or(QList<CfgutilDeviceRecord>())) {
        const std::optional<QString> ecid = normalizedECID(record.ecid);
        // A record without a usable ECID claims nothing, so its USB device is left for phase 2 and
        // can still get a session.
        if (!ecid)
            continue;
        const std::optional<QString> udid = record.string(QStringLiteral("UDID"));
        const std::optional<qint64> recordLocation = record.int64(QStringLiteral("locationID"));
        QList<const USBAppleDevice*> matched;
        for (const USBAppleDevice& device : usbDevices) {
            if (belongsToRecord(device, *ecid, udid, recordLocation))
                matched << &device;
        }
        QSet<quint64> matchedIDs;
        for (const USBAppleDevice* device : matched)
            matchedIDs.insert(device->registryID);
        // Claimed before the duplicate check, so devices matched by a repeated record are also
        // kept out of phase 2.
        claimed.unite(matchedIDs);

        // The tool may list one device twice; its id must stay unique, so a second record
        // adds to the session the first one made.
        const qsizetype existing = indexOfID(result, *ecid);
        if (existing >= 0) {
            Session& session = result[existing];
            session.usbRegistryIDs.unite(matchedIDs);
            session.applyProperties(record);
            continue;
        }

        const qsizetype previousIndex = indexOfID(previous, *ecid);
        Session session = previousIndex >= 0 ? previous[previousIndex] : newSession(*ecid, now);
        session.ecid = ecid;
        session.usbRegistryIDs = matchedIDs;
        session.applyProperties(record);
        // Comes after applyProperties() so that the mode seen on USB wins: a record saying
        // "Booted" with product ID 0x1281 ends as recovery. Without a match, the earlier session's
        // USB name and location remain.
        if (!matched.isEmpty()) {
            const USBAppleDevice& first = *matched.first();
            session.mode = ConnectedDeviceModes::fromUsbProduct(first.productID, first.productName);
            session.usbProductName = nonEmpty(first.productName);
            session.locationID = first.locationID;
            if (!session.chipID)
                session.chipID = first.cpid();
        }
        result << session;
    }

    // Phase 2: one session per USB device no record claimed, grouped by id.
    for (const USBAppleDevice& device : usbDevices) {
        if (claimed.contains(device.registryID))
            continue;
        const std::optional<QString> deviceECID = device.ecid();
        const Session* base = previousForDevice(previous, device, deviceECID);
        // The id is the ECID, else the earlier session's id, else one made from the registry ID. A
        // device listed as "usb-4711" keeps that id until it gives an ECID; the session then moves
        // to the ECID, and a match by registry ID still carries over its details and connectedAt.
        QString id = QStringLiteral("usb-") + QString::number(device.registryID);
        if (deviceECID)
            id = *deviceECID;
        else if (base)
            id = base->id;
        const qsizetype existing = indexOfID(result, id);
        // The session made first keeps its mode, name and location; a further device with the same
        // id only adds its registry ID.
        if (existing >= 0) {
            result[existing].usbRegistryIDs.insert(device.registryID);
            continue;
        }
        Session session = base ? *base : newSession(id, now);
        session.id = id;
        if (deviceECID)
            session.ecid = deviceECID;
        session.mode = ConnectedDeviceModes::fromUsbProduct(device.productID, device.productName);
        // Replaced, not united: the copy holds the previous pass's registry IDs, and a stale one
        // could tie a later device to this session.
        session.usbRegistryIDs = {device.registryID};
        session.usbProductName = nonEmpty(device.productName);
        session.locationID = device.locationID;
        if (!session.chipID)
            session.chipID = device.cpid();
        // Only a normal-mode serial is taken as the UDID, and not over one already known. It lets
        // previousForDevice() recognise the device even when its registry ID has changed.
        if (session.mode == ConnectedDeviceMode::normal && !session.udid && !device.serialString.isEmpty())
            session.udid = device.serialString;
        result << session;
    }

    // Phase 3: in order of arrival; sessions of one refresh by id.
    std::stable_sort(result.begin(), result.end(), [](const Session& a, const Session& b) {
        // Continued sessions keep their connectedAt and so their place; sessions new in one call
        // share the same `now`, and the id gives them a fixed order.
        if (a.connectedAt != b.connectedAt)
            return a.connectedAt < b.connectedAt;
        return a.id < b.id;
    });
    return result;
}

// The order follows `in`, and only ids are compared: from {A, B}, in {B, C} gives {C}. With the
// new list as `from` and the old one as `in` this yields departures; the other way round,
// arrivals.
QList<ConnectedDeviceSession> ConnectedDeviceSession::missing(const QList<ConnectedDeviceSession>& from,
                                                              const QList<ConnectedDeviceSession>& in)
{
    QSet<QString> ids;
    for (const Session& session : from)
        ids.insert(session.id);
    Sessions result;
    for (const Session& session : in) {
        if (!ids.contains(session.id))
            result << session;
    }
    return result;
}

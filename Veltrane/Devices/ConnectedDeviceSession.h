#pragma once

#include "Devices/CfgutilDeviceRecord.h"
#include "Devices/ConnectedDeviceMode.h"
#include "Devices/USBAppleDevice.h"
#include "Support/Json/Date.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// One connected device as the application knows it, merged from what the USB bus shows
// (every Apple mobile device, in any mode) and what cfgutil reports (model, name, software,
// state). The hub rebuilds its list with build() on every refresh and hands the previous
// list back in, so a device keeps its identity and connection time. Plain value; equality
// compares every field.
struct ConnectedDeviceSession
{
    // The canonical ECID; for a device seen only on USB without a readable ECID, the id
    // an earlier session gave it, else "usb-" and its registry ID in decimal.
    QString id;
    std::optional<QString> ecid; // canonical form, see normalizedECID()
    ConnectedDeviceMode mode = ConnectedDeviceMode::unknown;
    std::optional<QString> identifier;   // product type, "iPhone15,2"
    std::optional<QString> deviceClass;  // "iPhone", "iPad", ...
    std::optional<QString> name;         // the name the user gave the device
    std::optional<QString> osVersion;    // "17.4.1"
    std::optional<QString> buildVersion; // "21E236"
    std::optional<QString> serialNumber; // hardware serial number
    std::optional<QString> udid;         // cfgutil's UDID, or the USB serial of a normal-mode USB-only device
    std::optional<qint64> batteryLevel;  // as the tool reports it
    std::optional<bool> isCharging;
    std::optional<qint64> totalCapacity; // bytes
    std::optional<qint64> freeSpace;     // bytes
    std::optional<bool> isPaired;
    std::optional<bool> isSupervised;
    std::optional<QString> activationState;
    std::optional<bool> passcodeProtected;
    std::optional<bool> backupWillBeEncrypted;
    std::optional<QString> chipID;         // the USB serial's CPID; kept once set
    std::optional<QString> usbProductName; // of the session's first USB device; absent when it names none
    QSet<quint64> usbRegistryIDs;          // the USB devices that belong to this device
    std::optional<quint32> locationID;     // of the session's first USB device
    Date connectedAt;                      // first seen; kept across refreshes
    std::optional<Date> detailsUpdatedAt;  // set by the hub
    std::optional<QString> detailsProblem; // set by the hub
    std::optional<Date> detachedAt;        // set and cleared by the hub

    bool isAttached() const { return !detachedAt; }
    // The first present text of deviceClass, identifier and usbProductName names a Mac.
    bool isMac() const;
    // The symbol of the device's family, from the same text: "ipad", "ipodtouch",
    // "appletv", "macbook", "visionpro", else "iphone".
    QString symbolName() const;

    // Fills the fields a cfgutil record carries; a missing, empty or unreadable property
    // leaves its field as it was, so a sparse read never clears an earlier one.
    void applyProperties(const CfgutilDeviceRecord& record);

    // The new session list from the USB devices (in the monitor's order), the records of
    // the last successful cfgutil read (none counts as empty) and the previous list, sorted
    // by connection time, then by id. One session per record whose ECID normalises, with
    // the USB devices that match it (by ECID, UDID or location); then one per remaining
    // USB device, grouped by ECID. A device's mode comes from its USB product ID when it
    // has a USB device, else from "bootedState". Previous sessions that nothing matched
    // are dropped; detachment is the hub's business.
    static QList<ConnectedDeviceSession> build(const QList<USBAppleDevice>& usbDevices,
                                               const std::optional<QList<CfgutilDeviceRecord>>& records,
                                               const QList<ConnectedDeviceSession>& previous, Date now);

    // The sessions of `in` whose id occurs nowhere in `from`, in their order. With the
    // previous list first and the new one second: the arrivals; the other way round: the
    // departures.
    static QList<ConnectedDeviceSession> missing(const QList<ConnectedDeviceSession>& from,
                                                 const QList<ConnectedDeviceSession>& in);

    friend bool operator==(const ConnectedDeviceSession&, const ConnectedDeviceSession&) = default;
};

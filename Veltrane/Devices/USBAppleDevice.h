#pragma once

#include <QHash>
#include <QString>
#include <QStringView>

#include <optional>

// One Apple mobile device on the USB bus, in any mode (normal, recovery, DFU), as the USB
// monitor keeps it. Identity is `registryID`; equality compares every field.
struct USBAppleDevice
{
    quint64 registryID = 0;            // the USB device's entry ID, unique while it stays attached
    int productID = 0;                 // USB "idProduct", always within 0x1200 to 0x12FF
    QString productName;               // empty when the device names no product
    QString serialString;              // USB serial number string; empty when the device has none
    std::optional<quint32> locationID; // where on the bus it sits; absent when unknown

    const quint64& id() const { return registryID; }

    // The canonical ECID: the serial string's "ECID" field when it normalises, else the
    // ECID inside a serial string shaped like a UDID; absent otherwise.
    std::optional<QString> ecid() const;
    // The serial string's "CPID" field (the chip) as written, absent when missing.
    std::optional<QString> cpid() const;

    // The fields of an Apple USB serial string: space-separated KEY:VALUE pairs whose value
    // may be enclosed in square brackets (then taken whole, spaces included). Keys made of
    // anything but letters and digits are dropped; a repeated key keeps the later value.
    // "CPID:8020 ECID:00000000000ABCDE SRTG:[iBoot 12.5]" gives CPID "8020",
    // ECID "00000000000ABCDE" and SRTG "iBoot 12.5".
    static QHash<QString, QString> parseSerialString(QStringView text);

    friend bool operator==(const USBAppleDevice&, const USBAppleDevice&) = default;
};

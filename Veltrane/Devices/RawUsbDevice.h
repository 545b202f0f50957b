#pragma once

#include <QString>

#include <optional>

// One USB device as a USB device source reads it, before any filtering: every property
// is absent when the source could not read it. Product name and serial number come in
// two spellings, the current one and an older one that is read only when the current one
// is missing.
struct RawUsbDevice
{
    quint64 registryID = 0; // given by the source; the same value is reported when it leaves
    std::optional<int> vendorID;
    std::optional<int> productID;
    std::optional<QString> productName;
    std::optional<QString> productString; // older spelling of the product name
    std::optional<QString> serialNumber;
    std::optional<QString> serialNumberString; // older spelling of the serial number
    std::optional<quint64> locationID;

    friend bool operator==(const RawUsbDevice&, const RawUsbDevice&) = default;
};

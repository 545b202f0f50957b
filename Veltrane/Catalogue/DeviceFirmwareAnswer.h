#pragma once

#include "Model/FirmwareCatalog.h"
#include "Model/IPSWDevice.h"

// The answer to one device's firmware request: the device as the answering source
// describes it (with its build list), and which kind of source that was: `device` for the
// catalogue service's per-device answer, `fallback` for AppleDB's (never `bulk`). A plain
// value that may cross threads.
struct DeviceFirmwareAnswer
{
    IPSWDevice device;
    FirmwareCatalog::Source source = FirmwareCatalog::Source::device;

    // Equal when the devices' identifiers (exact text) and the sources are equal; names and
    // build lists are not compared.
    friend bool operator==(const DeviceFirmwareAnswer& a, const DeviceFirmwareAnswer& b)
    {
        return a.device.identifier == b.device.identifier && a.source == b.source;
    }
};

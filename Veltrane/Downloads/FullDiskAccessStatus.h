#pragma once

// What the Full Disk Access probes found: a protected place could be read (granted), at
// least one refused access and none could be read (denied), or none answered either way.
enum class FullDiskAccessStatus { granted, denied, undetermined };

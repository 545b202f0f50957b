/*
 * Defines the destructor of the abstract host, which has no data members to release.
 */
#include "Devices/DeviceHubHost.h"

DeviceHubHost::~DeviceHubHost() = default;

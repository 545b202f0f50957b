#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

// Pure classification of devices by product identifier; callable from any thread.
namespace DeviceClassification {

// The OS name for a product identifier, by the first matching lower-case prefix:
// "appletv" tvOS, "audioaccessory" audioOS, "realitydevice" visionOS, "ibridge" BridgeOS,
// "mac"/"imac" macOS, anything else iOS.
QString platformName(QStringView identifier);

// A Mac's identifier: the lower-cased text begins with "mac", "imac" or "virtualmac".
bool isMacIdentifier(QStringView identifier);

// The system symbol drawn for a device: iphone, ipad, ipodtouch, appletv, homepod,
// visionpro, laptopcomputer (iBridge), cpu for anything else.
QString deviceSymbolName(QStringView identifier);

// The first non-empty "."-separated segment of a version read as a base-10 integer (an
// optional sign, then ASCII digits only); none otherwise.
std::optional<qint64> majorVersion(QStringView version);

} // namespace DeviceClassification

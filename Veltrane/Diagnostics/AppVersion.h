#pragma once

#include <QString>

class BundleInfo;

// The running application's version and build texts, read from the bundle each time they
// are asked for; "0" when the bundle has none.
namespace AppVersion {

QString currentVersion();
QString currentBuild();

QString version(const BundleInfo& bundle);
QString build(const BundleInfo& bundle);

} // namespace AppVersion

#pragma once

#include <QtGlobal>

// The status of one keychain call: zero is success, every other value a failure that the
// secret store reports with its number. The numbers are those the secret store's errors
// and problem reports have always carried, so a status reads the same in every report.
namespace KeychainStatus {

constexpr qint32 success = 0;
// No item for the service and account: never a failure of the store itself.
constexpr qint32 itemNotFound = -25300;

// What the live keychain answers for the failures it can tell apart.
constexpr qint32 notAvailable = -25291;      // no secret service answers
constexpr qint32 authFailed = -25293;        // the service refused access
constexpr qint32 userCanceled = -128;        // the user refused the service's prompt
constexpr qint32 unimplemented = -4;         // the service lacks the call
constexpr qint32 internalComponent = -26276; // the service failed in some other way

} // namespace KeychainStatus

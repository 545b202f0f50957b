#pragma once

#include <QString>
#include <QtGlobal>

// Byte counts in the platform's file style, decimal units (1 KB = 1000 bytes):
// - 0 gives "Zero KB";
// - 1 gives "1 byte", 2 to 999 give "<n> bytes";
// - larger counts use the largest of KB, MB, GB, TB, PB, EB whose value, rounded, stays
//   below 1000, with 0 fraction digits for KB, 1 for MB and 2 for GB and above; trailing
//   zeros are dropped ("1 MB", "12.3 MB", "1.5 GB", "3.65 GB"), halves round away from 0;
// - the decimal separator is always "." (no locale); negative counts carry a leading "-".
// Pure and stateless: safe from any thread. This is the stateless form the transfer rate
// text uses; the size texts of the pages use the shared `LockedByteCountFormatter`.
namespace ByteCountFormatter {

QString string(qint64 byteCount);

} // namespace ByteCountFormatter

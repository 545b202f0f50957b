/*
 * Guards each formatting call with the instance's own mutex; the shared instance is a
 * function-local static, whose initialisation C++ makes thread-safe.
 */
#include "Model/LockedByteCountFormatter.h"

#include "Model/ByteCountFormatter.h"

QString LockedByteCountFormatter::string(qint64 byteCount)
{
    std::lock_guard guard(m_lock);
    return ByteCountFormatter::string(byteCount);
}

namespace FirmwareStorage {

LockedByteCountFormatter& byteCountFormatter()
{
    static LockedByteCountFormatter shared;
    return shared;
}

} // namespace FirmwareStorage

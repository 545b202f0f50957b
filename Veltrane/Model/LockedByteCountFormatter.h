#pragma once

#include <QString>
#include <QtGlobal>

#include <mutex>

// The one shared byte-count formatter of the application's size texts (catalogue, library,
// plans and inspector pages, the settings' folder warning). Every use is serialised
// through its own lock; the texts follow `ByteCountFormatter`'s rules.
class LockedByteCountFormatter
{
public:
    QString string(qint64 byteCount);

private:
    std::mutex m_lock;
};

namespace FirmwareStorage {

// The shared instance, created on first use and kept for the life of the process.
LockedByteCountFormatter& byteCountFormatter();

} // namespace FirmwareStorage

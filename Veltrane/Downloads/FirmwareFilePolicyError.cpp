#include "Downloads/FirmwareFilePolicyError.h"

namespace {

constexpr const char* names[] = {
    "notFileURL", "unsupportedFileType", "symbolicLink", "outsideManagedDirectory", "notRegularFile", "fileChanged",
};

} // namespace

QString FirmwareFilePolicyError::kindName() const
{
    return QString::fromLatin1(names[int(m_kind)]);
}

const char* FirmwareFilePolicyError::what() const noexcept
{
    return names[int(m_kind)];
}

#pragma once

#include "Support/Json/RawValue.h"

// How finished firmware could be pushed to a server. Identity is the raw value ("https",
// "ftp", "sftp"); the JSON form is the raw value as a string.
enum class DownloadProtocol { https, ftp, sftp };

template<>
struct RawValueTable<DownloadProtocol>
{
    static constexpr const char* name = "DownloadProtocol";
    static constexpr RawValueRow<DownloadProtocol> rows[] = {
        {DownloadProtocol::https, "https"},
        {DownloadProtocol::ftp, "ftp"},
        {DownloadProtocol::sftp, "sftp"},
    };
};

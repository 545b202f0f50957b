/*
 * Converts transfer protocols to and from their raw text. Parsing walks the list of cases and
 * compares each one's raw text, so a new protocol must be added to both the list and the switch to
 * be readable.
 */
#include "Model/DownloadProtocol.h"

#include "Support/Json/JsonReader.h"

namespace DownloadProtocols {

QList<DownloadProtocol> allCases() { return {DownloadProtocol::https, DownloadProtocol::ftp, DownloadProtocol::sftp}; }

QString rawValue(DownloadProtocol protocol)
{
    switch (protocol) {
    case DownloadProtocol::https:
        return QStringLiteral("https");
    case DownloadProtocol::ftp:
        return QStringLiteral("ftp");
    case DownloadProtocol::sftp:
        return QStringLiteral("sftp");
    }
    // Reached only by a value outside the enumerators, since every case above returns.
    return QStringLiteral("https");
}

std::optional<DownloadProtocol> fromRawValue(QStringView text)
{
    for (DownloadProtocol protocol : allCases()) {
        // The match is exact and case-sensitive: "HTTPS" yields none.
        if (text == rawValue(protocol))
            return protocol;
    }
    return std::nullopt;
}

DownloadProtocol fromJson(const Json::JsonReader& reader)
{
    const QString raw = reader.string();
    const std::optional<DownloadProtocol> protocol = fromRawValue(raw);
    // The dereference below relies on fail not returning.
    if (!protocol)
        reader.fail(QStringLiteral("Cannot initialize DownloadProtocol from invalid String value %1").arg(raw));
    return *protocol;
}

} // namespace DownloadProtocols

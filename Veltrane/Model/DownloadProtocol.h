#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace Json {
class JsonReader;
}

// How finished firmware could be pushed to a server. Identity is the raw value.
enum class DownloadProtocol { https, ftp, sftp };

namespace DownloadProtocols {

QList<DownloadProtocol> allCases();
// "https", "ftp", "sftp".
QString rawValue(DownloadProtocol protocol);
// Exact, case-sensitive; none for any other text.
std::optional<DownloadProtocol> fromRawValue(QStringView text);
// JSON form: the raw value as a string; another string fails as corrupted data.
DownloadProtocol fromJson(const Json::JsonReader& reader);

} // namespace DownloadProtocols

#include "Model/PlanFile.h"

#include "Model/SafeFirmwareFileName.h"

#include <QHash>
#include <QUrl>

#include <memory>

namespace {

bool isLowerLetterOrDigit(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
}

// For the shape every catalogue download address has, "http(s)://" + a plain lower-case
// host name + a path of letters, digits and "-._~,/" only, the text is a valid URL that
// needs no decoding, so its path can be read straight off the text. `pathStart` is where
// the path begins; none for any other text, which QUrl then parses.
std::optional<qsizetype> plainURLPathStart(QStringView text)
{
    qsizetype host = 0;
    if (text.startsWith(QLatin1String("https://")))
        host = 8;
    else if (text.startsWith(QLatin1String("http://")))
        host = 7;
    else
        return std::nullopt;
    const qsizetype path = text.indexOf(QLatin1Char('/'), host);
    if (path < 0)
        return std::nullopt;
    // Host labels of lower-case letters, digits and inner hyphens, at most 63 long; the
    // last one begins with a letter, so the host is never read as an IP address.
    qsizetype labelStart = host;
    for (qsizetype i = host; i <= path; ++i) {
        if (i < path && text[i] != QLatin1Char('.')) {
            const char16_t c = text[i].unicode();
            if (!isLowerLetterOrDigit(c) && c != u'-')
                return std::nullopt;
            continue;
        }
        const qsizetype length = i - labelStart;
        if (length == 0 || length > 63 || text[labelStart] == QLatin1Char('-') || text[i - 1] == QLatin1Char('-'))
            return std::nullopt;
        if (i == path && !(text[labelStart] >= QLatin1Char('a') && text[labelStart] <= QLatin1Char('z')))
            return std::nullopt;
        labelStart = i + 1;
    }
    for (qsizetype i = path; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        const bool plain = isLowerLetterOrDigit(c) || (c >= u'A' && c <= u'Z') || c == u'-' || c == u'.' || c == u'_'
            || c == u'~' || c == u',' || c == u'/';
        if (!plain)
            return std::nullopt;
    }
    return path;
}

// The last non-empty segment of a decoded path; none when it has no segment.
std::optional<QString> lastSegment(QStringView path)
{
    qsizetype end = path.size();
    while (end > 0 && path[end - 1] == QLatin1Char('/'))
        --end;
    if (end == 0)
        return std::nullopt;
    const qsizetype start = path.lastIndexOf(QLatin1Char('/'), end - 1) + 1;
    return path.mid(start, end - start).toString();
}

// The last non-empty segment of the URL text's decoded path; none when the text is not a
// URL with a scheme or its path has no segment. Decoded as the download engine decodes
// the name it saves under, so that both arrive at the same name.
std::optional<QString> lastPathComponent(const QString& text)
{
    if (const std::optional<qsizetype> pathStart = plainURLPathStart(text))
        return lastSegment(QStringView(text).mid(*pathStart));
    const QUrl url(text, QUrl::StrictMode);
    if (text.isEmpty() || !url.isValid() || url.scheme().isEmpty())
        return std::nullopt;
    return lastSegment(url.path(QUrl::FullyDecoded));
}

QString composedFileName(const PlanTarget& target)
{
    return target.identifier + QLatin1Char('_') + target.firmware.version + QLatin1Char('_') + target.firmware.buildid
        + QLatin1String(".ipsw");
}

// The build's own name, or else the URL's last component, when the URL parsed and the name
// is safe.
std::optional<QString> fileNameGiven(const IPSWFirmware& firmware, const std::optional<QString>& lastComponent)
{
    if (!lastComponent)
        return std::nullopt;
    const QString& name = firmware.filename ? *firmware.filename : *lastComponent;
    if (!SafeFirmwareFileName::isSafe(name))
        return std::nullopt;
    return name;
}

} // namespace

bool PlanFile::hasSafeFileName() const
{
    return SafeFirmwareFileName::isSafe(fileName);
}

std::optional<QString> PlanFile::plannedFileName(const IPSWFirmware& firmware)
{
    return fileNameGiven(firmware, lastPathComponent(firmware.url));
}

PlanFile::FileNameFunction PlanFile::cachingPlannedFileName()
{
    auto lastComponents = std::make_shared<QHash<QString, std::optional<QString>>>();
    return [lastComponents](const IPSWFirmware& firmware) {
        auto found = lastComponents->find(firmware.url);
        if (found == lastComponents->end())
            found = lastComponents->insert(firmware.url, lastPathComponent(firmware.url));
        return fileNameGiven(firmware, found.value());
    };
}

QList<PlanFile> PlanFile::plannedFiles(const QList<PlanTarget>& targets, const FileNameFunction& fileName)
{
    QList<PlanFile> files;
    QHash<QString, qsizetype> indexByName;
    for (const PlanTarget& target : targets) {
        std::optional<QString> name = fileName ? fileName(target.firmware) : std::nullopt;
        if (!name)
            name = lastPathComponent(target.firmware.url);
        if (!name)
            name = composedFileName(target);

        const auto found = indexByName.constFind(*name);
        if (found != indexByName.constEnd()) {
            PlanFile& file = files[*found];
            file.deviceIdentifiers.append(target.identifier);
            file.deviceNames.append(target.name);
            continue;
        }
        indexByName.insert(*name, files.size());
        files.append(PlanFile{*name, target.firmware, target.identifier, {target.identifier}, {target.name}});
    }
    return files;
}

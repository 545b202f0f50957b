/*
 * Turns a catalogue build into a download plan or throws at the first check that fails. The
 * initializer list settles the source address and then the integrity data, following the order of
 * the members; the body derives the file name, resolves the folder and joins the two.
 */
#include "Downloads/FirmwareDownloadPlan.h"

#include "Downloads/DeviceCategory.h"
#include "Downloads/FirmwareFilePolicy.h"
#include "Model/IPSWError.h"
#include "Model/IPSWFirmware.h"

#include <QDir>
#include <QFileInfo>

namespace {

QUrl parsedSourceURL(const IPSWFirmware& firmware, const TrustedHosts& hosts)
{
    const QUrl url(firmware.url, QUrl::StrictMode);
    if (firmware.url.isEmpty() || !url.isValid())
        throw IPSWError::invalidURL();
    const std::optional<QUrl> trusted = FirmwareFilePolicy::trustedFirmwareDownloadURL(url, hosts);
    if (!trusted)
        throw IPSWError::untrustedURL(url.toString(QUrl::FullyEncoded));
    return *trusted;
}

// The last non-empty segment of the decoded path: an address ending in "/" still names its file.
QString fileNameOf(const QUrl& url)
{
    const QStringList segments = url.path(QUrl::FullyDecoded).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return segments.isEmpty() ? QString() : segments.last();
}

FirmwareIntegrityExpectation expectationOf(const IPSWFirmware& firmware)
{
    return FirmwareIntegrityExpectation(firmware.sha256sum, firmware.sha1, firmware.filesize);
}

} // namespace

FirmwareDownloadPlan::FirmwareDownloadPlan(const IPSWFirmware& firmware, const FirmwareFolderEnvironment& environment,
                                           const TrustedHosts& hosts)
    : m_sourceURL(parsedSourceURL(firmware, hosts)), m_expectation(expectationOf(firmware))
{
    // The address is used only when the build has no name of its own. Both go through the same
    // check, and an address without path segments hands it an empty name.
    const QString name =
        FirmwareFilePolicy::validatedFirmwareFileName(firmware.filename ? *firmware.filename : fileNameOf(m_sourceURL));

    const DeviceCategory category = DeviceCategory::forIdentifier(firmware.identifier);
    const QUrl folder = FirmwareFilePolicy::managedFirmwareDirectory(category, environment);
    const QString standardized = QDir::cleanPath(folder.toLocalFile());
    // canonicalFilePath is empty for a path that does not exist; the cleaned path then takes its
    // place and fails the isDir test below.
    const QString canonical = QFileInfo(standardized).canonicalFilePath();
    const QString resolved = canonical.isEmpty() ? standardized : canonical;
    if (!QFileInfo(resolved).isDir())
        throw IPSWError::downloadDirectoryUnavailable();

    m_destinationDirectory = QUrl::fromLocalFile(resolved);
    m_destinationURL = QUrl::fromLocalFile(QDir(resolved).filePath(name));
}

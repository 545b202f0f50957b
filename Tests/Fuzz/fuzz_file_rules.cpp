// The file-name and URL rules every firmware address and file name from a catalogue
// passes: none may fail on any text, and what they accept keeps their promises (a trusted
// download URL is https, its last segment a safe file name).

#include "FuzzInput.h"

#include "Downloads/FirmwareFilePolicy.h"
#include "Model/FirmwareFileNames.h"
#include "Model/IPSWError.h"
#include "Model/SafeFirmwareFileName.h"
#include "Net/TrustedURL.h"

#include <QUrl>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = FuzzInput::text(data, size);

    const bool safe = SafeFirmwareFileName::isSafe(text);
    try {
        FuzzInput::require(FirmwareFilePolicy::validatedFirmwareFileName(text) == text && safe, "an unsafe name passes",
                           text.toUtf8());
    } catch (const IPSWError&) {
        FuzzInput::require(!safe, "a safe name is refused", text.toUtf8());
    }
    (void)FirmwareFileNames::firmwareVersion(text);
    (void)FirmwareFileNames::deviceIdentifiers(text);
    (void)FirmwareFilePolicy::containsNonHexDigit(text);

    for (const QUrl::ParsingMode mode : {QUrl::TolerantMode, QUrl::StrictMode}) {
        const QUrl url(text, mode);
        if (FirmwareFilePolicy::isTrustedFirmwareDownloadURL(url)) {
            FuzzInput::require(url.scheme().compare(u"https", Qt::CaseInsensitive) == 0, "a trusted URL is not https",
                               text.toUtf8());
        }
        if (const std::optional<QUrl> trusted = FirmwareFilePolicy::trustedFirmwareDownloadURL(url)) {
            FuzzInput::require(FirmwareFilePolicy::isTrustedFirmwareDownloadURL(*trusted),
                               "a rewritten URL is not trusted", text.toUtf8());
        }
        (void)TrustedURL::isTrustedMetadataURL(url);
        (void)TrustedURL::checkedPath(url, 443, [](const QString&) { return true; });
    }
    return 0;
}

#include "Downloads/MetadataRedirectDelegate.h"

#include "Downloads/FirmwareFilePolicy.h"

std::optional<QNetworkRequest> MetadataRedirectDelegate::willPerformRedirection(const QNetworkRequest& newRequest,
                                                                                const QByteArray& method) const
{
    return FirmwareFilePolicy::acceptedRedirect(newRequest, method, [this](const QUrl& url) {
        return FirmwareFilePolicy::isTrustedMetadataURL(url, m_hosts);
    });
}

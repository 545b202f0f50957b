#pragma once

#include "Settings/LinkDeployment.h"

#include <QString>
#include <QUrl>

#include <optional>

// The fixed web addresses several parts of the application share, and the mail link of
// the feedback action. Each is worked out once, from the deployment's values and the
// fixed paths, when the object is made; the application makes one from
// LinkDeployment::fromBuild() and hands it to whoever shows a link.
//
// A link whose deployment value is not configured, or does not make a usable address, is
// absent: menus and buttons leave it out instead of opening something else in its place.
class LinkConstants
{
public:
    explicit LinkConstants(const LinkDeployment& deployment);

    // The maker's pages: the configured https address as given.
    const std::optional<QUrl>& supportProfileURL() const { return m_supportProfile; }
    const std::optional<QUrl>& paypalDonationURL() const { return m_paypalDonation; }
    const std::optional<QUrl>& coffeeDonationURL() const { return m_coffeeDonation; }

    // "https://<update host>/updates/manifest.json".
    const std::optional<QUrl>& updateManifestURL() const { return m_updateManifest; }
    // "https://<diagnostics host>/api/diagnostics", where problem reports are posted.
    const std::optional<QUrl>& diagnosticsEndpointURL() const { return m_diagnosticsEndpoint; }

    // Apple Configurator's page in the App Store, where the tool can be had: on macOS only.
    // Apple Configurator runs on nothing else, so elsewhere there is no such link (none).
    static std::optional<QUrl> configuratorStoreURL();

    // The address feedback mail goes to.
    const std::optional<QString>& supportEmailAddress() const { return m_supportEmail; }

    // "mailto:<support address>?subject=<subject>&body=<body>", subject and body
    // percent-encoded with the characters allowed in a query except "&", "+", "=" and "?",
    // so neither text can end its parameter early, start another one, or have a "+" read
    // as a space. A text that is not valid UTF-16 (a lone surrogate) contributes nothing.
    // Absent when no usable support address is configured.
    std::optional<QUrl> feedbackMailURL(const QString& subject, const QString& body) const;

private:
    std::optional<QUrl> m_supportProfile;
    std::optional<QUrl> m_paypalDonation;
    std::optional<QUrl> m_coffeeDonation;
    std::optional<QUrl> m_updateManifest;
    std::optional<QUrl> m_diagnosticsEndpoint;
    std::optional<QString> m_supportEmail;
};

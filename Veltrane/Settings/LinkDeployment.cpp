/*
 * Fills the deployment record from the macros of BuildConfig.h, so its values are fixed at compile
 * time.
 */
#include "Settings/LinkDeployment.h"

#include "BuildConfig.h"

LinkDeployment LinkDeployment::fromBuild()
{
    // Designated initialisers must follow the order in which the struct declares its members.
    return {
        .supportProfileURL = QStringLiteral(VELTRANE_SUPPORT_PROFILE_URL),
        .paypalDonationURL = QStringLiteral(VELTRANE_PAYPAL_DONATION_URL),
        .coffeeDonationURL = QStringLiteral(VELTRANE_COFFEE_DONATION_URL),
        .updateHost = QStringLiteral(VELTRANE_UPDATE_HOST),
        .diagnosticsHost = QStringLiteral(VELTRANE_DIAGNOSTICS_HOST),
        .supportEmail = QStringLiteral(VELTRANE_SUPPORT_EMAIL),
    };
}

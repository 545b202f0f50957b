#pragma once

#include <QString>

// The parts of the fixed links that belong to whoever builds and ships the application:
// the addresses of the maker's pages, the hosts of the update and diagnostics servers and
// the support mail address. An empty text means "not configured"; the link built from it
// is then absent rather than pointing at an empty host.
struct LinkDeployment
{
    QString supportProfileURL; // full https address of the maker's public profile page
    QString paypalDonationURL; // full https address
    QString coffeeDonationURL; // full https address
    QString updateHost;        // host name only
    QString diagnosticsHost;   // host name only
    QString supportEmail;      // the bare address, "someone@example.org"

    // The values fixed at build time (BuildConfig.h).
    static LinkDeployment fromBuild();
};

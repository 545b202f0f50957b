#pragma once

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

class ApplicationLaunching;
class ApplicationRegistry;
class CodeSignatureVerifying;
class URLOpening;

// The companion application Tidewell, a separate program of the same maker that the user
// may or may not have installed. It is found through the application registry by its
// bundle identifier and accepted only when its code signature satisfies `codeRequirement`;
// the verdict is remembered until the application changes (another location, another
// modification date). Opening it hands it a firmware file when one is given; without a
// genuine copy the companion's web page opens instead, where the user can get it.
//
// On this system the registry is the desktop's entries ("com.brenhold.Tidewell.desktop"
// in the XDG application folders) and the live signature verifier trusts nothing, so
// locate() finds nothing and open() shows the web page.
//
// One object for the process (it holds the one remembered verdict), made in the
// composition root; main thread only, the signature check runs on the calling thread.
class CompanionApp
{
public:
    struct Services
    {
        std::shared_ptr<const ApplicationRegistry> registry;
        std::shared_ptr<const CodeSignatureVerifying> verifier;
        std::shared_ptr<URLOpening> browser;
        std::shared_ptr<ApplicationLaunching> launcher;
        // The companion's web page; none (not configured) or not https with a host: there
        // is nothing to open and open() returns false.
        std::optional<QUrl> webPage = defaultWebPage();
    };

    static const QString bundleIdentifier; // "com.brenhold.Tidewell"
    static const QString codeRequirement;  // Apple's anchor, the identifier, the maker's team
    // Every architecture, nested code, strict (25).
    static const quint32 validityFlags;

    // The page the build names (VELTRANE_COMPANION_PAGE_URL); none when it is unset or not
    // an https address with a host.
    static std::optional<QUrl> defaultWebPage();

    explicit CompanionApp(Services services);
    ~CompanionApp();

    CompanionApp(const CompanionApp&) = delete;
    CompanionApp& operator=(const CompanionApp&) = delete;

    // The file URL of the genuine companion application, or none. The first location the
    // registry names is the registered one; its signature is checked once per location and
    // modification date (a failed check is remembered too).
    std::optional<QUrl> locate();

    // Opens the companion application, handing it `firmware` when given; true when that
    // was carried out as asked. Without a genuine copy the web page opens and the result is
    // true only when no file was given (the file was not handed over). A firmware that
    // fails isOpenableFirmware() opens nothing and returns false. Callers play the alert
    // sound on false.
    bool open(const std::optional<QUrl>& firmware = std::nullopt);

    // A readable file (not a folder) named "*.ipsw" in any letter case, given as a file URL.
    static bool isOpenableFirmware(const QUrl& url);

private:
    // The last verification: which copy, its modification date then (none when it could
    // not be read) and the verdict.
    struct Verdict
    {
        QString path;
        std::optional<QDateTime> stamp;
        bool isGenuine = false;
    };

    bool verify(const QString& path) const;

    Services m_services;
    std::optional<Verdict> m_trust;
};

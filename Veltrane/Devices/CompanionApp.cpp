#include "Devices/CompanionApp.h"

#include "Devices/ApplicationLaunching.h"
#include "Platform/ApplicationRegistry.h"
#include "Platform/CodeSignatureVerifying.h"
#include "Platform/URLOpening.h"

#include "BuildConfig.h"

#include <QFileInfo>

const QString CompanionApp::bundleIdentifier = QStringLiteral("com.brenhold.Tidewell");
const QString CompanionApp::codeRequirement = QStringLiteral(
    R"(anchor apple generic and identifier "com.brenhold.Tidewell" and certificate leaf[subject.OU] = "R3TW9PQ7XN")");
const quint32 CompanionApp::validityFlags = CodeSignatureVerifying::checkAllArchitectures
    | CodeSignatureVerifying::checkNestedCode | CodeSignatureVerifying::strictValidate;

namespace {

std::optional<QDateTime> companionModificationDate(const QString& path)
{
    QFileInfo info(path);
    info.setCaching(false);
    if (!info.exists())
        return std::nullopt;
    const QDateTime modified = info.lastModified();
    if (!modified.isValid())
        return std::nullopt;
    return modified;
}

} // namespace

std::optional<QUrl> CompanionApp::defaultWebPage()
{
    const QUrl page(QStringLiteral(VELTRANE_COMPANION_PAGE_URL), QUrl::StrictMode);
    if (!page.isValid() || page.scheme() != u"https" || page.host().isEmpty())
        return std::nullopt;
    return page;
}

CompanionApp::CompanionApp(Services services) : m_services(std::move(services))
{
    if (m_services.webPage
        && (!m_services.webPage->isValid() || m_services.webPage->scheme() != u"https"
            || m_services.webPage->host().isEmpty()))
        m_services.webPage.reset();
}

CompanionApp::~CompanionApp() = default;

std::optional<QUrl> CompanionApp::locate()
{
    const QStringList registered = m_services.registry->applications(bundleIdentifier);
    if (registered.isEmpty())
        return std::nullopt;
    const QString& path = registered.first();
    const std::optional<QDateTime> stamp = companionModificationDate(path);
    bool genuine = false;
    if (m_trust && m_trust->path == path && m_trust->stamp == stamp) {
        genuine = m_trust->isGenuine;
    } else {
        genuine = verify(path);
        m_trust = Verdict{path, stamp, genuine};
    }
    if (!genuine)
        return std::nullopt;
    return QUrl::fromLocalFile(path);
}

bool CompanionApp::verify(const QString& path) const
{
    return m_services.verifier->satisfies(path, codeRequirement, validityFlags);
}

bool CompanionApp::open(const std::optional<QUrl>& firmware)
{
    const std::optional<QUrl> application = locate();
    if (!application) {
        // The browser's refusal is a request not carried out, like a file not handed over.
        const bool shown = m_services.webPage && m_services.browser->open(*m_services.webPage);
        return shown && !firmware;
    }
    if (!firmware) {
        m_services.launcher->launch(application->toLocalFile(), {});
        return true;
    }
    if (!isOpenableFirmware(*firmware))
        return false;
    m_services.launcher->launch(application->toLocalFile(), {firmware->toLocalFile()});
    return true;
}

bool CompanionApp::isOpenableFirmware(const QUrl& url)
{
    if (!url.isLocalFile())
        return false;
    const QString path = url.toLocalFile();
    QFileInfo info(path);
    info.setCaching(false);
    return info.suffix().compare(u"ipsw", Qt::CaseInsensitive) == 0 && info.exists() && !info.isDir()
        && info.isReadable();
}

/*
 * Searches a fixed order of places for a cfgutil executable and accepts the first whose code
 * signature meets a fixed requirement. candidates() lists the places, resolve() passes them
 * through isExecutableFile() and isTrusted(), and both resolveToolPath() and configuratorStatus()
 * build their answers on that search. Only signature verdicts are remembered, in a cache keyed by
 * file identity; the search itself runs anew on each call. Without a registry no bundles are added
 * to the fixed ones, without a verifier no new check succeeds, and without a cache every check is
 * made afresh.
 */
#include "Devices/ConfiguratorLocator.h"

#include "Devices/SignatureCache.h"
#include "Platform/ApplicationRegistry.h"
#include "Platform/CodeSignatureVerifying.h"
#include "Platform/PropertyListStrings.h"
#include "Platform/SymlinkResolution.h"
#include "Platform/SystemInfo.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <sys/stat.h>
#include <unistd.h>

// Ties the plain number in the header to the verifier's named flags, so a change to either one
// alone stops the build.
static_assert(ConfiguratorLocator::validationFlags
              == (CodeSignatureVerifying::checkAllArchitectures | CodeSignatureVerifying::strictValidate));

const QString ConfiguratorLocator::bundleIdentifier = QStringLiteral("com.apple.configurator.ui");

// Apple's identifier for its signed tool and Apple's own signing team; the double quotes
// are part of the requirement.
const QString ConfiguratorLocator::signingRequirement =
    QStringLiteral("anchor apple generic and identifier \"com.apple.configurator.cfgutil\" and "
                   "(certificate leaf[field.1.2.840.113635.100.6.1.9] exists or "
                   "certificate 1[field.1.2.840.113635.100.6.2.6] exists and "
                   "certificate leaf[field.1.2.840.113635.100.6.1.13] exists and "
                   "certificate leaf[subject.OU] = \"4WXS7A4F54\")");

const QVersionNumber ConfiguratorLocator::minimumSystem(15, 7, 0);
// Shown to the user in place of minimumSystem, so the two have to change together.
const QString ConfiguratorLocator::minimumSystemText = QStringLiteral("15.7");

ConfiguratorLocator::ConfiguratorLocator(std::shared_ptr<const ApplicationRegistry> applications,
                                         std::shared_ptr<const CodeSignatureVerifying> verifier,
                                         std::shared_ptr<SignatureCache> cache, std::optional<QString> pinnedToolPath)
    : m_applications(std::move(applications)),
      m_verifier(std::move(verifier)),
      m_cache(std::move(cache)),
      m_pinnedToolPath(std::move(pinnedToolPath))
{
}

// Order is priority, as resolve() stops at the first trusted tool. One registered bundle gives six
// candidates: its own, the two fixed bundles and the three stand-alone paths.
QList<ConfiguratorLocator::Candidate> ConfiguratorLocator::candidates(const QStringList& applications)
{
    QStringList bundles = applications;
    bundles << QStringLiteral("/Applications/Apple Configurator.app")
            << QStringLiteral("/Applications/Apple Configurator 2.app");
    QList<Candidate> list;
    for (const QString& bundle : bundles)
        list.append({QDir(bundle).filePath(QStringLiteral("Contents/MacOS/cfgutil")), bundle});
    for (const char* path :
         {"/Library/Apple Configurator 2/Bin/cfgutil", "/usr/local/bin/cfgutil", "/opt/homebrew/bin/cfgutil"})
        list.append({QString::fromLatin1(path), std::nullopt});
    return list;
}

QStringList ConfiguratorLocator::installedApplications() const
{
    return m_applications ? m_applications->applications(bundleIdentifier) : QStringList();
}

ConfiguratorLocator::Resolution ConfiguratorLocator::resolve(const QList<Candidate>& candidates) const
{
    QSet<QString> seen;
    std::optional<QString> firstUntrusted;
    for (const Candidate& candidate : candidates) {
        // Links are resolved before the duplicate test, so a stand-alone path that links into a
        // bundle already looked at is skipped. The resolved path is also the one verified and
        // returned, so the tool that runs is not reached through a link that could later point
        // elsewhere.
        const QString resolved = resolvingSymlinks(candidate.executable);
        if (seen.contains(resolved))
            continue;
        seen.insert(resolved);
        // Not an executable file: nothing to run and nothing to warn about.
        if (!isExecutableFile(resolved))
            continue;
        if (isTrusted(resolved)) {
            Resolution found;
            found.kind = Resolution::Kind::found;
            found.tool = {resolved, candidate.application};
            return found;
        }
        // The search goes on after a refusal because a later candidate may still pass. The refused
        // path is reported only when none does.
        if (!firstUntrusted)
            firstUntrusted = resolved;
    }
    Resolution resolution;
    if (firstUntrusted) {
        resolution.kind = Resolution::Kind::untrusted;
        resolution.untrustedPath = *firstUntrusted;
    }
    return resolution;
}

bool ConfiguratorLocator::isTrusted(const QString& path) const
{
    const std::optional<SignatureCache::Identity> identity = SignatureCache::Identity::of(path);
    if (!identity)
        return false;
    if (m_cache) {
        if (const std::optional<bool> cached = m_cache->result(*identity))
            return *cached;
    }
    const bool trusted = m_verifier && m_verifier->satisfies(path, signingRequirement, validationFlags);
    // Refusals are stored as well as acceptances, including the false that a null verifier gives.
    if (m_cache)
        m_cache->store(trusted, *identity);
    return trusted;
}

std::optional<QString> ConfiguratorLocator::configuratorVersion(const Tool& tool) const
{
    QStringList bundles;
    if (tool.application)
        bundles.append(*tool.application);
    bundles.append(installedApplications());
    for (const QString& bundle : bundles) {
        const auto strings = readPropertyListStrings(QDir(bundle).filePath(QStringLiteral("Contents/Info.plist")));
        if (!strings)
            continue;
        // value() gives empty text for a missing key, so a bundle without a version and one with
        // an empty version both pass the question on to the next bundle.
        const QString version = strings->value(QStringLiteral("CFBundleShortVersionString"));
        if (!version.isEmpty())
            return version;
    }
    return std::nullopt;
}

std::optional<QString> ConfiguratorLocator::resolveToolPath() const
{
    // An unusable pinned path ends the call instead of falling back to the search, so the caller
    // never gets a tool other than the pinned one.
    if (m_pinnedToolPath) {
        if (isExecutableFile(*m_pinnedToolPath))
            return m_pinnedToolPath;
        return std::nullopt;
    }
    const Resolution resolution = resolve(candidates(installedApplications()));
    if (resolution.kind == Resolution::Kind::found)
        return resolution.tool.executable;
    return std::nullopt;
}

ConfiguratorStatus ConfiguratorLocator::configuratorStatus(const MinimumSystemCheck& meetsMinimum) const
{
    const Resolution resolution = resolve(candidates(installedApplications()));
    switch (resolution.kind) {
    case Resolution::Kind::found: return ConfiguratorStatus::ready(configuratorVersion(resolution.tool));
    case Resolution::Kind::untrusted: return ConfiguratorStatus::untrusted(resolution.untrustedPath);
    case Resolution::Kind::missing: break;
    }
    // Reached only when no candidate was an executable file: a found or refused tool is reported
    // as such even on a system below the minimum. A null check counts as new enough.
    if (meetsMinimum && !meetsMinimum(minimumSystem))
        return ConfiguratorStatus::systemTooOld(minimumSystemText);
    return ConfiguratorStatus::notInstalled();
}

ConfiguratorLocator::MinimumSystemCheck ConfiguratorLocator::hostSystemCheck()
{
    // The minimum passed in is ignored; SystemInfo answers by its own rule.
    return [](const QVersionNumber&) { return SystemInfo::current().meetsMinimumSystem(); };
}

bool ConfiguratorLocator::isExecutableFile(const QString& path)
{
    // The regular-file test is needed because access() with X_OK also succeeds on a folder that
    // may be searched. access() judges by the process's real user ID, not the effective one.
    const QByteArray native = QFile::encodeName(path);
    struct stat info{};
    return !path.isEmpty() && ::stat(native.constData(), &info) == 0 && S_ISREG(info.st_mode)
        && ::access(native.constData(), X_OK) == 0;
}

#pragma once

#include "Devices/ConfiguratorStatus.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVersionNumber>

#include <functional>
#include <memory>
#include <optional>

class ApplicationRegistry;
class CodeSignatureVerifying;
class SignatureCache;

// Finds Apple Configurator's cfgutil and accepts it only when its code signature satisfies
// Apple's requirement for it; reads the installed Apple Configurator's version. Nothing
// here starts a process: every check is a file-system or signature query. Every operation
// is synchronous, answers (never throws) and is safe from any thread, as long as the
// registry and verifier it was given are.
//
// The only way to run a tool without the signature check is a pinned path given to the
// constructor (tests); no setting, variable or flag reaches it.
class ConfiguratorLocator
{
public:
    // One place a cfgutil may live: inside an Apple Configurator bundle (`application`
    // set) or stand-alone.
    struct Candidate
    {
        QString executable;
        std::optional<QString> application;
        friend bool operator==(const Candidate&, const Candidate&) = default;
    };

    // A tool that passed every check: `executable` is the resolved path that was verified.
    struct Tool
    {
        QString executable;
        std::optional<QString> application;
        friend bool operator==(const Tool&, const Tool&) = default;
    };

    struct Resolution
    {
        enum class Kind { found, untrusted, missing };
        Kind kind = Kind::missing;
        Tool tool;             // found
        QString untrustedPath; // untrusted: the first executable candidate that failed the check
        friend bool operator==(const Resolution&, const Resolution&) = default;
    };

    // Whether the running system is at least `minimum`.
    using MinimumSystemCheck = std::function<bool(const QVersionNumber& minimum)>;

    static const QString bundleIdentifier;           // "com.apple.configurator.ui"
    static const QString signingRequirement;         // Apple's code requirement for its cfgutil
    static constexpr quint32 validationFlags = 0x11; // all architectures, strict
    static const QVersionNumber minimumSystem;       // 15.7.0
    static const QString minimumSystemText;          // "15.7"

    // The pinned path, when given, replaces the search in resolveToolPath().
    ConfiguratorLocator(std::shared_ptr<const ApplicationRegistry> applications,
                        std::shared_ptr<const CodeSignatureVerifying> verifier, std::shared_ptr<SignatureCache> cache,
                        std::optional<QString> pinnedToolPath = std::nullopt);

    // The places to look, in order: each given bundle and then the two fixed bundle
    // locations (a bundle may so appear twice), then the three stand-alone paths.
    static QList<Candidate> candidates(const QStringList& applications);
    // The Apple Configurator bundles the registry knows, in its order.
    QStringList installedApplications() const;

    // The first candidate that is an executable file with a trusted signature, by its
    // links-resolved path; a path already looked at is skipped.
    Resolution resolve(const QList<Candidate>& candidates) const;
    // Whether the file at `path` satisfies signingRequirement, asked once per file version.
    // An unexaminable file is not trusted, and that answer is not remembered.
    bool isTrusted(const QString& path) const;
    // "CFBundleShortVersionString" of the tool's own bundle, else of the first installed
    // Apple Configurator that has one.
    std::optional<QString> configuratorVersion(const Tool& tool) const;

    // The tool to run: the pinned path when it is an executable file (nothing when not),
    // else the trusted tool found among the installed applications' candidates.
    std::optional<QString> resolveToolPath() const;
    // What the user is shown; ignores the pinned path.
    ConfiguratorStatus configuratorStatus(const MinimumSystemCheck& meetsMinimum = hostSystemCheck()) const;

    // This host always counts as new enough.
    static MinimumSystemCheck hostSystemCheck();
    // Whether `path` names a regular file that this process may execute (links followed).
    static bool isExecutableFile(const QString& path);

private:
    std::shared_ptr<const ApplicationRegistry> m_applications;
    std::shared_ptr<const CodeSignatureVerifying> m_verifier;
    std::shared_ptr<SignatureCache> m_cache;
    std::optional<QString> m_pinnedToolPath;
};

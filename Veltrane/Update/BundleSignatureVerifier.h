#pragma once

#include "Platform/CodeSignatureVerifying.h"

#include <QByteArray>
#include <QHash>
#include <QString>

// The signature check of an application bundle on this system. The maker signs a
// release's BundleManifest (every file's SHA-256) with an Ed25519 key and ships the
// detached signature inside the bundle; this verifier holds the public key of each signing
// team it trusts, fixed when the application is built.
//
// A requirement must have the one form the installer asks for,
//   anchor apple generic and certificate leaf[subject.OU] = "<team>"
// and names the team whose key must have made the signature. The check refuses:
// - at the stage `unreadable`: a path that is not a readable folder;
// - at the stage `requirement`: a requirement of another form, or a team with no usable
//   key (so a build made without a key trusts nothing);
// - at the stage `validity`: a bundle without a manifest or signature, a signature that the
//   team's key did not make over that manifest, and a bundle whose files differ from the
//   signed manifest in any way (changed, added or missing), with a description naming the
//   first difference.
// There is no way to accept an unsigned bundle. Reads every file: call it off the main
// thread; safe from any thread.
class BundleSignatureVerifier final : public CodeSignatureVerifying
{
public:
    static constexpr const char* requirementPrefix = "anchor apple generic and certificate leaf[subject.OU] = ";

    // `keys`: team identifier to the raw 32-byte Ed25519 public key.
    explicit BundleSignatureVerifier(QHash<QString, QByteArray> keys);

    // The team and key this build was made with (VELTRANE_TEAM_IDENTIFIER and
    // VELTRANE_UPDATE_SIGNING_KEY, hex); no key when the build set none.
    static QHash<QString, QByteArray> builtInKeys();
    static QString builtInTeamIdentifier();

    // The requirement text for `team`, quoted as the requirement language wants it.
    static QString requirementFor(const QString& team);

    bool satisfies(const QString& path, const QString& requirement, quint32 flags) const override;
    std::optional<CodeSignatureRefusal> refusal(const QString& path, const QString& requirement,
                                                quint32 flags) const override;

private:
    QHash<QString, QByteArray> m_keys;
};

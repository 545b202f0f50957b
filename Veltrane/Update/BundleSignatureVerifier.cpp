/*
 * Checks a bundle against its signed manifest, from the cheap tests to the costly one: the path,
 * the requirement and its key, the two signature files, the Ed25519 signature, and last the
 * hashing of the bundle's files. The manifest is parsed after its signature has verified, so the
 * parser does not see text the key did not sign. An empty optional means the bundle is accepted;
 * each refusal carries the stage at which the check stopped.
 */
#include "Update/BundleSignatureVerifier.h"

#include "BuildConfig.h"
#include "Update/BundleManifest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>

#include <openssl/evp.h>

#include <memory>
#include <utility>

namespace {

CodeSignatureRefusal refusedAt(CodeSignatureRefusal::Stage stage, QString description)
{
    return CodeSignatureRefusal{stage, CodeSignatureRefusal::notTrustedStatus, std::move(description)};
}

// The team a requirement names, or none when it is not of the one accepted form.
std::optional<QString> requiredTeam(const QString& requirement)
{
    const QString prefix = QLatin1String(BundleSignatureVerifier::requirementPrefix);
    if (!requirement.startsWith(prefix))
        return std::nullopt;
    const QString quoted = requirement.mid(prefix.size());
    // Two quotes and at least one character between them make 3. A lone quote both starts and ends
    // with a quote, and the length test is what turns it down.
    if (quoted.size() < 3 || !quoted.startsWith(QLatin1Char('"')) || !quoted.endsWith(QLatin1Char('"')))
        return std::nullopt;
    const QString team = quoted.mid(1, quoted.size() - 2);
    // Stripping the outer quotes from "A" or "B" would leave A" or "B as the team. Refusing inner
    // quotes and backslashes keeps the accepted form to one plain string, with no escapes to
    // interpret.
    if (team.contains(QLatin1Char('"')) || team.contains(QLatin1Char('\\')))
        return std::nullopt;
    return team;
}

std::optional<QByteArray> readSmallFile(const QString& path, qint64 limit)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Asking for one byte more than the limit reveals an oversized file without reading it whole:
    // with a limit of 1024, a file of 5000 bytes yields 1025 and is refused, while one of exactly
    // 1024 passes.
    QByteArray bytes = file.read(limit + 1);
    if (bytes.size() > limit)
        return std::nullopt;
    return bytes;
}

bool ed25519Verifies(const QByteArray& publicKey, const QByteArray& signature, const QByteArray& message)
{
    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                    reinterpret_cast<const unsigned char*>(publicKey.constData()),
                                    size_t(publicKey.size())),
        &EVP_PKEY_free);
    if (!key)
        return false;
    // Ed25519 does its own hashing, so OpenSSL wants a null digest here and the whole message in
    // one call. Only a result of 1 means verified; 0 and negative values both count as failure.
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
                            size_t(signature.size()), reinterpret_cast<const unsigned char*>(message.constData()),
                            size_t(message.size()))
        == 1;
}

// Path to digest, from a manifest text (lines as BundleManifest writes them).
std::optional<QMap<QByteArray, QByteArray>> manifestEntries(const QByteArray& text)
{
    QMap<QByteArray, QByteArray> entries;
    // A bundle without files has an empty manifest, which is well formed although it lacks the
    // final line feed asked for below.
    if (text.isEmpty())
        return entries;
    if (!text.endsWith('\n'))
        return std::nullopt;
    // Without dropping the last line feed, the split would end in an empty piece, which the length
    // test would take for a malformed line.
    for (const QByteArray& line : text.chopped(1).split('\n')) {
        // 64 hex digits, two spaces and at least one character of path make 67; the path therefore
        // starts at offset 66.
        if (line.size() < 67 || line.mid(64, 2) != "  ")
            return std::nullopt;
        const QByteArray path = line.mid(66);
        // The map holds one digest per path, so a second line for the same path would silently
        // replace the first.
        if (entries.contains(path))
            return std::nullopt;
        entries.insert(path, line.left(64));
    }
    return entries;
}

// The first difference between the signed list and the files, in path order.
QString firstDifference(const QMap<QByteArray, QByteArray>& signedFiles, const QMap<QByteArray, QByteArray>& files)
{
    // QMap iterates in ascending key order, so both lists can be walked side by side, the smaller
    // key being the one the other list lacks. Signed a, c against files a, b, c: a matches, then b
    // sorts before c and is reported as added.
    auto s = signedFiles.constBegin();
    auto f = files.constBegin();
    while (s != signedFiles.constEnd() || f != files.constEnd()) {
        if (f == files.constEnd() || (s != signedFiles.constEnd() && s.key() < f.key()))
            return QStringLiteral("file missing: ") + QString::fromUtf8(s.key());
        if (s == signedFiles.constEnd() || f.key() < s.key())
            return QStringLiteral("file added: ") + QString::fromUtf8(f.key());
        if (s.value() != f.value())
            return QStringLiteral("file modified: ") + QString::fromUtf8(s.key());
        ++s;
        ++f;
    }
    return {};
}

} // namespace

BundleSignatureVerifier::BundleSignatureVerifier(QHash<QString, QByteArray> keys) : m_keys(std::move(keys)) {}

QString BundleSignatureVerifier::builtInTeamIdentifier()
{
    return QStringLiteral(VELTRANE_TEAM_IDENTIFIER);
}

QHash<QString, QByteArray> BundleSignatureVerifier::builtInKeys()
{
    // Two hex digits make a byte, so 64 digits give the 32 bytes that refusal() asks for. A key of
    // another length still enters the map and is turned down there.
    const QByteArray key = QByteArray::fromHex(QByteArrayLiteral(VELTRANE_UPDATE_SIGNING_KEY));
    if (key.isEmpty())
        return {};
    return {{builtInTeamIdentifier(), key}};
}

QString BundleSignatureVerifier::requirementFor(const QString& team)
{
    return QLatin1String(requirementPrefix) + QLatin1Char('"') + team + QLatin1Char('"');
}

bool BundleSignatureVerifier::satisfies(const QString& path, const QString& requirement, quint32 flags) const
{
    // Runs the full check, hashing included, so a caller that also wants the reason should call
    // refusal() alone.
    return !refusal(path, requirement, flags).has_value();
}

std::optional<CodeSignatureRefusal>
BundleSignatureVerifier::refusal(const QString& path, const QString& requirement,
                                 quint32 /*flags: every file is always checked*/) const
{
    using Stage = CodeSignatureRefusal::Stage;
    const QFileInfo bundle(path);
    if (path.isEmpty() || !bundle.isDir() || !bundle.isReadable() || bundle.isSymLink())
        return refusedAt(Stage::unreadable, QStringLiteral("unreadable"));

    const std::optional<QString> team = requiredTeam(requirement);
    if (!team)
        return refusedAt(Stage::requirement, QStringLiteral("requirement"));
    // An unknown team yields an empty array, so the one size test covers both a missing key and a
    // key of the wrong length.
    const QByteArray key = m_keys.value(*team);
    if (key.size() != 32)
        return refusedAt(Stage::requirement, QStringLiteral("requirement"));

    // A manifest lists file names and digests; 64 MiB is far beyond any real bundle's.
    const QDir folder(path);
    const std::optional<QByteArray> manifest =
        readSmallFile(folder.filePath(QLatin1String(BundleManifest::manifestPath)), 64LL * 1024 * 1024);
    // A raw Ed25519 signature has 64 bytes, so 1024 leaves ample room. A shorter or longer one
    // that fits the limit is left for the verification to turn down.
    const std::optional<QByteArray> signature =
        readSmallFile(folder.filePath(QLatin1String(BundleManifest::signaturePath)), 1024);
    if (!manifest || !signature)
        return refusedAt(Stage::validity, QStringLiteral("code object is not signed at all"));
    if (!ed25519Verifies(key, *signature, *manifest))
        return refusedAt(Stage::validity, QStringLiteral("invalid signature"));
    const std::optional<QMap<QByteArray, QByteArray>> signedFiles = manifestEntries(*manifest);
    if (!signedFiles)
        return refusedAt(Stage::validity, QStringLiteral("malformed manifest"));

    const BundleManifest current = BundleManifest::compose(path);
    if (!current.isValid())
        return refusedAt(Stage::validity, current.problem);
    // Byte equality is what accepts a bundle; the parsed entries serve to name the difference
    // afterwards.
    if (current.text == *manifest)
        return std::nullopt;
    const QString difference =
        firstDifference(*signedFiles, manifestEntries(current.text).value_or(QMap<QByteArray, QByteArray>()));
    // The texts can differ although every path and digest agrees, for example when the signed
    // lines are not in sorted order. No file can be named then, so the manifest itself is blamed.
    return refusedAt(Stage::validity, difference.isEmpty() ? QStringLiteral("malformed manifest") : difference);
}

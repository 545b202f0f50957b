#pragma once

// Application bundles for the installer's tests: written into a folder, signed with a test
// Ed25519 key the way a release is signed (the manifest of BundleManifest, signed whole).

#include "Update/BundleManifest.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <openssl/evp.h>

#include <memory>
#include <optional>

namespace UpdateBundles {

// Fixed seeds, so every run signs with the same two keys.
inline QByteArray testSeed()
{
    return QByteArray(32, '\x11');
}
inline QByteArray otherSeed()
{
    return QByteArray(32, '\x22');
}

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

inline Key privateKey(const QByteArray& seed)
{
    return Key(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr,
                                            reinterpret_cast<const unsigned char*>(seed.constData()),
                                            size_t(seed.size())),
               &EVP_PKEY_free);
}

// The raw 32-byte public key of the key made from `seed`.
inline QByteArray publicKey(const QByteArray& seed)
{
    const Key key = privateKey(seed);
    QByteArray raw(32, Qt::Uninitialized);
    size_t length = size_t(raw.size());
    if (!key || EVP_PKEY_get_raw_public_key(key.get(), reinterpret_cast<unsigned char*>(raw.data()), &length) != 1)
        return {};
    return raw;
}

inline QByteArray sign(const QByteArray& seed, const QByteArray& message)
{
    const Key key = privateKey(seed);
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!key || !context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return {};
    QByteArray signature(64, Qt::Uninitialized);
    size_t length = size_t(signature.size());
    if (EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                       reinterpret_cast<const unsigned char*>(message.constData()), size_t(message.size()))
        != 1)
        return {};
    signature.resize(qsizetype(length));
    return signature;
}

inline bool writeFile(const QString& path, const QByteArray& bytes, bool executable = false)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return false;
    file.close();
    if (executable)
        return file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return true;
}

inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline QByteArray infoPlist(const std::optional<QString>& identifier, const std::optional<QString>& version)
{
    QByteArray text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n";
    if (identifier)
        text += "  <key>CFBundleIdentifier</key>\n  <string>" + identifier->toUtf8() + "</string>\n";
    if (version)
        text += "  <key>CFBundleShortVersionString</key>\n  <string>" + version->toUtf8() + "</string>\n";
    text += "</dict>\n</plist>\n";
    return text;
}

// Writes `<folder>/<name>` as an application bundle: an Info.plist, a program that
// appends `marker` to the file named by $VELTRANE_TEST_LAUNCH_LOG when it runs, and a
// resource file. Returns the bundle's path, or an empty text when it could not be written.
inline QString writeBundle(const QString& folder, const QString& name, const std::optional<QString>& identifier,
                           const std::optional<QString>& version, const QByteArray& marker = "new")
{
    const QString bundle = QDir(folder).filePath(name);
    const QByteArray program =
        "#!/bin/sh\n[ -n \"$VELTRANE_TEST_LAUNCH_LOG\" ] && echo '" + marker + "' >> \"$VELTRANE_TEST_LAUNCH_LOG\"\n";
    if (!writeFile(bundle + QStringLiteral("/Contents/Info.plist"), infoPlist(identifier, version))
        || !writeFile(bundle + QStringLiteral("/Contents/MacOS/Veltrane"), program, true)
        || !writeFile(bundle + QStringLiteral("/Contents/Resources/WhatsNew.md"), "# " + marker + "\n"))
        return {};
    return bundle;
}

// Signs the bundle as it is now with the key made from `seed`.
inline bool signBundle(const QString& bundle, const QByteArray& seed = testSeed())
{
    const BundleManifest manifest = BundleManifest::compose(bundle);
    if (!manifest.isValid())
        return false;
    const QByteArray signature = sign(seed, manifest.text);
    return !signature.isEmpty()
        && writeFile(QDir(bundle).filePath(QLatin1String(BundleManifest::manifestPath)), manifest.text)
        && writeFile(QDir(bundle).filePath(QLatin1String(BundleManifest::signaturePath)), signature);
}

} // namespace UpdateBundles

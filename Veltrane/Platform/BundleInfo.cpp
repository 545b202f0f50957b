/*
 * Gathers the version, build number, identifier and bundle folder of a program from the property
 * list beside it. main() finds the executable's directory and passes it to
 * forExecutableDirectory(), which has fromInfoPlist() read the values and then adds the bundle
 * folder if the directory layout fits. fromBuildConstants() fills each gap, so a program started
 * outside a bundle still reports a version.
 */
#include "Platform/BundleInfo.h"

#include "BuildConfig.h"
#include "Platform/PropertyListStrings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

QString executableDirectory()
{
    // The result is empty when the link cannot be resolved to an existing file, for example
    // because the binary was deleted while running; Qt's own answer is used then.
    const QString linked = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    if (!linked.isEmpty())
        return QFileInfo(linked).absolutePath();
    return QCoreApplication::applicationDirPath();
}

} // namespace

BundleInfo::BundleInfo(QString version, QString build, QString identifier, QString bundlePath)
    : m_version(std::move(version)),
      m_build(std::move(build)),
      m_identifier(std::move(identifier)),
      m_bundlePath(std::move(bundlePath))
{
}

BundleInfo BundleInfo::fromBuildConstants()
{
    return BundleInfo(QStringLiteral(VELTRANE_VERSION), QStringLiteral(VELTRANE_BUILD_NUMBER),
                      QStringLiteral(VELTRANE_BUNDLE_IDENTIFIER));
}

BundleInfo BundleInfo::fromInfoPlist(const QString& infoPlistPath)
{
    const QHash<QString, QString> strings = readPropertyListStrings(infoPlistPath).value_or(QHash<QString, QString>());
    const BundleInfo constants = fromBuildConstants();
    auto pick = [&](const char* key, const QString& fallback) {
        // A value of blanks only trims to nothing and so counts as missing.
        const QString value = strings.value(QLatin1String(key)).trimmed();
        return value.isEmpty() ? fallback : value;
    };
    return BundleInfo(pick("CFBundleShortVersionString", constants.version()),
                      pick("CFBundleVersion", constants.build()), pick("CFBundleIdentifier", constants.identifier()));
}

BundleInfo BundleInfo::forExecutableDirectory(const QString& executableDirectory)
{
    const QDir macOS(executableDirectory);
    BundleInfo info = fromInfoPlist(macOS.absoluteFilePath(QStringLiteral("../Info.plist")));
    // .../Veltrane.app/Contents/MacOS
    const QDir contents(QDir::cleanPath(macOS.absoluteFilePath(QStringLiteral(".."))));
    const QString app = QDir::cleanPath(contents.absoluteFilePath(QStringLiteral("..")));
    // With /opt/Veltrane.app/Contents/MacOS, `app` is /opt/Veltrane.app and is kept; with /usr/bin
    // it is "/", neither test holds and the bundle path stays empty.
    if (QDir::cleanPath(macOS.absolutePath()).endsWith(QLatin1String("/Contents/MacOS"))
        && app.endsWith(QLatin1String(".app")))
        info.m_bundlePath = app;
    return info;
}

const BundleInfo& BundleInfo::main()
{
    // Initialised on the first call, so a property list changed later is not noticed.
    static const BundleInfo info = forExecutableDirectory(executableDirectory());
    return info;
}

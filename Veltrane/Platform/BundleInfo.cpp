#include "Platform/BundleInfo.h"

#include "BuildConfig.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QXmlStreamReader>

namespace {

// The string values of the top-level dictionary of an XML property list. Values of other
// types, and everything nested, are skipped. An unreadable file gives an empty table.
QHash<QString, QString> readPlistStrings(const QString& path)
{
    QHash<QString, QString> strings;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return strings;
    QXmlStreamReader xml(&file);
    int depth = 0; // element depth below <plist>
    bool inTopDict = false;
    QString pendingKey;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const auto name = xml.name();
            if (depth == 0 && name == QLatin1String("plist")) {
                depth = 1;
                continue;
            }
            if (depth == 1 && name == QLatin1String("dict") && !inTopDict) {
                inTopDict = true;
                depth = 2;
                continue;
            }
            if (inTopDict && depth == 2) {
                if (name == QLatin1String("key")) {
                    pendingKey = xml.readElementText();
                    continue;
                }
                if (name == QLatin1String("string") && !pendingKey.isEmpty()) {
                    strings.insert(pendingKey, xml.readElementText());
                    pendingKey.clear();
                    continue;
                }
                pendingKey.clear();
                xml.skipCurrentElement();
                continue;
            }
            xml.skipCurrentElement();
        } else if (token == QXmlStreamReader::EndElement && depth == 2 && xml.name() == QLatin1String("dict")) {
            break;
        }
    }
    if (xml.hasError())
        return {};
    return strings;
}

QString executableDirectory()
{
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
    const QHash<QString, QString> strings = readPlistStrings(infoPlistPath);
    const BundleInfo constants = fromBuildConstants();
    auto pick = [&](const char* key, const QString& fallback) {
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
    if (QDir::cleanPath(macOS.absolutePath()).endsWith(QLatin1String("/Contents/MacOS"))
        && app.endsWith(QLatin1String(".app")))
        info.m_bundlePath = app;
    return info;
}

const BundleInfo& BundleInfo::main()
{
    static const BundleInfo info = forExecutableDirectory(executableDirectory());
    return info;
}

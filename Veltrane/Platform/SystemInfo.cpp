/*
 * Gathers the system's name, version, model and architecture from small text files, with QSysInfo
 * filling in what the release file does not give. Unreadable files turn into empty text, so each
 * fallback only has to test for emptiness. The version text is settled first, because the numeric
 * parts are parsed from it.
 */
#include "Platform/SystemInfo.h"

#include "BuildConfig.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSysInfo>

namespace {

QString readText(const QString& path)
{
    if (path.isEmpty())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Reads at most 4096 bytes; anything beyond that is ignored.
    return QString::fromUtf8(file.read(4096)).trimmed();
}

// KEY=value lines; values may be quoted with ' or " and use backslash escapes.
QHash<QString, QString> parseOsRelease(const QString& text)
{
    QHash<QString, QString> fields;
    const QStringList lines = text.split(u'\n');
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const qsizetype eq = line.indexOf(u'=');
        // Drops lines without "=" and lines with nothing before it.
        if (eq <= 0)
            continue;
        QString value = line.mid(eq + 1).trimmed();
        if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front()) {
            value = value.mid(1, value.size() - 2);
            QString unescaped;
            for (qsizetype i = 0; i < value.size(); ++i) {
                // The backslash is skipped and the character after it taken literally, so \" gives
                // a plain quote. A lone backslash at the end is kept.
                if (value.at(i) == u'\\' && i + 1 < value.size())
                    ++i;
                unescaped += value.at(i);
            }
            value = unescaped;
        }
        fields.insert(line.left(eq).trimmed(), value);
    }
    return fields;
}

QString normalizedArchitecture(const QString& name)
{
    const QString n = name.trimmed().toLower();
    if (n == QLatin1String("x86_64") || n == QLatin1String("amd64") || n == QLatin1String("x64"))
        return QStringLiteral("x86_64");
    if (n == QLatin1String("arm64") || n == QLatin1String("aarch64"))
        return QStringLiteral("arm64");
    // Other names pass through in lower case, and an empty name stays empty, which
    // buildArchitecture() relies on for its fallback.
    return n;
}

} // namespace

QString SystemInfo::versionTriple() const
{
    return QStringLiteral("%1.%2.%3").arg(majorVersion).arg(minorVersion).arg(patchVersion);
}

QString SystemInfo::displayName() const
{
    return systemVersion.isEmpty() ? systemName : systemName + u' ' + systemVersion;
}

QString SystemInfo::buildArchitecture()
{
    // The compiler's own target first: it is what this code runs as.
    const QString compiled = normalizedArchitecture(QSysInfo::buildCpuArchitecture());
    if (!compiled.isEmpty())
        return compiled;
    return normalizedArchitecture(QStringLiteral(VELTRANE_TARGET_ARCH));
}

SystemInfo SystemInfo::read(const QString& osReleasePath, const QString& debianVersionPath,
                            const QString& productNamePath)
{
    SystemInfo info;
    const QHash<QString, QString> release = parseOsRelease(readText(osReleasePath));
    info.systemName = release.value(QStringLiteral("NAME"));
    if (info.systemName.isEmpty())
        info.systemName =
            QSysInfo::productType() == QLatin1String("unknown") ? QSysInfo::kernelType() : QSysInfo::productType();
    info.systemVersion = release.value(QStringLiteral("VERSION_ID"));
    // The fallback applies only when no field at all was read. A release file that merely lacks
    // VERSION_ID leaves the version empty, and displayName() then shows the name alone.
    if (info.systemVersion.isEmpty() && release.isEmpty())
        info.systemVersion = QSysInfo::productVersion() == QLatin1String("unknown") ? QSysInfo::kernelVersion()
                                                                                    : QSysInfo::productVersion();
    const QString debian = readText(debianVersionPath);
    // The Debian file may hold a more exact version: "12" with "12.5" becomes "12.5". The added
    // dot keeps "1" from matching "12.5", and a text such as "trixie/sid" leaves the version
    // unchanged.
    if (!debian.isEmpty() && !info.systemVersion.isEmpty() && debian.startsWith(info.systemVersion + u'.')
        && debian.at(0).isDigit())
        info.systemVersion = debian;

    // Takes up to three leading numbers. A part that is absent is captured as empty text and
    // converts to 0, so "12.5" gives 12, 5, 0; "22.04" gives minor 4, and versionTriple() returns
    // "22.4.0".
    static const QRegularExpression numbers(QStringLiteral("^(\\d+)(?:\\.(\\d+))?(?:\\.(\\d+))?"));
    const auto match = numbers.match(info.systemVersion);
    if (match.hasMatch()) {
        info.majorVersion = match.captured(1).toInt();
        info.minorVersion = match.captured(2).toInt();
        info.patchVersion = match.captured(3).toInt();
    }

    // Also collapses inner runs of whitespace, so the model fits on one line.
    info.model = readText(productNamePath).simplified();
    if (info.model.isEmpty())
        info.model = QStringLiteral("unknown");
    info.architecture = buildArchitecture();
    return info;
}

const SystemInfo& SystemInfo::current()
{
    // Filled on the first call and kept for the life of the process, so later changes to the files
    // are not noticed. The initialisation of a local static is thread-safe.
    static const SystemInfo info = [] {
        const QString etc = QStringLiteral("/etc/os-release");
        return read(QFile::exists(etc) ? etc : QStringLiteral("/usr/lib/os-release"),
                    QStringLiteral("/etc/debian_version"), QStringLiteral("/sys/devices/virtual/dmi/id/product_name"));
    }();
    return info;
}

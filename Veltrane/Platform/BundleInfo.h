#pragma once

#include <QString>

// The running application's bundle values. The build lays the program out as
// Veltrane.app/Contents/MacOS/Veltrane beside Veltrane.app/Contents/Info.plist; the values
// are read from that property list ("CFBundleShortVersionString", "CFBundleVersion",
// "CFBundleIdentifier"), each one falling back to the build constant
// (VELTRANE_VERSION, VELTRANE_BUILD_NUMBER, VELTRANE_BUNDLE_IDENTIFIER) when the file or
// the key is missing or unreadable.
class BundleInfo
{
public:
    BundleInfo(QString version, QString build, QString identifier, QString bundlePath = {});

    // The values of the running program, read once.
    static const BundleInfo& main();
    // The values for a program in `executableDirectory` (reads <dir>/../Info.plist).
    static BundleInfo forExecutableDirectory(const QString& executableDirectory);
    // The values of one Info.plist file, with the build constants for what it lacks.
    static BundleInfo fromInfoPlist(const QString& infoPlistPath);
    static BundleInfo fromBuildConstants();

    const QString& version() const { return m_version; }       // "CFBundleShortVersionString"
    const QString& build() const { return m_build; }           // "CFBundleVersion"
    const QString& identifier() const { return m_identifier; } // "CFBundleIdentifier"
    // The ".app" folder when the program runs from one, else empty.
    const QString& bundlePath() const { return m_bundlePath; }

    friend bool operator==(const BundleInfo&, const BundleInfo&) = default;

private:
    QString m_version;
    QString m_build;
    QString m_identifier;
    QString m_bundlePath;
};

#pragma once

#include <QString>

// What the application says about the machine it runs on: the host system's name and
// version, the machine model and the processor architecture the program was built for.
// Values are plain fields so tests can hand in any machine; current() reads this one.
struct SystemInfo
{
    QString systemName;    // e.g. "Debian GNU/Linux"
    QString systemVersion; // as the system writes it, e.g. "12.11"
    int majorVersion = 0;
    int minorVersion = 0;
    int patchVersion = 0;
    QString model;        // e.g. the firmware's product name; "unknown" when unreadable
    QString architecture; // the build's target: "x86_64", "arm64", ...

    // "<major>.<minor>.<patch>".
    QString versionTriple() const;
    // "<systemName> <systemVersion>", where texts name the running system.
    QString displayName() const;
    // The host always counts as new enough.
    bool meetsMinimumSystem() const { return true; }

    // This machine, read once.
    static const SystemInfo& current();
    // Reads the given files: an os-release file (NAME, VERSION_ID), an optional Debian
    // version file (a more precise "12.11" when it continues VERSION_ID) and a product
    // name file. Missing files fall back to QSysInfo and "unknown".
    static SystemInfo read(const QString& osReleasePath, const QString& debianVersionPath,
                           const QString& productNamePath);
    // The processor architecture the program was compiled for, in the platform's spelling
    // ("x86_64" on x86-64, "arm64" on 64-bit ARM).
    static QString buildArchitecture();

    friend bool operator==(const SystemInfo&, const SystemInfo&) = default;
};

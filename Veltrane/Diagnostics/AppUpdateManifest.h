#pragma once

#include "Support/Json/Date.h"

#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace Json {
class JsonReader;
}

// The update manifest: what the maker's update server says about the newest release.
struct AppUpdateManifest
{
    QString version;                             // "version", required
    std::optional<QString> build;                // "build"
    std::optional<QString> minimumSystemVersion; // "minimumSystemVersion", dotted numbers (macOS)
    std::optional<QString> minimumLinuxVersion;  // "minimumLinuxVersion", dotted numbers
    QUrl downloadURL;                            // "downloadURL", required
    std::optional<QString> sha256;               // "sha256", hexadecimal text
    std::optional<Date> publishedAt;             // "publishedAt", ISO 8601 internet date-time
    std::optional<QMap<QString, QString>> notes; // "notes", by two-letter language code

    // The lowest version of the system this program runs on that the release names: on
    // Linux "minimumLinuxVersion" (the version of the distribution the release is built
    // for, as its os-release file gives it); "minimumSystemVersion" names a macOS version
    // and says nothing about this system. None when the release names none for it.
    std::optional<QString> minimumVersionForThisSystem() const;

    // Identity: the version.
    const QString& id() const { return version; }

    // Decodes the manifest document; throws Json::DecodingError when it breaks a rule:
    // "version" and "downloadURL" must be texts (the latter a URL that reads back from its
    // encoded form as the same URL, so encoding is a fixed point); the optional members
    // may be missing or null but otherwise must have their type ("notes" an object of
    // texts, "publishedAt" a date-time with seconds, no fraction, and a zone). Other
    // members are ignored.
    static AppUpdateManifest decode(const QByteArray& document);
    static AppUpdateManifest fromJson(const Json::JsonReader& reader);

    // The JSON form (absent optionals are left out; "publishedAt" in UTC with "Z").
    QJsonObject toJson() const;
    QByteArray encoded() const;

    // The release notes for the system's first preferred language, else English, else
    // the first entry; none when there are no notes.
    std::optional<QString> localizedNotes() const;
    std::optional<QString> localizedNotes(const QStringList& preferredLanguages) const;

    // "2026-03-01T10:00:00Z" or with an offset ("+01:00"); none for any other form.
    static std::optional<Date> parseInternetDateTime(const QString& text);
    static QString internetDateTimeText(const Date& date);

    friend bool operator==(const AppUpdateManifest&, const AppUpdateManifest&) = default;
};

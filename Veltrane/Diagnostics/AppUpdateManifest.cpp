/*
 * Converts an update manifest between JSON bytes and a value, and picks the minimum version and
 * release notes that apply to this system and user. decode() parses and hands over to fromJson();
 * encoded() writes what toJson() builds. The two JSON methods must agree on key names and on the
 * date and URL forms, or a manifest would not survive being written and read again.
 */
#include "Diagnostics/AppUpdateManifest.h"

#include "Support/Json/JsonReader.h"

#include <QDate>
#include <QDateTime>
#include <QJsonDocument>
#include <QLocale>
#include <QTime>
#include <QTimeZone>

AppUpdateManifest AppUpdateManifest::decode(const QByteArray& document)
{
    return fromJson(Json::JsonReader::parse(document));
}

AppUpdateManifest AppUpdateManifest::fromJson(const Json::JsonReader& reader)
{
    AppUpdateManifest manifest;
    manifest.version = reader.string("version");
    manifest.build = reader.optionalString("build");
    manifest.minimumSystemVersion = reader.optionalString("minimumSystemVersion");
    manifest.minimumLinuxVersion = reader.optionalString("minimumLinuxVersion");

    // The reader for this one element is kept so that a bad URL is reported against it and not
    // against the whole document.
    const Json::JsonReader url = reader.at("downloadURL");
    const QString urlText = url.string();
    const QUrl parsed(urlText, QUrl::StrictMode);
    // A URL that its own encoded form does not read back as (Qt lets "a##" through and
    // writes it back as "a#%23") would change on every re-encoding; it is refused.
    if (urlText.isEmpty() || !parsed.isValid() || QUrl(parsed.toString(QUrl::FullyEncoded), QUrl::StrictMode) != parsed)
        url.fail(QStringLiteral("Invalid URL string."));
    manifest.downloadURL = parsed;

    manifest.sha256 = reader.optionalString("sha256");

    if (const std::optional<Json::JsonReader> published = reader.optional("publishedAt")) {
        const std::optional<Date> date = parseInternetDateTime(published->string());
        if (!date)
            published->fail(QStringLiteral("Expected date string to be ISO8601-formatted."));
        // An absent key leaves publishedAt unset; only a date that is present but unreadable is
        // reported.
        manifest.publishedAt = date;
    }

    if (const std::optional<Json::JsonReader> notes = reader.optional("notes")) {
        QMap<QString, QString> map;
        for (const QString& key : notes->keys())
            map.insert(key, notes->string(key));
        // An empty notes object is kept as an empty map, distinct from no notes, and toJson()
        // writes it back as such.
        manifest.notes = map;
    }
    return manifest;
}

// The choice is made at compile time: macOS builds read one field and the others read the Linux
// one, with no fallback between them.
std::optional<QString> AppUpdateManifest::minimumVersionForThisSystem() const
{
#ifdef Q_OS_MACOS
    return minimumSystemVersion;
#else
    return minimumLinuxVersion;
#endif
}

// An unset optional field leaves its key out instead of writing null; version and downloadURL are
// written in any case.
QJsonObject AppUpdateManifest::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("version"), version);
    if (build)
        object.insert(QStringLiteral("build"), *build);
    if (minimumSystemVersion)
        object.insert(QStringLiteral("minimumSystemVersion"), *minimumSystemVersion);
    if (minimumLinuxVersion)
        object.insert(QStringLiteral("minimumLinuxVersion"), *minimumLinuxVersion);
    // The same fully encoded form that fromJson() requires to read back as an equal URL.
    object.insert(QStringLiteral("downloadURL"), downloadURL.toString(QUrl::FullyEncoded));
    if (sha256)
        object.insert(QStringLiteral("sha256"), *sha256);
    if (publishedAt)
        object.insert(QStringLiteral("publishedAt"), internetDateTimeText(*publishedAt));
    if (notes) {
        QJsonObject map;
        for (auto it = notes->cbegin(); it != notes->cend(); ++it)
            map.insert(it.key(), it.value());
        object.insert(QStringLiteral("notes"), map);
    }
    return object;
}

QByteArray AppUpdateManifest::encoded() const
{
    return QJsonDocument(toJson()).toJson(QJsonDocument::Compact);
}

std::optional<QString> AppUpdateManifest::localizedNotes() const
{
    return localizedNotes(QLocale::system().uiLanguages());
}

std::optional<QString> AppUpdateManifest::localizedNotes(const QStringList& preferredLanguages) const
{
    if (!notes || notes->isEmpty())
        return std::nullopt;
    // Only the first preferred language counts, cut to two lower-case letters: "de-AT" looks up
    // "de". Later preferences are not tried before English.
    const QString code =
        preferredLanguages.isEmpty() ? QStringLiteral("en") : preferredLanguages.first().left(2).toLower();
    if (const auto it = notes->constFind(code); it != notes->cend())
        return it.value();
    if (const auto it = notes->constFind(QStringLiteral("en")); it != notes->cend())
        return it.value();
    // QMap sorts its keys, so this is the alphabetically first language: notes in "it" and "fr"
    // give the "fr" text. The check for an empty map above guarantees that there is one.
    return notes->cbegin().value();
}

std::optional<Date> AppUpdateManifest::parseInternetDateTime(const QString& text)
{
    return Date::fromISO8601(text, Date::Fraction::refused);
}

QString AppUpdateManifest::internetDateTimeText(const Date& date)
{
    // A date that has no ISO 8601 text gives an empty string, which toJson() would then write as
    // publishedAt.
    return date.iso8601Text().value_or(QString());
}

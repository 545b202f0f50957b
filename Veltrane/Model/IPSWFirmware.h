#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace Json {
class JsonReader;
}

// One firmware build (restore image) of one device, as the catalogue service lists it.
// Identity is `buildid` alone: builds of different devices can share it.
struct IPSWFirmware
{
    QString identifier;               // product identifier of the device
    QString version;                  // OS version, e.g. "17.1"
    QString buildid;                  // build number, e.g. "21B80"
    std::optional<QString> sha1;      // hexadecimal SHA-1 ("sha1", or "sha1sum" when read)
    std::optional<QString> sha256sum; // hexadecimal SHA-256
    std::optional<qint64> filesize;   // bytes
    QString url;                      // download address, kept as text
    std::optional<QString> filename;
    std::optional<QString> releasedate; // exactly as the source sent it; see FirmwareDateCache
    bool isSigned = false;              // JSON "signed": Apple still signs the build
    bool isBeta = false;

    const QString& id() const { return buildid; }

    // The stand-in build of a task whose build is chosen later; recognised by its build
    // "pending". Version "-", unsigned, not beta, no digests, size, name or date.
    static IPSWFirmware placeholder(const QString& identifier);
    bool isPlaceholder() const;

    // True when `a` comes before `b` in a newest-first list: the later parsed release
    // date first; without two differing dates the numerically greater version, then the
    // numerically greater build. Never true for equal builds.
    static bool newerByReleaseDate(const IPSWFirmware& a, const IPSWFirmware& b);

    // True when `a` comes before `b` in a newest-first list: the numerically greater
    // version first ("17.10" before "17.9"); equal versions by the later parsed release
    // date when both parse and differ; otherwise the numerically greater build. Never
    // true for equal builds. The firmware catalogue's lists and digests use this order.
    static bool newerByVersion(const IPSWFirmware& a, const IPSWFirmware& b);

    // JSON form. Writes "sha1" (never "sha1sum"), optional members only when present and
    // "isBeta" always. Reading checks, in order: identifier, version, buildid, filesize,
    // url, filename, releasedate, signed, isBeta, sha1 (then sha1sum), sha256sum; throws
    // Json::DecodingError at the first offending key. Unknown keys are ignored.
    QJsonObject toJson() const;
    static IPSWFirmware fromJson(const Json::JsonReader& reader);

    // Equal when all eleven fields are equal.
    friend bool operator==(const IPSWFirmware&, const IPSWFirmware&) = default;
};

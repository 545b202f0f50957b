#pragma once

#include "Catalogue/AppleDBSource.h"
#include "Model/IPSWFirmware.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace Json {
class JsonReader;
}

// One AppleDB build document ("/ios/<folder>;<build>.json"): what the service says about
// one operating-system build. Only decoded, never written.
struct AppleDBBuild
{
    std::optional<QString> osStr;
    std::optional<QString> version;
    std::optional<QString> build;
    std::optional<QString> buildTrain;
    std::optional<QString> released;        // release date text, passed on unchanged
    std::optional<bool> beta;
    std::optional<bool> rc;
    std::optional<QString> releaseNotes;
    std::optional<QString> securityNotes;
    std::optional<QString> appledburl;
    std::optional<QStringList> signedDevices;            // JSON "signed": identifiers Apple still signs it for
    std::optional<QMap<QString, QString>> basebandVersions; // identifier -> baseband version
    std::optional<QList<AppleDBSource>> sources;

    // The baseband version for exactly that identifier, or nothing.
    std::optional<QString> basebandVersion(const QString& identifier) const;

    // The first source, in document order, whose type is "ipsw" (any letter case) and
    // whose device map holds the identifier (exact text).
    std::optional<AppleDBSource> ipswSource(const QString& identifier) const;

    // The build's restore image for the device as a catalogue firmware record, or nothing
    // when there is no restore-image source for it, that source has no link, or the
    // version or build is missing. Signed when the "signed" list holds the identifier;
    // beta when "beta" or "rc" is true; no file name; the link's address unchecked.
    std::optional<IPSWFirmware> firmware(const QString& identifier) const;

    // Members missing or null read as absent; a member of another JSON type (or a link
    // without "url") fails the whole document with Json::DecodingError; unknown members
    // are ignored. The document must be a JSON object.
    static AppleDBBuild fromJson(const Json::JsonReader& reader);

    friend bool operator==(const AppleDBBuild&, const AppleDBBuild&) = default;
};

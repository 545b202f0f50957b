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
    std::optional<QString> released; // release date text, passed on unchanged
    std::optional<bool> beta;
    std::optional<bool> rc;
    std::optional<QString> releaseNotes;
    std::optional<QString> securityNotes;
    std::optional<QString> appledburl;
    // JSON "signed": the identifiers Apple still signs the build for. A list is taken as it
    // is; true stands for every device of the sources (coveredDevices()), false for none
    // (an empty list); absent or null: nothing.
    std::optional<QStringList> signedDevices;
    std::optional<QMap<QString, QString>> basebandVersions; // identifier -> baseband version
    std::optional<QList<AppleDBSource>> sources;

    // Every identifier of the sources' device maps, once each, in document order.
    QStringList coveredDevices() const;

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

    // Members missing or null read as absent; a member of another JSON type ("signed" may
    // be a list or a boolean; a link without "url") fails the whole document with Json::DecodingError; unknown members
    // are ignored. The document must be a JSON object.
    static AppleDBBuild fromJson(const Json::JsonReader& reader);

    friend bool operator==(const AppleDBBuild&, const AppleDBBuild&) = default;
};

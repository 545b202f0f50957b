#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace Json {
class JsonReader;
}

// One download source of an AppleDB build document. Only decoded, never written.
struct AppleDBSource
{
    // One download address of a source.
    struct Link
    {
        QString url; // required: a link without "url" fails the document
        std::optional<bool> preferred;
        std::optional<bool> active;

        static Link fromJson(const Json::JsonReader& reader);
        friend bool operator==(const Link&, const Link&) = default;
    };

    // The file's digests: "sha1" and "sha2-256" (a member spelt "sha256" is not read).
    struct Hashes
    {
        std::optional<QString> sha1;
        std::optional<QString> sha256;

        static Hashes fromJson(const Json::JsonReader& reader);
        friend bool operator==(const Hashes&, const Hashes&) = default;
    };

    std::optional<QString> type;          // "ipsw" in any letter case marks a restore image
    std::optional<QStringList> deviceMap; // the device identifiers the source serves
    std::optional<QList<Link>> links;
    std::optional<Hashes> hashes;
    std::optional<qint64> size; // bytes

    // The address to fetch, over `links` in document order: the first preferred link that
    // is not inactive; else the first link that is not inactive; else the first link;
    // nothing without links. A link is inactive only when "active" is false.
    std::optional<QString> preferredLinkURL() const;

    // Members missing or null read as absent; a member of another JSON type fails with
    // Json::DecodingError; unknown members are ignored.
    static AppleDBSource fromJson(const Json::JsonReader& reader);

    friend bool operator==(const AppleDBSource&, const AppleDBSource&) = default;
};

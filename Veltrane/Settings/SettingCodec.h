#pragma once

#include "Platform/UserDefaults.h"
#include "Support/Json/JsonReader.h"
#include "Support/Json/RawValue.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <algorithm>
#include <functional>
#include <optional>

// How one setting's value is read from the user defaults and what it is written as. A
// read gives none for a missing key or a stored object of another shape (the setting then
// takes its default); an encoding gives none when the value cannot be encoded, and then
// nothing is written.
template<class T>
struct SettingCodec
{
    std::function<std::optional<T>(const UserDefaults& defaults, const QString& key)> read;
    std::function<std::optional<QVariant>(const T& value)> encode;
};

namespace SettingCodecs {

SettingCodec<bool> boolean();
SettingCodec<qint64> integer();
SettingCodec<double> real();
SettingCodec<QString> text();
// An array of texts; one element of another type makes the whole list unreadable.
SettingCodec<QStringList> textList();
// Stored as an array of texts, written sorted so the file does not churn.
SettingCodec<QSet<QString>> textSet();
// Stored as an array of integers; one element of another type makes the whole set
// unreadable.
SettingCodec<QSet<int>> integerSet();

// The raw value of an enumeration; a text that names no case exactly reads as none.
template<RawRepresentable E>
SettingCodec<E> rawValue()
{
    return {
        [](const UserDefaults& defaults, const QString& key) -> std::optional<E> {
            const std::optional<QString> stored = defaults.stringValue(key);
            return stored ? RawValues::parse<E>(*stored) : std::nullopt;
        },
        [](const E& value) -> std::optional<QVariant> { return QVariant(RawValues::text(value)); },
    };
}

// A record stored as the bytes of its JSON object (T::toJson, T::fromJson). Data that
// does not decode reads as none; an encoding that throws writes nothing.
template<class T>
SettingCodec<T> json()
{
    return {
        [](const UserDefaults& defaults, const QString& key) -> std::optional<T> {
            const std::optional<QByteArray> stored = defaults.dataValue(key);
            if (!stored)
                return std::nullopt;
            try {
                return T::fromJson(Json::JsonReader::parse(*stored));
            } catch (const std::exception&) {
                return std::nullopt;
            }
        },
        [](const T& value) -> std::optional<QVariant> {
            try {
                return QVariant(QJsonDocument(value.toJson()).toJson(QJsonDocument::Compact));
            } catch (const std::exception&) {
                return std::nullopt;
            }
        },
    };
}

} // namespace SettingCodecs

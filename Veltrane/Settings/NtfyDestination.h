#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// Where an ntfy message goes: an https server base address and a topic on it.
struct NtfyDestination
{
    QUrl server;
    QString topic;

    // The public ntfy service, used when no server is set.
    static QUrl publicServer();

    // The destination that the raw server and topic settings describe, or none when they
    // do not form a usable one. The topic may also be the full https address of a topic,
    // which then decides the server as well. The server must be https, with a host and
    // without query or fragment; the topic 1 to 64 characters of isValidTopic.
    static std::optional<NtfyDestination> from(const QString& server, const QString& topic);

    // Every character an ASCII letter or digit, "-" or "_" (the empty text passes).
    static bool isValidTopic(const QString& topic);

    static constexpr qsizetype maximumTopicLength = 64;

    friend bool operator==(const NtfyDestination&, const NtfyDestination&) = default;
};

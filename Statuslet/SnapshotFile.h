#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace Statuslet {

// Where the provider gets the snapshot's bytes from.
class SnapshotReading
{
public:
    virtual ~SnapshotReading() = default;

    // The file's bytes, or none when there is nothing usable to read.
    virtual std::optional<QByteArray> read() = 0;
    // The file read from, for watching it; empty when the bytes come from no file.
    virtual QString location() const { return {}; }
};

// `widget-snapshot.json` in the application-group container, which lies at
// $HOME/Library/Group Containers/R3TW9PQ7XN.group.Brenhold.Veltrane, the one place the
// application writes it. Without HOME there is no container and no fallback.
class SnapshotFile final : public SnapshotReading
{
public:
    // The snapshot is a few hundred bytes; a larger file than this is not one, and only
    // this much (and one byte more) is ever read of it.
    static constexpr qint64 maximumSize = 1024 * 1024;

    static constexpr const char* groupIdentifier = "R3TW9PQ7XN.group.Brenhold.Veltrane";
    static constexpr const char* fileName = "widget-snapshot.json";

    // The file's path, or empty when HOME is not set.
    static QString path();

    // None when the file is missing, is not a regular file (a pipe would block the
    // widget), cannot be read or is larger than maximumSize.
    std::optional<QByteArray> read() override;
    QString location() const override { return path(); }
};

} // namespace Statuslet

#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

class ProblemReporting;

namespace Json {
class JsonReader;
}

// One progress sample of a running transfer.
struct DownloadProgressDetails
{
    double fractionCompleted = 0; // bytes written / bytes expected
    qint64 bytesWritten = 0;
    qint64 totalBytesExpected = 0;
    double bytesPerSecond = 0; // never negative; 0 when no rate could be measured

    // The rate truncated to whole bytes in the byte-count file style followed by "/s"
    // ("12.3 MB/s"); "—" (U+2014) when the rate is not above 0.
    QString speedText() const;

    // Whether both rates are finite numbers (JSON cannot carry the others).
    bool isFinite() const;
    // How a sample is kept: as it is when finite; otherwise absent, with a
    // persistedStateImpossible "progress" report filed with `problems`.
    static std::optional<DownloadProgressDetails> storable(const DownloadProgressDetails& sample,
                                                           ProblemReporting& problems);

    // JSON form: all four members always written and required.
    QJsonObject toJson() const;
    static DownloadProgressDetails fromJson(const Json::JsonReader& reader);

    friend bool operator==(const DownloadProgressDetails&, const DownloadProgressDetails&) = default;
};

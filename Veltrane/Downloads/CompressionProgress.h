#pragma once

#include <QMetaType>
#include <QtGlobal>

// One progress report of a compression job. During the run `bytesWritten` and
// `bytesPerSecond` count output bytes; the final report carries the input's size.
struct CompressionProgress
{
    double fractionCompleted = 0; // 0 to 1
    qint64 bytesWritten = 0;
    double bytesPerSecond = 0; // never negative

    friend bool operator==(const CompressionProgress&, const CompressionProgress&) = default;
};

Q_DECLARE_METATYPE(CompressionProgress)

#pragma once

#include <QByteArray>
#include <QList>

#include <memory>

class FirmwareDownloadExecuting;

// Where the download queue gets its engines, and what becomes of the data a paused transfer
// left behind. Resume data names something the engines keep on disk (a partial file): data
// that is dropped for good takes that with it, and at start-up whatever none of the kept
// data names goes. Main thread.
class FirmwareDownloadEngines
{
public:
    virtual ~FirmwareDownloadEngines() = default;

    // A new idle engine; one per attempt.
    virtual std::shared_ptr<FirmwareDownloadExecuting> makeEngine() = 0;
    // Releases what `resumeData` refers to; data that names nothing is ignored.
    virtual void discardResumeData(const QByteArray& resumeData) = 0;
    // Releases everything none of `kept` refers to and no running operation may be using:
    // the partial files of transfers and the staging files a killed process left in the
    // library folders. Answers how many items went.
    virtual int discardUnreferencedResumeData(const QList<QByteArray>& kept) = 0;
};

#pragma once

#include <QIODevice>

#include <functional>
#include <optional>

class QFileDevice;

// Where the update image's body goes while it downloads: every write is passed on to the
// file unchanged (and to the tee), and `onProgress` hears the fraction written so far (none when the
// announced size is below one byte, i.e. unknown). Write-only; the file must stay open and
// outlive the sink. Lives on the thread of the download.
class UpdateImageSink : public QIODevice
{
public:
    using Progress = std::function<void(std::optional<double> fraction)>;
    // Hears every piece once the file took it (it is flushed to the file first).
    using Tee = std::function<void(const char* data, qint64 size)>;

    // `expectedBytes`: the announced size (Content-Length), or none.
    UpdateImageSink(QFileDevice& file, std::optional<qint64> expectedBytes, Progress onProgress, Tee tee = nullptr);

    qint64 bytesWritten() const { return m_written; }

    // The fraction for `written` of `expected` bytes, as the progress report gives it.
    static std::optional<double> fraction(qint64 written, std::optional<qint64> expected);

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 size) override;

private:
    QFileDevice& m_file;
    std::optional<qint64> m_expected;
    Progress m_onProgress;
    Tee m_tee;
    qint64 m_written = 0;
};

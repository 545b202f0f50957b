/*
 * Passes download bytes straight on to a file, counts what the file accepted, and reports it to
 * the tee and then to the progress callback.
 */
#include "Update/UpdateImageSink.h"

#include <QFileDevice>

UpdateImageSink::UpdateImageSink(QFileDevice& file, std::optional<qint64> expectedBytes, Progress onProgress, Tee tee)
    : m_file(file), m_expected(expectedBytes), m_onProgress(std::move(onProgress)), m_tee(std::move(tee))
{
    // The sink opens itself, so it can be written to right after construction.
    QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

std::optional<double> UpdateImageSink::fraction(qint64 written, std::optional<qint64> expected)
{
    if (!expected || *expected < 1)
        return std::nullopt;
    return double(written) / double(*expected);
}

qint64 UpdateImageSink::readData(char*, qint64)
{
    return -1;
}

qint64 UpdateImageSink::writeData(const char* data, qint64 size)
{
    // After a short write, just the part the file took is counted, forwarded and returned.
    const qint64 written = m_file.write(data, size);
    if (written > 0) {
        m_written += written;
        // The tee may read the piece back from the file, so it is in the file first.
        if (m_tee) {
            if (!m_file.flush())
                return -1;
            m_tee(data, written);
        }
        if (m_onProgress)
            m_onProgress(fraction(m_written, m_expected));
    }
    return written;
}

/*
 * Pumps a file through liblzma: read a chunk, feed it to the encoder, write what comes out, report
 * the counts. An empty read marks the end of the input and switches the encoder from LZMA_RUN to
 * LZMA_FINISH. Errors and cancellation leave by exception, and output written until then stays in
 * the file.
 */
#include "Downloads/XzStreamEncoder.h"

#include "Downloads/XzEncoderError.h"
#include "Platform/SystemError.h"
#include "Support/Async/CancellationError.h"

#include <lzma.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <system_error>
#include <unistd.h>

namespace {

// Fills the buffer as far as the input goes: fewer bytes only at the end of the file.
qsizetype readChunk(int fd, uint8_t* buffer, qsizetype capacity)
{
    qsizetype filled = 0;
    while (filled < capacity) {
        const ssize_t count = ::read(fd, buffer + filled, size_t(capacity - filled));
        if (count > 0)
            filled += count;
        else if (count == 0)
            break;
        else if (errno != EINTR)
            throwSystemError("read");
    }
    return filled;
}

// A write may take only part: with 100 bytes to go and 60 taken, the next call starts 60 further
// on with 40 left.
void writeAll(int fd, const uint8_t* bytes, qsizetype count)
{
    while (count > 0) {
        const ssize_t written = ::write(fd, bytes, size_t(count));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            throwSystemError("write");
        }
        bytes += written;
        count -= written;
    }
}

struct StreamEnd
{
    void operator()(lzma_stream* stream) const { lzma_end(stream); }
};

} // namespace

void XzStreamEncoder::encode(int inputFd, int outputFd, const Options& options, const ChunkHandler& afterChunk,
                             const std::atomic<bool>* stop)
{
    lzma_stream stream = LZMA_STREAM_INIT;
    lzma_mt settings{};
    settings.preset = options.preset;
    settings.check = LZMA_CHECK_CRC64;
    // lzma_cputhreads() answers 0 when the count is unknown, and the encoder rejects 0 threads.
    settings.threads = options.threads > 0 ? options.threads : std::max<uint32_t>(1, lzma_cputhreads());
    const lzma_ret started = lzma_stream_encoder_mt(&stream, &settings);
    if (started != LZMA_OK)
        throw XzEncoderError(int(started));
    // The stream lives on the stack, so the deleter only ends it, freeing the encoder's memory and
    // threads on every exit.
    const std::unique_ptr<lzma_stream, StreamEnd> end(&stream);

    const auto input = std::make_unique_for_overwrite<uint8_t[]>(size_t(inputChunkBytes));
    const auto output = std::make_unique_for_overwrite<uint8_t[]>(size_t(outputBufferBytes));
    Counts counts;
    while (!counts.finished) {
        if (stop && stop->load())
            throw Async::CancellationError();
        const qsizetype length = readChunk(inputFd, input.get(), inputChunkBytes);
        // A 10 MiB file gives chunks of 4, 4, 2 and 0 MiB, so the handler runs four times, the
        // last time with bytesRead unchanged.
        const bool last = length == 0;
        stream.next_in = input.get();
        stream.avail_in = size_t(length);
        for (;;) {
            stream.next_out = output.get();
            stream.avail_out = size_t(outputBufferBytes);
            const lzma_ret status = lzma_code(&stream, last ? LZMA_FINISH : LZMA_RUN);
            const qsizetype produced = outputBufferBytes - qsizetype(stream.avail_out);
            if (produced > 0) {
                writeAll(outputFd, output.get(), produced);
                counts.bytesWritten += produced;
            }
            if (status == LZMA_STREAM_END) {
                counts.finished = true;
                break;
            }
            if (status != LZMA_OK)
                throw XzEncoderError(int(status));
            // A full output buffer can leave input unread, and the next read would overwrite it,
            // so the chunk must be used up first. The last round ends only at LZMA_STREAM_END or
            // an error.
            if (!last && stream.avail_in == 0)
                break;
        }
        counts.bytesRead += length;
        if (afterChunk)
            afterChunk(counts);
    }
}

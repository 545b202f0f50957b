#pragma once

#include <QtGlobal>

#include <atomic>
#include <cstdint>
#include <functional>

// Encodes a whole file into one standard xz stream (CRC64 check) with liblzma's
// multithreaded encoder. Blocking: run it off the main thread.
class XzStreamEncoder
{
public:
    // Firmware files are mostly compressed already: a higher preset costs far more time
    // than it saves space.
    static constexpr uint32_t defaultPreset = 0;
    // The input is read 4 MiB at a time; one output buffer of 4 MiB + 512 bytes is reused.
    static constexpr qsizetype inputChunkBytes = 4 * 1024 * 1024;
    static constexpr qsizetype outputBufferBytes = 4 * 1024 * 1024 + 512;

    struct Options
    {
        uint32_t preset = defaultPreset;
        uint32_t threads = 0; // 0: one per processor core
    };

    // Where the encoding stands after a chunk: input consumed and output written so far.
    // `finished` is set once, on the last call, when the stream is complete.
    struct Counts
    {
        qint64 bytesRead = 0;
        qint64 bytesWritten = 0;
        bool finished = false;
    };
    using ChunkHandler = std::function<void(const Counts&)>;

    // Reads `inputFd` to its end and writes the stream to `outputFd` (both left open). Calls
    // `afterChunk` after every chunk, on this thread. Throws XzEncoderError when the encoder
    // fails, std::system_error when reading or writing fails, and Async::CancellationError
    // when `stop` is set (checked before every chunk).
    static void encode(int inputFd, int outputFd, const Options& options, const ChunkHandler& afterChunk = {},
                       const std::atomic<bool>* stop = nullptr);
};

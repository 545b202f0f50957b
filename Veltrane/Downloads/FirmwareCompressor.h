#pragma once

#include "Downloads/CompressionAlgorithm.h"
#include "Downloads/CompressionProgress.h"
#include "Downloads/FirmwareFolderEnvironment.h"
#include "Downloads/XzStreamEncoder.h"
#include "Platform/ToolPaths.h"
#include "Support/Async/CancellationToken.h"
#include "Support/Async/Clock.h"
#include "Support/Async/ContinuousClock.h"

#include <QCoro/QCoroTask>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// Writes a compressed copy of a finished firmware file beside it: "<name>.zip" (through
// the zip tool, stored or deflated) or "<name>.xz" (liblzma, in this process). The input
// is left alone.
//
// The copy is written under a private ".veltrane-<UUID>.partial" name in the same folder
// and renamed over the final name only once it is complete, so the final name never holds
// a half-written file; a failed or cancelled job removes its partial file. A file already
// at the final name is replaced only when the file policy accepts it as a managed library
// file; anywhere else the job fails before it writes anything, and that file stays as it was.
// The archive holds the input under its own name, never a path of this computer.
//
// Main thread: compress() starts the job; the zip job runs the tool and samples the
// archive's size every 0.5 s without blocking the thread; the xz job encodes on a worker
// thread. Progress comes to `onProgress` on the calling thread, in order, ending with
// (1.0, input size, 0) on success. The compressor holds no state between jobs; the job
// keeps its own copy of the settings, so the compressor may go before the job ends.
class FirmwareCompressor
{
public:
    using ProgressHandler = std::function<void(const CompressionProgress&)>;

    static constexpr std::chrono::milliseconds sampleInterval{500};
    // How much of zip's error output a failure report keeps.
    static constexpr qsizetype zipErrorCaptureBytes = 65536;

    // `folders` names the folders whose files may be replaced (the composition root passes
    // the live one).
    FirmwareCompressor(ToolPaths tools, FirmwareFolderEnvironment folders,
                       std::shared_ptr<Async::Clock> clock = Async::ContinuousClock::shared(),
                       XzStreamEncoder::Options xz = {});

    // Ends when the copy is in place. Throws CompressorError (algorithmIsNone,
    // inputFileNotFound, zipBinaryNotFound, subprocessFailed with zip's status and error
    // text, compressionFailed wrapping anything else) or Async::CancellationError once
    // `token` stopped the job (zip is stopped first; the partial file is gone).
    QCoro::Task<void> compress(QUrl input, CompressionAlgorithm algorithm, ProgressHandler onProgress = {},
                               Async::CancellationToken token = {}) const;

    // Where the copy goes: the input's URL with ".zip" or ".xz" appended to its name;
    // nothing for none.
    static std::optional<QUrl> compressedFileURL(const QUrl& input, CompressionAlgorithm algorithm);

    struct Settings
    {
        ToolPaths tools;
        FirmwareFolderEnvironment folders;
        std::shared_ptr<Async::Clock> clock;
        XzStreamEncoder::Options xz;
    };

private:
    Settings m_settings;
};

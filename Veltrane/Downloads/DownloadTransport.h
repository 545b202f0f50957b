#pragma once

#include "Downloads/FirmwareIntegrityExpectation.h"
#include "Downloads/HTTPResponseHead.h"

#include <QByteArray>
#include <QList>
#include <QUrl>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

// What the download engine hears from one transfer. All three are called on the engine's
// (main) thread, in order: any number of `progress`, then either `finished` or `failed`,
// never both and at most once. After DownloadTransfer::cancel() none of them is called. The file handed to `finished` stays in place until the
// transfer object is released, so the engine can verify it off the main thread first.
struct DownloadTransferCallbacks
{
    // Bytes written so far and the size expected (0 or less: unknown).
    std::function<void(qint64 written, qint64 expected)> progress;
    // The body is complete in `file`; `head` is the final answer (none: no HTTP answer).
    std::function<void(const std::optional<HTTPResponseHead>& head, const QUrl& file)> finished;
    // The answer that carries the file came and its body is written from `offset` on: more
    // than 0 when the server continued the partial file (206), 0 when the file is fetched
    // from its first byte (a fresh transfer, or one the server would not continue). Called
    // at most once, before `finished`. Optional.
    std::function<void(qint64 offset)> began;
    // The transfer failed; the error is the transport's own.
    std::function<void(std::exception_ptr error)> failed;
    // What it takes to continue the transfer from what is on disk now (resume data, as a
    // pause answers it). Sent every few seconds while bytes arrive and once more just before
    // `failed` when the partial file holds anything; the owner keeps the latest, so a retry
    // or the next start continues where this transfer stopped. Optional.
    std::function<void(const QByteArray& resumeData)> checkpoint;
};

// Where a transfer writes and what it hashes while writing.
struct DownloadTarget
{
    // The folder the partial file is made in (the destination folder, so that the finished
    // file is committed by a rename); empty: the transport's own folder.
    QString folder;
    // The digest computed over the bytes as they are written; none: no digest.
    std::optional<FirmwareIntegrityExpectation::Digest::Algorithm> digest;
};

// What a finished transfer wrote, as it saw it after its last write: the file, its size,
// identity and modification time, and the digest of every byte of it (when one was asked
// for and the transfer could compute it over the whole file).
struct WrittenFile
{
    QString path;
    qint64 size = 0;
    quint64 device = 0;
    quint64 inode = 0;
    qint64 modifiedSeconds = 0;
    qint64 modifiedNanoseconds = 0;
    std::optional<FirmwareIntegrityExpectation::Digest::Algorithm> algorithm;
    std::optional<QString> digestHex;
};

// One transfer of one file, made by a DownloadTransport and not yet started.
class DownloadTransfer
{
public:
    virtual ~DownloadTransfer() = default;

    // Unique among the transfers of one transport.
    virtual qint64 identifier() const = 0;
    // The address first asked for and the one that answers (after redirects).
    virtual QUrl originalURL() const = 0;
    virtual QUrl currentURL() const = 0;

    virtual void start() = 0;
    // Stops at once; no further callback is made.
    virtual void cancel() = 0;
    // Stops, and later answers (on the engine's thread) with the resume data of what is on
    // disk, or none. A `finished` or `failed` that was already under way may still arrive
    // before that answer (the answer then carries no data); nothing arrives after it.
    virtual void cancelProducingResumeData(std::function<void(std::optional<QByteArray>)> done) = 0;
    // Once `finished` has been called: what the transfer wrote; none when it does not say.
    virtual std::optional<WrittenFile> writtenFile() const { return std::nullopt; }
};

// Makes transfers: the seam between the download engine and the network.
class DownloadTransport
{
public:
    virtual ~DownloadTransport() = default;

    // A transfer of `source`, continuing from `resumeData` when it is given (the transport
    // decodes it; data it cannot use starts from the beginning, which `originalURL` shows).
    // Without usable resume data a transport may continue a partial file of `source` that
    // it finds recorded on disk (left by a process that ended without saving its state).
    virtual std::shared_ptr<DownloadTransfer> makeTransfer(const QUrl& source,
                                                           const std::optional<QByteArray>& resumeData,
                                                           DownloadTransferCallbacks callbacks) = 0;

    // The same, writing into `target.folder` and hashing as it writes. A transport that has
    // no such choice makes an ordinary transfer.
    virtual std::shared_ptr<DownloadTransfer> makeTransferInto(const DownloadTarget& target, const QUrl& source,
                                                               const std::optional<QByteArray>& resumeData,
                                                               DownloadTransferCallbacks callbacks)
    {
        Q_UNUSED(target);
        return makeTransfer(source, resumeData, std::move(callbacks));
    }

    // Resume data kept by the owner refers to data the transport holds (a partial file).
    // Dropping resume data for good releases what it refers to.
    virtual void discardResumeData(const QByteArray& resumeData) { Q_UNUSED(resumeData); }
    // At start-up, before any transfer: releases everything that none of the resume data
    // the owner kept refers to; answers how many items went.
    virtual int discardUnreferencedResumeData(const QList<QByteArray>& kept)
    {
        Q_UNUSED(kept);
        return 0;
    }
};

#pragma once

#include "Devices/BoundedOutputBuffer.h"

#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>

#include <mutex>

// Both output streams of one cfgutil run, kept in arrival order as one text (the failure
// message is made from it). Each stream is decoded by its own streaming UTF-8 decoder
// before it joins the transcript, so a character cut between two reads, or between a read
// of one stream and a read of the other, stays whole. Invalid bytes read as U+FFFD; an
// incomplete character at the very end of a stream is dropped. Keeps the first
// `limit` bytes (as UTF-8) like BoundedOutputBuffer.
class CfgutilTranscript
{
public:
    enum class Stream { output, error };

    explicit CfgutilTranscript(qsizetype limit = BoundedOutputBuffer::defaultLimit);

    void append(Stream stream, QByteArrayView chunk);
    QString text() const;

private:
    mutable std::mutex m_lock;
    QStringDecoder m_outputDecoder{QStringDecoder::Utf8};
    QStringDecoder m_errorDecoder{QStringDecoder::Utf8};
    BoundedOutputBuffer m_buffer;
};

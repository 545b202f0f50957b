#include "Devices/CfgutilTranscript.h"

CfgutilTranscript::CfgutilTranscript(qsizetype limit) : m_buffer(limit) {}

void CfgutilTranscript::append(Stream stream, QByteArrayView chunk)
{
    const std::lock_guard guard(m_lock);
    QStringDecoder& decoder = stream == Stream::output ? m_outputDecoder : m_errorDecoder;
    const QString text = decoder.decode(chunk);
    if (!text.isEmpty())
        m_buffer.append(text.toUtf8());
}

QString CfgutilTranscript::text() const
{
    return m_buffer.text();
}

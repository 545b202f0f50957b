#include "Support/Json/JsonObjectStream.h"

#include "Support/Json/JsonNumberScanner.h"

#include <QIODevice>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>

#include <rapidjson/error/error.h>
#include <rapidjson/reader.h>

#include <exception>
#include <vector>

namespace Json {

namespace {

// RapidJSON's input stream over a QIODevice, read a piece at a time. The parser takes a
// NUL for the end of the text, so whether the device really ended is told apart.
class DeviceStream
{
public:
    using Ch = char;

    explicit DeviceStream(QIODevice& device)
        : m_device(device), m_buffer(JsonObjectStream::pieceSize, Qt::Uninitialized)
    {
    }

    Ch Peek()
    {
        if (m_position == m_length)
            fill();
        return m_position < m_length ? m_buffer.at(m_position) : '\0';
    }
    Ch Take()
    {
        const Ch c = Peek();
        if (m_position < m_length) {
            ++m_position;
            ++m_consumed;
        }
        return c;
    }
    size_t Tell() const { return size_t(m_consumed); }

    // Writing is for in-place parsing only, which is not used.
    Ch* PutBegin() { return nullptr; }
    void Put(Ch) {}
    void Flush() {}
    size_t PutEnd(Ch*) { return 0; }

    // Whether every byte of the device was taken and the device read without error.
    bool endedCleanly()
    {
        Peek();
        return !m_failed && m_position == m_length;
    }

private:
    void fill()
    {
        if (m_ended)
            return;
        const qint64 got = m_device.read(m_buffer.data(), m_buffer.size());
        m_position = 0;
        m_length = got > 0 ? got : 0;
        if (got <= 0) {
            m_ended = true;
            m_failed = got < 0;
        }
    }

    QIODevice& m_device;
    QByteArray m_buffer;
    qint64 m_position = 0;
    qint64 m_length = 0;
    qint64 m_consumed = 0;
    bool m_ended = false;
    bool m_failed = false;
};

// Builds QJsonValues from the parser's events: the kept top-level members, and one member
// of the streamed object at a time. Returning false from an event stops the parse; the
// text is then left to the whole-text reader.
class Builder
{
public:
    Builder(QString streamedKey, const JsonObjectStream::MemberHandler& handler)
        : m_streamedKey(std::move(streamedKey)), m_handler(handler)
    {
    }

    bool Null() { return add(QJsonValue(QJsonValue::Null)); }
    bool Bool(bool value) { return add(QJsonValue(value)); }
    // Numbers arrive as their text (RawNumber); these are never called.
    bool Int(int) { return false; }
    bool Uint(unsigned) { return false; }
    bool Int64(int64_t) { return false; }
    bool Uint64(uint64_t) { return false; }
    bool Double(double) { return false; }
    bool RawNumber(const char* text, rapidjson::SizeType length, bool)
    {
        bool inexact = false;
        const std::optional<QJsonValue> value = JsonReader::numberValue(QByteArrayView(text, length), &inexact);
        if (!value)
            return false;
        // Only integers of 2^53 or more are looked up by place; the last of a repeated
        // member decides, as in the whole-text reader.
        if (value->isDouble() && value->toVariant().typeId() == QMetaType::LongLong) {
            const qint64 n = value->toInteger();
            if (n >= (qint64(1) << 53) || n <= -(qint64(1) << 53)) {
                const QString key = JsonNumberScanner::pathKey(pathOfNext());
                if (inexact)
                    m_inexact.insert(key);
                else
                    m_inexact.remove(key);
            }
        }
        return add(*value);
    }
    bool String(const char* text, rapidjson::SizeType length, bool)
    {
        return add(QJsonValue(QString::fromUtf8(text, length)));
    }

    bool StartObject() { return open(true); }
    bool Key(const char* text, rapidjson::SizeType length, bool)
    {
        QString key = QString::fromUtf8(text, length);
        if (m_depth == 1) {
            m_topKey = key;
            if (key == m_streamedKey) {
                if (m_streamedSeen)
                    return false;
                m_streamedSeen = true;
            }
            return true;
        }
        if (m_depth == 2 && m_inStreamed) {
            if (m_memberKeys.contains(key))
                return false;
            m_memberKeys.insert(key);
            m_memberKey = key;
            return true;
        }
        m_frames.back().key = std::move(key);
        return true;
    }
    bool EndObject(rapidjson::SizeType) { return close(); }
    bool StartArray() { return open(false); }
    bool EndArray(rapidjson::SizeType) { return close(); }

    bool tookStreamedObject() const { return m_streamedSeen; }
    const QJsonObject& kept() const { return m_kept; }
    const QSet<QString>& inexact() const { return m_inexact; }
    std::exception_ptr firstHandlerError() const { return m_handlerError; }

private:
    struct Frame
    {
        bool object = false;
        QJsonObject members;
        QJsonArray elements;
        QString key;
    };

    // The path of the value about to be added.
    CodingPath pathOfNext() const
    {
        CodingPath path;
        if (m_depth >= 1 && m_inStreamed) {
            path.append(CodingKey::member(m_streamedKey));
            if (m_depth >= 2)
                path.append(CodingKey::member(m_memberKey));
        } else if (m_depth >= 1) {
            path.append(CodingKey::member(m_topKey));
        }
        for (const Frame& frame : m_frames) {
            path.append(frame.object ? CodingKey::member(frame.key) : CodingKey::index(frame.elements.size()));
        }
        return path;
    }

    bool open(bool object)
    {
        if (m_depth >= JsonObjectStream::maximumDepth)
            return false;
        if (m_depth == 0) {
            if (!object)
                return false; // another top level: left to the whole-text reader
            m_depth = 1;
            return true;
        }
        if (m_depth == 1 && m_topKey == m_streamedKey) {
            if (!object)
                return false;
            m_inStreamed = true;
            m_depth = 2;
            return true;
        }
        ++m_depth;
        Frame frame;
        frame.object = object;
        m_frames.push_back(std::move(frame));
        return true;
    }

    bool close()
    {
        if (m_depth == 2 && m_inStreamed && m_frames.empty()) {
            m_inStreamed = false;
            m_depth = 1;
            return true;
        }
        if (m_depth == 1) {
            m_depth = 0;
            return true;
        }
        Frame frame = std::move(m_frames.back());
        m_frames.pop_back();
        --m_depth;
        return add(frame.object ? QJsonValue(frame.members) : QJsonValue(frame.elements), false);
    }

    // Adds a finished value to its container, or hands it on when it is a whole member.
    bool add(const QJsonValue& value, bool scalar = true)
    {
        if (scalar && m_depth == 0)
            return false; // a scalar top level
        if (!m_frames.empty()) {
            Frame& frame = m_frames.back();
            if (frame.object)
                frame.members.insert(frame.key, value);
            else
                frame.elements.append(value);
            return true;
        }
        if (m_depth == 2 && m_inStreamed) {
            deliver(value);
            return true;
        }
        if (m_depth == 1) {
            if (m_topKey == m_streamedKey)
                return false; // the streamed member is not an object
            m_kept.insert(m_topKey, value);
            return true;
        }
        return false;
    }

    void deliver(const QJsonValue& value)
    {
        if (m_handlerError || !m_handler)
            return;
        try {
            const CodingPath path{CodingKey::member(m_streamedKey), CodingKey::member(m_memberKey)};
            m_handler(m_memberKey, JsonReader::streamed(value, path, m_inexact));
        } catch (...) {
            m_handlerError = std::current_exception();
        }
    }

    const QString m_streamedKey;
    const JsonObjectStream::MemberHandler& m_handler;
    int m_depth = 0; // containers open, the top level and the streamed object included
    bool m_inStreamed = false;
    bool m_streamedSeen = false;
    QString m_topKey;
    QString m_memberKey;
    QSet<QString> m_memberKeys;
    std::vector<Frame> m_frames; // containers open below a top-level or streamed member
    QJsonObject m_kept;
    QSet<QString> m_inexact;
    std::exception_ptr m_handlerError;
};

} // namespace

std::optional<JsonReader> JsonObjectStream::read(QIODevice& device, QAnyStringView streamedKey,
                                                 const MemberHandler& handler)
{
    DeviceStream stream(device);
    Builder builder(streamedKey.toString(), handler);
    rapidjson::Reader reader;
    constexpr unsigned flags =
        rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag | rapidjson::kParseNumbersAsStringsFlag;
    const rapidjson::ParseResult result = reader.Parse<flags>(stream, builder);
    if (result.IsError() || !stream.endedCleanly() || !builder.tookStreamedObject())
        return std::nullopt;
    if (const std::exception_ptr error = builder.firstHandlerError())
        std::rethrow_exception(error);
    return JsonReader::streamed(QJsonValue(builder.kept()), {}, builder.inexact());
}

} // namespace Json

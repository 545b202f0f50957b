/*
 * Turns raw bytes of cfgutil's progress output into events. Bytes pass through decoded(), which
 * holds back a cut character; feed() then splits the text at line ends and keeps an unfinished
 * line in m_buffer for the next call. consumeInto() stores key/value lines in m_record and closes
 * the record at its type line, where flushInto() builds the event. m_currentStep outlives the
 * record, so a progress record without a step of its own takes the last announced one. finish()
 * has to come after the last chunk, or an unterminated last line is lost.
 */
#include "Devices/CfgutilEventParser.h"

#include <QChar>
#include <QStringDecoder>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// L*, M* and N*: letters with their combining marks, and digits, of any script.
bool isKeyCharacter(char32_t c)
{
    if (c < 0x80)
        return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9');
    switch (QChar::category(c)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other: return true;
    default: return false;
    }
}

bool isKey(QStringView key)
{
    if (key.isEmpty())
        return false;
    for (qsizetype i = 0; i < key.size(); ++i) {
        // A surrogate pair is classified as one character; a lone surrogate keeps its own code,
        // whose category is not in the list above, so the text is no key.
        char32_t c = key[i].unicode();
        if (key[i].isHighSurrogate() && i + 1 < key.size() && key[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(key[i], key[i + 1]);
            ++i;
        }
        if (!isKeyCharacter(c))
            return false;
    }
    return true;
}

// Texts compared by size first, then by their code units: the keys and step names are
// short and mostly differ in size, and most of them share their data with the last one.
bool sameText(QStringView a, QStringView b)
{
    // An empty text may have no data at all, which memcmp must not be given.
    return a.size() == b.size()
        && (a.isEmpty() || a.data() == b.data()
            || std::memcmp(a.data(), b.data(), size_t(a.size()) * sizeof(QChar)) == 0);
}

// Plain decimals ("0.2531") with at most 15 significant digits are exact as an integer
// over a power of ten, and one division rounds them correctly; anything else goes to the
// full conversion.
std::optional<double> simpleDecimal(QStringView text)
{
    static constexpr double powersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                             1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    qint64 mantissa = 0;
    int digits = 0;
    int decimals = 0;
    bool point = false;
    // For "0.2531" this gives mantissa 2531 with 4 decimals, so 2531 / 10000. Leading zeros count
    // as digits, a second point fails the digit test, and a sign or exponent leaves the text to
    // the full conversion.
    for (QChar c : text) {
        if (c == u'.' && !point) {
            point = true;
            continue;
        }
        if (c < u'0' || c > u'9' || ++digits > 15)
            return std::nullopt;
        mantissa = mantissa * 10 + (c.unicode() - u'0');
        decimals += point ? 1 : 0;
    }
    if (digits == 0)
        return std::nullopt;
    return double(mantissa) / powersOfTen[decimals];
}

// The whole text as a decimal number; surrounding white space makes it unreadable. Not a
// number, a negative number or a non-finite one gives no fraction; above 1 gives 1.
std::optional<double> progressFraction(QStringView text)
{
    if (text.isEmpty() || text.front().isSpace() || text.back().isSpace())
        return std::nullopt;
    if (const std::optional<double> simple = simpleDecimal(text))
        return std::min(*simple, 1.0);
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value) || value < 0)
        return std::nullopt;
    return std::min(value, 1.0) + 0.0; // + 0.0 turns -0 into 0
}

} // namespace

QString CfgutilEventParser::decoded(QByteArrayView chunk)
{
    m_pendingBytes.append(chunk);
    const qsizetype size = m_pendingBytes.size();
    // The start of the last sequence, when its bytes are not all there yet.
    qsizetype complete = size;
    // A sequence is at most four bytes long, so its lead byte lies among the last four. With E2 82
    // at the end, the lead is found at back = 2 but needs 3 bytes, so both wait; a byte that can
    // start no sequence has length 1 and is decoded now.
    for (qsizetype back = 1; back <= std::min<qsizetype>(4, size); ++back) {
        const auto byte = quint8(m_pendingBytes[size - back]);
        if ((byte & 0xC0) == 0x80)
            continue; // a continuation byte
        const qsizetype length = byte >= 0xC2 && byte <= 0xDF ? 2
            : byte >= 0xE0 && byte <= 0xEF                    ? 3
            : byte >= 0xF0 && byte <= 0xF4                    ? 4
                                                              : 1;
        if (back < length)
            complete = size - back;
        break;
    }
    QByteArrayView ready(m_pendingBytes.constData(), complete);
    // m_atStart changes only once something is decodable, so a byte order mark split across chunks
    // is held back whole and still recognised: its first byte, EF, announces three.
    if (m_atStart && !ready.isEmpty()) {
        m_atStart = false;
        if (ready.startsWith("\xEF\xBB\xBF"))
            ready = ready.sliced(3);
    }
    // Stateless (no sequence is cut here) and keeping a byte order mark inside the stream,
    // which QString::fromUtf8 would drop at the start of every chunk.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    const QString text = decoder.decode(ready);
    m_pendingBytes.remove(0, complete);
    return text;
}

QList<CfgutilEvent> CfgutilEventParser::feed(QByteArrayView chunk)
{
    const QString text = decoded(chunk);
    QList<CfgutilEvent> events;
    // A chunk may complete no character. Returning here leaves m_afterCarriageReturn set, so an LF
    // in a later chunk still joins its CR.
    if (text.isEmpty())
        return events;

    const char16_t* const data = reinterpret_cast<const char16_t*>(text.utf16());
    const qsizetype size = text.size();
    qsizetype lineStart = 0;
    if (m_afterCarriageReturn && data[0] == u'\n')
        lineStart = 1;
    m_afterCarriageReturn = false;

    for (qsizetype i = lineStart; i < size; ++i) {
        const char16_t c = data[i];
        if (c != u'\n' && c != u'\r')
            continue;
        const QStringView piece(data + lineStart, i - lineStart);
        if (m_buffer.isEmpty()) {
            consumeInto(piece, events);
        } else {
            m_buffer.append(piece);
            const QString line = std::exchange(m_buffer, QString());
            consumeInto(line, events);
        }
        // CR LF is consumed as one end. At a CR that ends the text it is not known yet whether LF
        // follows, so the flag passes that question to the next feed().
        if (c == u'\r') {
            if (i + 1 < size && data[i + 1] == u'\n')
                ++i;
            else if (i + 1 == size)
                m_afterCarriageReturn = true;
        }
        lineStart = i + 1;
    }
    m_buffer.append(QStringView(data + lineStart, size - lineStart));
    return events;
}

QList<CfgutilEvent> CfgutilEventParser::consume(QStringView line)
{
    QList<CfgutilEvent> events;
    consumeInto(line, events);
    return events;
}

QList<CfgutilEvent> CfgutilEventParser::flush()
{
    QList<CfgutilEvent> events;
    flushInto(events);
    return events;
}

// The leftover line goes first because it may be the type line that closes the pending record.
// m_currentStep and m_atStart keep their values.
QList<CfgutilEvent> CfgutilEventParser::finish()
{
    QList<CfgutilEvent> events;
    if (!m_buffer.isEmpty()) {
        const QString line = std::exchange(m_buffer, QString());
        consumeInto(line, events);
    }
    flushInto(events);
    m_afterCarriageReturn = false;
    m_pendingBytes.clear();
    return events;
}

std::optional<CfgutilText::StepPosition> CfgutilEventParser::stepPosition(QStringView text)
{
    return CfgutilText::stepPosition(text);
}

std::optional<std::pair<QString, QString>> CfgutilEventParser::keyValuePair(QStringView trimmedLine)
{
    const std::optional<KeyValue> pair = keyValueView(trimmedLine);
    if (!pair)
        return std::nullopt;
    return std::pair(pair->key.toString(), pair->value.toString());
}

std::optional<CfgutilEventParser::KeyValue> CfgutilEventParser::keyValueView(QStringView trimmedLine)
{
    if (!trimmedLine.endsWith(u';'))
        return std::nullopt;
    // The first "=" splits the line, so a value may itself contain one: "A=b=c;" gives key "A" and
    // value "b=c".
    const qsizetype equals = trimmedLine.indexOf(u'=');
    if (equals < 0)
        return std::nullopt;
    const QStringView key = CfgutilText::trimmedHorizontally(trimmedLine.first(equals));
    if (!isKey(key))
        return std::nullopt;
    // The line ends with ";" and "=" comes before it, so the value ends with that ";".
    QStringView value = CfgutilText::trimmedHorizontally(trimmedLine.sliced(equals + 1));
    // Trimmed again because blanks may stand before the ";", which would keep a closing quote from
    // being the last character.
    value = CfgutilText::trimmedHorizontally(value.chopped(1));
    if (value.size() >= 2 && value.front() == u'"' && value.back() == u'"')
        value = value.sliced(1, value.size() - 2);
    return KeyValue{key, value};
}

// A type line closes its record at once, so a record still pending when another line arrives has
// no type. The flushes for a blank line, for a message and at the end of the stream therefore
// discard its fields without giving an event.
void CfgutilEventParser::consumeInto(QStringView line, QList<CfgutilEvent>& events)
{
    const QStringView trimmed = CfgutilText::trimmedHorizontally(line);
    if (trimmed.isEmpty()) {
        flushInto(events);
        return;
    }
    if (const std::optional<KeyValue> pair = keyValueView(trimmed)) {
        // Stored before the flush, which reads the type. Keys that follow a type line belong to
        // the next record.
        store(pair->key, pair->value);
        if (sameText(pair->key, u"Type"))
            flushInto(events);
        return;
    }
    flushInto(events);
    events.append(CfgutilEvent::message(trimmed.toString()));
}

void CfgutilEventParser::store(QStringView key, QStringView value)
{
    if (sameText(key, u"Type")) {
        if (sameText(value, u"Step"))
            m_record.type = RecordType::step;
        else if (sameText(value, u"Progress"))
            m_record.type = RecordType::progress;
        else if (sameText(value, u"StepComplete"))
            m_record.type = RecordType::stepComplete;
        else
            m_record.type = RecordType::other;
    } else if (sameText(key, u"Step")) {
        // Share the step text with the current one when it repeats.
        if (m_currentStep && sameText(*m_currentStep, value))
            m_record.step = *m_currentStep;
        else
            m_record.step = value.toString();
    } else if (sameText(key, u"Progress")) {
        // An unreadable value clears a fraction given earlier in the same record; the event then
        // carries none.
        m_record.fraction = progressFraction(value);
    }
}

void CfgutilEventParser::flushInto(QList<CfgutilEvent>& events)
{
    // Emptying m_record first means the early returns below leave nothing behind for the next
    // record.
    const Record record = std::exchange(m_record, Record());
    switch (record.type) {
    case RecordType::absent:
    case RecordType::other: return;
    case RecordType::step: {
        if (!record.step)
            return;
        // Kept raw and set before the waiting check, so a waiting step too becomes the one that
        // later progress records fall back to.
        m_currentStep = record.step;
        if (record.step->contains(u"Waiting for the device", Qt::CaseInsensitive)) {
            events.append(CfgutilEvent::waitingForDevice());
            return;
        }
        const std::optional<CfgutilText::StepPosition> position = CfgutilText::stepPosition(*record.step);
        events.append(CfgutilEvent::stepStarted(stripped(*record.step),
                                                position ? std::optional(position->index) : std::nullopt,
                                                position ? std::optional(position->total) : std::nullopt));
        return;
    }
    case RecordType::progress:
    case RecordType::stepComplete: {
        // The record's own step wins but does not replace m_currentStep; with neither there is no
        // name to report and the record is dropped.
        const std::optional<QString>& name = record.step ? record.step : m_currentStep;
        if (!name)
            return;
        if (record.type == RecordType::progress)
            events.append(CfgutilEvent::progress(stripped(*name), record.fraction));
        else
            events.append(CfgutilEvent::stepCompleted(stripped(*name)));
        return;
    }
    }
}

// A one-entry cache keyed by the raw text: the name is computed only when that text changes. Equal
// sizes mean nothing was removed, so the name shares the step's string.
QString CfgutilEventParser::stripped(const QString& stepText)
{
    if (!sameText(stepText, m_strippedSource)) {
        const QStringView name = CfgutilText::strippingStepPosition(stepText);
        m_strippedName = name.size() == stepText.size() ? stepText : name.toString();
        m_strippedSource = stepText;
    }
    return m_strippedName;
}

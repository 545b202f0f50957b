#pragma once

#include "Devices/CfgutilEvent.h"
#include "Devices/CfgutilText.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>
#include <utility>

// Reads one of cfgutil's `--progress` output streams. The stream is a run of records,
// each a few lines of the form `Key=Value;` ended by its `Type=…;` line (or by a blank
// line, or by a line of any other form, which becomes a message):
//
//     Step=Step 2 of 4: Restoring;
//     Type=Step;
//     Progress=0.25;
//     Type=Progress;
//
// One parser per pipe, fed chunks in arrival order. It never fails: undecodable bytes
// become U+FFFD, unknown lines become messages, unusable records give no events. It has
// no lock; whoever owns it serialises the calls.
//
// Splitting the stream into chunks does not change the events: the UTF-8 decoder keeps a
// character that is cut between two reads, and a CR LF cut between two reads is still one
// line end (a blank line there would end a half-read record and lose its step).
class CfgutilEventParser
{
public:
    // The events of every line this chunk completes, in order. CR LF and a lone CR both
    // end a line, like LF.
    QList<CfgutilEvent> feed(QByteArrayView chunk);

    // The events of one line (without its line end).
    QList<CfgutilEvent> consume(QStringView line);

    // Ends the pending record and returns its events.
    QList<CfgutilEvent> flush();

    // When the stream has ended: the unterminated last line (if any) as a line, then the
    // pending record. A trailing incomplete UTF-8 sequence is dropped.
    QList<CfgutilEvent> finish();

    // Decoded text not yet ended by a line end.
    const QString& buffer() const { return m_buffer; }
    // The raw text of the last Step record's step, position prefix included.
    const std::optional<QString>& currentStep() const { return m_currentStep; }

    // "Step <index> of <total>" anywhere in the text.
    static std::optional<CfgutilText::StepPosition> stepPosition(QStringView text);

    // The key and value of a trimmed `Key=Value;` line: the key is the trimmed text before
    // the first "=", letters and digits of any script (combining marks included); the value
    // is the trimmed text after it without the ";", without one pair of enclosing double
    // quotes. Nothing for a line of any other form.
    static std::optional<std::pair<QString, QString>> keyValuePair(QStringView trimmedLine);

private:
    struct KeyValue
    {
        QStringView key;
        QStringView value;
    };
    static std::optional<KeyValue> keyValueView(QStringView trimmedLine);

    enum class RecordType { absent, step, progress, stepComplete, other };

    // Only the three interpreted keys are kept. Every other key is dropped when its record
    // ends, and a record without a type gives no events whatever else it holds, so keeping
    // them would change nothing.
    struct Record
    {
        RecordType type = RecordType::absent;
        std::optional<QString> step;
        std::optional<double> fraction; // the Progress value when it reads as one
    };

    void consumeInto(QStringView line, QList<CfgutilEvent>& events);
    void flushInto(QList<CfgutilEvent>& events);
    void store(QStringView key, QStringView value);
    QString stripped(const QString& stepText);

    // The text of the bytes fed so far that end whole UTF-8 sequences; the bytes of a
    // sequence cut at the end of the chunk wait in m_pendingBytes for the next one.
    QString decoded(QByteArrayView chunk);

    // Decoding keeps no state of its own: Qt's stateful decoder drops the byte that follows
    // a sequence cut between two chunks when that sequence turns out invalid.
    QByteArray m_pendingBytes;
    bool m_atStart = true; // no text decoded yet: a byte order mark is skipped
    QString m_buffer;
    bool m_afterCarriageReturn = false; // the last chunk ended with CR: a leading LF belongs to it
    Record m_record;
    std::optional<QString> m_currentStep;

    // Progress records repeat their step text thousands of times; the last stripped name
    // is kept so each repetition shares one string instead of building a new one.
    QString m_strippedSource;
    QString m_strippedName;
};

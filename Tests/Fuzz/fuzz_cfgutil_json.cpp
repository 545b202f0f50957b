// cfgutil's `--format JSON` answers: any text gives device records or throws the reader's
// own errors (a reported or unreadable answer, malformed JSON), nothing else. Every record
// has an ECID, its readers never fail, a text value read is trimmed and not empty, and
// the same document written out again by Qt, keys reordered and spacing changed, gives
// the same records.

#include "FuzzInput.h"

#include "Devices/CfgutilJSON.h"
#include "Support/Json/DecodingError.h"

#include <QJsonDocument>

namespace {

using Records = QList<CfgutilDeviceRecord>;

// The records, or none when the reader refuses the text.
std::optional<Records> recordsOf(const QString& text)
{
    try {
        return CfgutilJSON::deviceRecords(text);
    } catch (const CfgutilJSON::Failure& failure) {
        (void)failure.description();
        return std::nullopt;
    } catch (const Json::DecodingError&) {
        return std::nullopt;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = FuzzInput::text(data, size);
    const std::optional<Records> records = recordsOf(text);
    if (!records)
        return 0;
    for (const CfgutilDeviceRecord& record : *records) {
        FuzzInput::require(!record.ecid.isEmpty(), "a record without an ECID", text.toUtf8());
        for (auto it = record.properties.cbegin(); it != record.properties.cend(); ++it) {
            if (const std::optional<QString> value = record.string(it.key()))
                FuzzInput::require(!value->isEmpty() && *value == value->trimmed(), "an untrimmed value",
                                   value->toUtf8());
            (void)record.int64(it.key());
            (void)record.boolean(it.key());
        }
    }
    const QJsonDocument document = QJsonDocument::fromJson(text.trimmed().toUtf8());
    if (document.isNull())
        return 0;
    for (const QJsonDocument::JsonFormat format : {QJsonDocument::Compact, QJsonDocument::Indented}) {
        const QString rewritten = QString::fromUtf8(document.toJson(format));
        FuzzInput::require(recordsOf(rewritten) == records, "the same document reads as other records",
                           rewritten.toUtf8());
    }
    return 0;
}

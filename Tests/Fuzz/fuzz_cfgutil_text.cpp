// The text rules of cfgutil's plain output: error lines, the device prefix, step
// positions, percentages, key/value lines and the failure summary. None may fail on any
// text; a stripped text is an end of the text it came from; the summary keeps within its
// limit in characters and never starts with half of a surrogate pair.

#include "FuzzInput.h"

#include "Devices/CfgutilEventParser.h"
#include "Devices/CfgutilFailureSummary.h"
#include "Devices/CfgutilText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = FuzzInput::text(data, size);
    const QStringView view(text);

    (void)CfgutilText::isErrorLine(view);
    const QStringView withoutDevice = CfgutilText::strippingDevicePrefix(view);
    FuzzInput::require(view.endsWith(withoutDevice), "the device prefix strips more than a prefix", text.toUtf8());
    const QStringView withoutStep = CfgutilText::strippingStepPosition(view);
    FuzzInput::require(view.endsWith(withoutStep), "the step position strips more than a prefix", text.toUtf8());
    const QStringView trimmed = CfgutilText::trimmedHorizontally(view);
    FuzzInput::require(view.contains(trimmed), "trimming adds text", text.toUtf8());

    if (const auto position = CfgutilText::stepPosition(view)) {
        FuzzInput::require(position->index >= 0 && position->total >= 0, "a negative step position", text.toUtf8());
        FuzzInput::require(CfgutilEventParser::stepPosition(view) == position, "the parser reads another position",
                           text.toUtf8());
    }
    if (const std::optional<double> percentage = CfgutilText::firstPercentage(view))
        FuzzInput::require(*percentage >= 0, "a negative percentage", text.toUtf8());
    if (const auto pair = CfgutilEventParser::keyValuePair(trimmed)) {
        FuzzInput::require(!pair->first.isEmpty() && !pair->first.contains(u'='), "a key with an equals sign",
                           text.toUtf8());
    }

    for (const qsizetype limit : {qsizetype(600), qsizetype(7), qsizetype(1), qsizetype(0)}) {
        const QString summary = cfgutilFailureSummary(text, limit);
        FuzzInput::require(summary.toUcs4().size() <= limit, "the summary is over its limit", summary.toUtf8());
        FuzzInput::require(summary.isEmpty() || !summary.front().isLowSurrogate() || !text.contains(summary.front()),
                           "the summary starts inside a surrogate pair", summary.toUtf8());
    }
    return 0;
}

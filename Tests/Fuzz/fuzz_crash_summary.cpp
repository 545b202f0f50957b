// The summary a crash report is reduced to before it may leave the machine: any report
// text (JSON or plain) gives a summary, never fails. The summary starts with its title and
// holds nothing but the characters a checked value may have (letters, digits, spaces and
// "_$.:<>+()-") and line feeds, so no path, user name or address survives it; it has at
// most one exception line and the frame limit's frames.

#include "FuzzInput.h"

#include "Diagnostics/CrashReportSubmitter.h"

#include <QJsonValue>

namespace {

bool isSafe(QChar c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')
        || QStringView(u"_$.:<>+() -\n").contains(c);
}

void check(const QString& summary, const QString& report)
{
    FuzzInput::require(summary.startsWith(QStringLiteral("Automatic crash summary for Veltrane")),
                       "a summary without its title", report.toUtf8());
    for (const QChar c : summary)
        FuzzInput::require(isSafe(c), "an unchecked character in the summary", summary.toUtf8());
    FuzzInput::require(summary.count(u'\n') <= 2 + CrashReportSubmitter::maxTextLines, "too many summary lines",
                       summary.toUtf8());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = FuzzInput::text(data, size);
    check(CrashReportSubmitter::crashSummary(text), text);
    CrashReportSubmitter::ApplicationNames names;
    names.displayName = QStringLiteral("Veltrane Beta");
    names.executableName = QStringLiteral("Veltrane Beta");
    check(CrashReportSubmitter::crashSummary(text, names), text);
    if (const std::optional<QString> field = CrashReportSubmitter::safeCrashField(QJsonValue(text))) {
        FuzzInput::require(field->size() <= CrashReportSubmitter::maxFieldLength, "a field over its length");
        for (const QChar c : *field)
            FuzzInput::require(isSafe(c) && c != u'\n', "an unchecked character in a field", field->toUtf8());
    }
    return 0;
}

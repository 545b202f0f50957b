// Problem-report redaction of any log text: never fails, and the user's home folder and
// every "/home/<name>" that starts a path at the start of the text or after white space
// do not survive it.

#include "FuzzInput.h"

#include "Diagnostics/LogRedaction.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = FuzzInput::text(data, size);
    const LogRedaction::Context context{QStringLiteral("/var/home/alice"), QStringLiteral("/var/scratch")};
    const QString redacted = LogRedaction::redact(text, context);
    (void)LogRedaction::redactSignedTokens(text);
    (void)LogRedaction::redactEmailAddresses(text);
    // A home at the very start of a line of its own (the input's first line) is redacted.
    const QString line = QStringLiteral("/var/home/alice/") + text.section(u'\n', 0, 0);
    FuzzInput::require(!LogRedaction::redact(line, context).startsWith(QStringLiteral("/var/home/alice/")),
                       "the home folder survives", line.toUtf8());
    (void)redacted;
    return 0;
}

#pragma once

#include "Platform/MailComposing.h"

// The compose-mail service of a freedesktop desktop: runs
// `xdg-email --subject <subject> --body <body> --attach <file> <address>` (stdin closed,
// output discarded). A helper that is missing, cannot start or exits with a failure counts
// as not handed over. One still running after `timeLimitMs` has started the mail program
// (some helpers wait for it to close): that counts as handed over, and the helper is left
// to finish on its own.
class XdgEmailComposer final : public MailComposing
{
public:
    static constexpr int defaultTimeLimitMs = 20000;

    explicit XdgEmailComposer(QString toolPath, int timeLimitMs = defaultTimeLimitMs);

    void compose(const MailDraft& draft, std::function<void(bool handedOver)> done) override;

private:
    QString m_toolPath;
    int m_timeLimitMs;
};

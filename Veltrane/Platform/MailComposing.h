#pragma once

#include <QString>

#include <functional>

// A new message for the user to finish and send.
struct MailDraft
{
    QString address;
    QString subject;
    QString body;
    // The absolute path of a file to attach; empty for none.
    QString attachment;
};

// Hands a draft to the user's mail program with its attachment. `done` is called once, on
// the calling thread: true when the desktop took the draft, false when it could not (no
// helper, or the helper failed), so the caller can fall back to a mail link.
class MailComposing
{
public:
    virtual ~MailComposing() = default;
    virtual void compose(const MailDraft& draft, std::function<void(bool handedOver)> done) = 0;

protected:
    MailComposing() = default;
};

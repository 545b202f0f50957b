/*
 * Turns a subject and a body into a mail link and has it opened.
 */
#include "Settings/FeedbackMail.h"

namespace FeedbackMail {

bool open(URLOpening& opener, const LinkConstants& links, const QString& subject, const QString& body)
{
    const std::optional<QUrl> url = links.feedbackMailURL(subject, body);
    // Without a link the opener is not called at all.
    return url && opener.open(*url);
}

} // namespace FeedbackMail

#pragma once

#include "Platform/URLOpening.h"
#include "Settings/LinkConstants.h"

#include <QString>

namespace FeedbackMail {

// Opens a new message to the support address in the user's mail program, through the
// feedback mail link of the links given. False when no support address is configured or
// the desktop has no program for mailto: links; the caller then tells the user.
bool open(URLOpening& opener, const LinkConstants& links, const QString& subject, const QString& body);

} // namespace FeedbackMail

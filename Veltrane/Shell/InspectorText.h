#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// The texts the device inspector makes from catalogue and AppleDB values.
namespace InspectorText {

// A release date text as the abbreviated date ("Mar 10, 2026"; "10 mar 2026" in Italian)
// in the local time zone; none for no text, an empty one or one that does not parse.
std::optional<QString> releaseDate(const std::optional<QString>& text);

// The link a notes text from AppleDB makes: only an http or https address with a host;
// anything else (a file, a script, a bare word) makes none.
std::optional<QUrl> notesLink(const std::optional<QString>& text);

} // namespace InspectorText

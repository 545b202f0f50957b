#pragma once

#include <QLocale>

// The locale of the language the interface speaks (English or Italian), for the dates and
// times the pages format themselves.
namespace WorkspaceLocale {

QLocale current();

} // namespace WorkspaceLocale

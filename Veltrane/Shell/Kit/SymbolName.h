#pragma once

#include <QLatin1StringView>
#include <QString>

#include <cstddef>

// The name of an interface symbol, written where it is used as a string literal with the
// _sym suffix. The names are the system symbol names of the design; SymbolCatalog maps each
// to a drawn icon, and a test finds every such literal in the sources and checks that it
// resolves.
struct SymbolName
{
    const char* text = "";
    std::size_t length = 0;

    QString toString() const { return QString::fromLatin1(text, qsizetype(length)); }
    QLatin1StringView view() const { return QLatin1StringView(text, qsizetype(length)); }
    bool isEmpty() const { return length == 0; }
};

constexpr SymbolName operator""_sym(const char* text, std::size_t length)
{
    return SymbolName{text, length};
}

#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

namespace L10n {

// One string table in the `.strings` text form:
//
//     /* block comment */
//     // line comment
//     "key" = "value";
//     "key";                  (shorthand: the value is the key)
//
// Escapes inside quotes: \" \\ \n \t \r \uXXXX (also \UXXXX). An unknown escape keeps
// the escaped character. A malformed entry is skipped and reported in errors(); parsing
// carries on with the next entry, so one bad line never hides the rest of a table.
class StringsTable
{
public:
    StringsTable() = default;

    static StringsTable parse(const QString& text);
    // Reads a file (UTF-8, or UTF-16 with a byte-order mark). An unreadable file gives an
    // empty table with one error.
    static StringsTable load(const QString& path);

    bool contains(const QString& key) const { return m_entries.contains(key); }
    QString value(const QString& key) const { return m_entries.value(key); }
    const QHash<QString, QString>& entries() const { return m_entries; }
    qsizetype size() const { return m_entries.size(); }
    bool isEmpty() const { return m_entries.isEmpty(); }

    // Problems found while parsing, each "line N: what", in order of appearance.
    const QStringList& errors() const { return m_errors; }

    // Adds the other table's entries; a key already present is replaced and reported in
    // the returned list.
    QStringList merge(const StringsTable& other);

private:
    QHash<QString, QString> m_entries;
    QStringList m_errors;
};

} // namespace L10n

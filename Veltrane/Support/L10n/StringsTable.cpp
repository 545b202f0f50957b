/*
 * Reads string tables into a hash of keys and values, collecting problems as text instead of
 * stopping. load() decodes a file and passes it to parse(), which runs a Parser over the text and
 * lets it write straight into the new table's entries and errors. The Parser moves a single
 * position forward through the text and counts lines for its messages. merge() later lays one
 * table over another.
 */
#include "Support/L10n/StringsTable.h"

#include <QFile>
#include <QStringConverter>
#include <QStringDecoder>

#include <optional>

namespace L10n {

namespace {

class Parser
{
public:
    explicit Parser(const QString& text) : m_text(text) {}

    void run(QHash<QString, QString>& entries, QStringList& errors)
    {
        while (true) {
            skipSpaceAndComments(errors);
            if (atEnd())
                return;
            // Kept from the start of the entry, because a key, value or comment may span several
            // lines before an error is noticed.
            const int entryLine = m_line;
            std::optional<QString> key = quoted(errors);
            if (!key) {
                // When no quote was found, quoted() has consumed nothing; recover() takes at least
                // one character, so the loop cannot stall here.
                recover();
                continue;
            }
            skipSpaceAndComments(errors);
            QString value;
            if (peek() == u';') {
                value = *key;
            } else if (peek() == u'=') {
                ++m_pos;
                skipSpaceAndComments(errors);
                std::optional<QString> v = quoted(errors);
                if (!v) {
                    recover();
                    continue;
                }
                value = *v;
                skipSpaceAndComments(errors);
            } else {
                errors << QStringLiteral("line %1: expected '=' or ';' after key \"%2\"").arg(entryLine).arg(*key);
                recover();
                continue;
            }
            if (peek() != u';') {
                // Dropped; what follows is read as the next entry.
                errors << QStringLiteral("line %1: missing ';' after entry \"%2\"").arg(entryLine).arg(*key);
                // No recover() here: it could swallow the next entry, whose opening quote may
                // already be at the current position.
                continue;
            }
            ++m_pos;
            // A duplicate is reported, yet the later value wins.
            if (entries.contains(*key))
                errors << QStringLiteral("line %1: duplicate key \"%2\"").arg(entryLine).arg(*key);
            entries.insert(*key, value);
        }
    }

private:
    bool atEnd() const { return m_pos >= m_text.size(); }
    QChar peek(qsizetype ahead = 0) const
    {
        const qsizetype at = m_pos + ahead;
        // Past the end this gives a null character, which matches none of the expected ones, so
        // callers may look ahead without a bounds check.
        return at < m_text.size() ? m_text.at(at) : QChar();
    }
    QChar take()
    {
        // Must not be called at the end of the text. Line breaks are counted here alone, so code
        // that moves m_pos directly leaves m_line unchanged.
        const QChar c = m_text.at(m_pos++);
        if (c == u'\n')
            ++m_line;
        return c;
    }
    void fail(QStringList& errors, const QString& what)
    {
        errors << QStringLiteral("line %1: %2").arg(m_line).arg(what);
    }

    void skipSpaceAndComments(QStringList& errors)
    {
        while (!atEnd()) {
            const QChar c = peek();
            if (c.isSpace()) {
                take();
            } else if (c == u'/' && peek(1) == u'/') {
                while (!atEnd() && peek() != u'\n')
                    take();
            } else if (c == u'/' && peek(1) == u'*') {
                const int startLine = m_line;
                m_pos += 2;
                bool closed = false;
                while (!atEnd()) {
                    if (peek() == u'*' && peek(1) == u'/') {
                        m_pos += 2;
                        closed = true;
                        break;
                    }
                    take();
                }
                if (!closed)
                    errors << QStringLiteral("line %1: unterminated comment").arg(startLine);
            } else {
                return;
            }
        }
    }

    // After a malformed entry: continue after the next ';' or at the next line.
    void recover()
    {
        // This does not track quotes, so a ';' inside a string also ends the skip.
        while (!atEnd()) {
            const QChar c = take();
            if (c == u';' || c == u'\n')
                return;
        }
    }

    // Reads one quoted string at the current position. An empty string "" is a valid result,
    // distinct from nullopt, which means an error has been added.
    std::optional<QString> quoted(QStringList& errors)
    {
        if (peek() != u'"') {
            fail(errors, QStringLiteral("expected a quoted string"));
            return std::nullopt;
        }
        const int startLine = m_line;
        ++m_pos;
        QString out;
        while (!atEnd()) {
            const QChar c = take();
            if (c == u'"')
                return out;
            if (c != u'\\') {
                out += c;
                continue;
            }
            if (atEnd())
                break;
            const QChar e = take();
            switch (e.unicode()) {
            case 'n': out += u'\n'; break;
            case 't': out += u'\t'; break;
            case 'r': out += u'\r'; break;
            case 'u':
            case 'U': {
                bool ok = false;
                const uint code = m_text.mid(m_pos, 4).toUInt(&ok, 16);
                if (ok && m_pos + 4 <= m_text.size()) {
                    m_pos += 4;
                    out += QChar(char16_t(code));
                } else {
                    out += e;
                }
                break;
            }
            default: out += e; break; // \" \\ and anything else: the character itself
            }
        }
        errors << QStringLiteral("line %1: unterminated string").arg(startLine);
        return std::nullopt;
    }

    // A reference, not a copy: the text must outlive the Parser, as it does within the single
    // statement in parse().
    const QString& m_text;
    qsizetype m_pos = 0;
    int m_line = 1;
};

} // namespace

StringsTable StringsTable::parse(const QString& text)
{
    StringsTable table;
    Parser(text).run(table.m_entries, table.m_errors);
    return table;
}

StringsTable StringsTable::load(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        StringsTable table;
        // Both values go in with one arg() call, so a "%2" inside the path is not taken for a
        // placeholder.
        table.m_errors << QStringLiteral("%1: %2").arg(path, file.errorString());
        return table;
    }
    const QByteArray bytes = file.readAll();
    // Detection relies on the byte-order mark; without one the file is read as UTF-8.
    const auto encoding = QStringConverter::encodingForData(bytes);
    QStringDecoder decoder(encoding.value_or(QStringConverter::Utf8));
    StringsTable table = parse(decoder(bytes));
    for (QString& error : table.m_errors)
        error = path + QStringLiteral(": ") + error;
    return table;
}

QStringList StringsTable::merge(const StringsTable& other)
{
    QStringList replaced;
    // Only entries are taken over, not the other table's errors. The replaced keys come in hash
    // order, which is unspecified.
    for (auto it = other.m_entries.cbegin(); it != other.m_entries.cend(); ++it) {
        if (m_entries.contains(it.key()))
            replaced << it.key();
        m_entries.insert(it.key(), it.value());
    }
    return replaced;
}

} // namespace L10n

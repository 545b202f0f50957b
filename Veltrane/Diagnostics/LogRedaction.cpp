#include "Diagnostics/LogRedaction.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

namespace {

// The order of the rules matters: credential lines go before bearer tokens, folders before
// e-mail addresses.

bool isUrlSafeBase64(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_' || u == '-';
}

bool isAsciiLetter(char16_t u)
{
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
}

bool isEmailLocal(char16_t u)
{
    return isAsciiLetter(u) || (u >= '0' && u <= '9') || u == '.' || u == '_' || u == '%' || u == '+' || u == '-';
}

bool isEmailDomain(char16_t u)
{
    return isAsciiLetter(u) || (u >= '0' && u <= '9') || u == '.' || u == '-';
}

} // namespace

// Rule 1, `[A-Za-z0-9_-]{40,}\.[A-Za-z0-9_-]{40,}` with leftmost, greedy matching, in
// one pass. The dot is not in the run's class, so a match starts at the start of a run
// of at least 40 characters that ends in a dot followed by another run of at least 40.
QString LogRedaction::redactSignedTokens(const QString& text)
{
    const qsizetype n = text.size();
    const QChar* s = text.constData();
    QString out;
    qsizetype copied = 0;
    qsizetype i = 0;
    while (i < n) {
        if (!isUrlSafeBase64(s[i])) {
            ++i;
            continue;
        }
        const qsizetype start = i;
        while (i < n && isUrlSafeBase64(s[i]))
            ++i;
        if (i - start < 40 || i >= n || s[i] != QLatin1Char('.'))
            continue;
        qsizetype end = i + 1;
        while (end < n && isUrlSafeBase64(s[end]))
            ++end;
        if (end - (i + 1) < 40) {
            // The run after the dot may still begin a token of its own.
            i = i + 1;
            continue;
        }
        if (out.isNull())
            out.reserve(n);
        out.append(s + copied, start - copied);
        out.append(LogRedaction::signedTokenMarker());
        copied = end;
        i = end;
    }
    if (out.isNull())
        return text;
    out.append(s + copied, n - copied);
    return out;
}

// Rule 8, `[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,}` with leftmost, greedy,
// backtracking semantics, in one pass. "@" is in neither class, so a match's local part is
// the whole local-class run in front of an "@" (from the scan position on); the domain
// part is the domain-class run after it, cut back to its last dot that has at least one
// character before it and two letters after it, and extended over the letters that follow.
QString LogRedaction::redactEmailAddresses(const QString& text)
{
    static const QString marker = QStringLiteral("[email redacted]");
    const qsizetype n = text.size();
    const QChar* s = text.constData();
    QString out;
    qsizetype copied = 0;
    qsizetype i = 0;
    while (i < n) {
        if (!isEmailLocal(s[i].unicode())) {
            ++i;
            continue;
        }
        const qsizetype start = i;
        while (i < n && isEmailLocal(s[i].unicode()))
            ++i;
        if (i >= n || s[i] != QLatin1Char('@'))
            continue;
        const qsizetype domainStart = i + 1;
        qsizetype domainEnd = domainStart;
        while (domainEnd < n && isEmailDomain(s[domainEnd].unicode()))
            ++domainEnd;
        qsizetype dot = -1;
        for (qsizetype k = domainEnd - 3; k > domainStart; --k) {
            if (s[k] == QLatin1Char('.') && isAsciiLetter(s[k + 1].unicode()) && isAsciiLetter(s[k + 2].unicode())) {
                dot = k;
                break;
            }
        }
        if (dot < 0) {
            // No address here; the scan goes on after the "@".
            i = domainStart;
            continue;
        }
        qsizetype end = dot + 1;
        while (end < n && isAsciiLetter(s[end].unicode()))
            ++end;
        if (out.isNull())
            out.reserve(n);
        out.append(s + copied, start - copied);
        out.append(marker);
        copied = end;
        i = end;
    }
    if (out.isNull())
        return text;
    out.append(s + copied, n - copied);
    return out;
}

namespace {

// Replaces every match of `pattern`; "\\1" in the template stands for the first group.
// A pattern that does not compile leaves the text as it is.
QString replaceAll(const QString& text, const QRegularExpression& pattern, const QString& replacement)
{
    if (!pattern.isValid())
        return text;
    QString result = text;
    result.replace(pattern, replacement);
    return result;
}

// The rules' white space, word characters and word boundaries are Unicode's (a no-break
// space before "=" or after "Bearer" still separates); the classes they spell out stay ASCII.
constexpr QRegularExpression::PatternOptions unicode = QRegularExpression::UseUnicodePropertiesOption;

const QRegularExpression& compiled(const char* pattern,
                                   QRegularExpression::PatternOptions options = QRegularExpression::NoPatternOption)
{
    // One compiled copy per thread and pattern: matching never shares an object between
    // threads. Each call site passes its own literal, so the pointer names the pattern.
    thread_local QHash<const char*, QRegularExpression> cache;
    auto it = cache.find(pattern);
    if (it == cache.end()) {
        it = cache.insert(pattern, QRegularExpression(QString::fromLatin1(pattern), options));
        it->optimize();
    }
    return *it;
}

QString withoutTrailingSlash(QString path)
{
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

// Every spelling of a folder worth replacing: as given and with links resolved.
QStringList folderSpellings(const QString& folder)
{
    QStringList spellings;
    const QString given = withoutTrailingSlash(folder);
    if (given.isEmpty() || given == QLatin1String("/") || !given.startsWith(QLatin1Char('/')))
        return spellings;
    spellings.append(given);
    const QString canonical = withoutTrailingSlash(QFileInfo(given).canonicalFilePath());
    if (!canonical.isEmpty() && canonical != QLatin1String("/") && canonical != given)
        spellings.append(canonical);
    // Longer spellings first, so that a prefix never cuts a longer one short.
    std::sort(spellings.begin(), spellings.end(),
              [](const QString& a, const QString& b) { return a.size() > b.size(); });
    return spellings;
}

// A folder only counts where a path starts: not inside a longer name ("/var/tmp" holds no
// "/tmp" folder, "/data/root" no "/root").
constexpr const char* pathStart = "(?<![\\w.~-])";

// Characters that end one path or word before another begins: white space, quotes,
// brackets, and the separators of assignments and lists ("HOME=/home/a", "PATH=/x:/home/a").
bool separatesPaths(QChar c)
{
    if (c.isSpace())
        return true;
    switch (c.unicode()) {
    case u'"':
    case u'\'':
    case u'`':
    case u'(':
    case u')':
    case u'[':
    case u']':
    case u'{':
    case u'}':
    case u'<':
    case u'>':
    case u'=':
    case u':':
    case u',':
    case u';':
    case u'|': return true;
    default: return false;
    }
}

// Whether a path can start at `index` (a "/"): anywhere ("-I/home/a", "x=/home/a",
// "file:///home/a") except right after a component of a longer path or URL ("/var" in
// "/var/home/a", the host in "https://x.example/home/a"). The look back stops at the
// previous "/", so a scan over all the slashes of a text stays linear.
bool startsPath(const QString& text, qsizetype index)
{
    qsizetype j = index;
    while (j > 0 && text[j - 1] != u'/' && !separatesPaths(text[j - 1]))
        --j;
    return !(j > 0 && j < index && text[j - 1] == u'/');
}

// Whether a folder's name ends before `index`: a letter, digit, "_" or "-" there would
// continue it ("/home/al" is not a folder of "/home/alice"); ".", "," and the rest end it.
bool endsName(const QString& text, qsizetype index)
{
    if (index >= text.size())
        return true;
    const QChar c = text[index];
    return !(c.isLetterOrNumber() || c.isMark() || c == u'_' || c == u'-');
}

// Does one home folder (its spellings longest first) and every "/home/<name>", wherever
// they start a path, become "~".
QString redactHomeFolders(const QString& text, const QStringList& spellings)
{
    static const QString linuxHomes = QStringLiteral("/home/");
    QString result;
    qsizetype copied = 0;
    qsizetype i = text.indexOf(u'/');
    while (i >= 0) {
        qsizetype end = -1;
        if (startsPath(text, i)) {
            for (const QString& spelling : spellings) {
                if (QStringView(text).sliced(i).startsWith(spelling) && endsName(text, i + spelling.size())) {
                    end = i + spelling.size();
                    break;
                }
            }
            if (end < 0 && QStringView(text).sliced(i).startsWith(linuxHomes)) {
                qsizetype nameEnd = i + linuxHomes.size();
                while (nameEnd < text.size() && !text[nameEnd].isSpace() && text[nameEnd] != u'/'
                       && text[nameEnd] != u'"' && text[nameEnd] != u'\'' && text[nameEnd] != u')'
                       && text[nameEnd] != u']')
                    ++nameEnd;
                if (nameEnd > i + linuxHomes.size())
                    end = nameEnd;
            }
        }
        if (end < 0) {
            i = text.indexOf(u'/', i + 1);
            continue;
        }
        result.append(QStringView(text).sliced(copied, i - copied));
        result.append(u'~');
        copied = end;
        i = text.indexOf(u'/', end);
    }
    if (copied == 0)
        return text;
    result.append(QStringView(text).sliced(copied));
    return result;
}

QString redactFolderPrefix(const QString& text, const QStringList& spellings, const QString& tail,
                           const QString& replacement)
{
    QString result = text;
    for (const QString& spelling : spellings) {
        if (!result.contains(spelling))
            continue;
        const QRegularExpression pattern(QString::fromLatin1(pathStart) + QRegularExpression::escape(spelling) + tail);
        result = replaceAll(result, pattern, replacement);
    }
    return result;
}

} // namespace

LogRedaction::Context LogRedaction::Context::current()
{
    return Context{QDir::homePath(), QDir::tempPath()};
}

QString LogRedaction::signedTokenMarker()
{
    return QStringLiteral("[signed token redacted]");
}

QString LogRedaction::redact(const QString& text)
{
    return redact(text, Context::current());
}

QString LogRedaction::redact(const QString& text, const Context& context)
{
    // 1. Signed tokens.
    QString result = redactSignedTokens(text);
    // 2. GitHub tokens: personal, OAuth, user-to-server, server-to-server, refresh.
    result = replaceAll(result, compiled("\\b((?:ghp|gho|ghu|ghs|ghr)_[A-Za-z0-9]{20,})\\b", unicode),
                        QStringLiteral("[token redacted]"));
    // 3. Stripe secret keys, live and test.
    result = replaceAll(result, compiled("\\b(sk_(?:live|test)_[A-Za-z0-9]{10,})\\b", unicode),
                        QStringLiteral("[token redacted]"));
    // 4. Credential lines keep their keyword.
    result = replaceAll(
        result, compiled("\\b(Authorization|[Tt]oken|[Pp]assword|passwd|[Ss]ecret)\\b\\s*[:=][^\\r\\n]*", unicode),
        QStringLiteral("\\1: [redacted]"));
    // 5. Bearer tokens.
    result =
        replaceAll(result, compiled("\\bBearer\\s+[A-Za-z0-9._~+/=-]+", unicode), QStringLiteral("Bearer [redacted]"));
    // 6. macOS home folders.
    result = replaceAll(result, compiled("/Users/[^/\\s\"')\\]]+", unicode), QStringLiteral("~"));
    // 7. macOS per-user temporary folders.
    result = replaceAll(result, compiled("/private/var/folders/[^\\s\"')\\]]+", unicode), QStringLiteral("[tmp]"));
    // The user's own home folder, wherever it lies, and any folder under /home.
    result = redactHomeFolders(result, folderSpellings(context.homeFolder));
    // A path inside the temporary folder.
    result = redactFolderPrefix(result, folderSpellings(context.temporaryFolder), QStringLiteral("/[^\\s\"')\\]]+"),
                                QStringLiteral("[tmp]"));
    // 8. E-mail addresses.
    return redactEmailAddresses(result);
}

/*
 * Finds crash report files in a folder, boils each down to a few checked lines and posts them.
 * submitCrashReports() reads the settings, hands copies to pendingCrashReports() on a worker and
 * then sends the results one after another. Within the scan, readReport() yields the text and
 * crashSummary() picks the form: crashDocument() and jsonSummary() for JSON, textSummary() for
 * plain lines. File names whose sending is settled go back into the settings, and the next pass
 * gives them to the scan as names to skip.
 */
#include "Diagnostics/CrashReportSubmitter.h"

#include "Diagnostics/DiagnosticsReportPosting.h"
#include "Diagnostics/DiagnosticsSettings.h"
#include "Platform/Paths.h"
#include "Support/Async/AwaitFuture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <array>
#include <utility>

namespace {

const QString summaryTitle = QStringLiteral("Automatic crash summary for Veltrane");

// The characters a value from a crash report may consist of.
const QString safeCharacters = QStringLiteral("[A-Za-z0-9_$.:<>+() -]");

// UTF-8 takes at most 4 bytes a character: this many bytes hold maxCharacters.
constexpr qint64 maxBytesRead = CrashReportSubmitter::maxCharacters * 4;

// An array whose every element is an object.
bool isArrayOfObjects(const QJsonValue& value)
{
    // An empty array passes, as all_of() holds for no elements; a missing member is not an array
    // and fails.
    if (!value.isArray())
        return false;
    const QJsonArray array = value.toArray();
    return std::all_of(array.begin(), array.end(),
                       [](const QJsonValueConstRef& element) { return element.isObject(); });
}

// An unsigned integer written in the JSON, else none.
std::optional<qint64> unsignedInteger(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    // A fraction gives the fallback -1, so 2.5 and -3 both end as none, while 0 stays a valid
    // value.
    const qint64 number = value.toInteger(-1);
    return number >= 0 ? std::optional<qint64>(number) : std::nullopt;
}

// The JSON object the summary is made of: the whole text, else everything after its first
// line (a header line followed by one document).
std::optional<QJsonObject> crashDocument(const QString& text)
{
    // The second candidate: leading newlines are skipped, then the first line is dropped. A header
    // line and a document leave the document; a single line with a newline at its end is kept
    // itself.
    QString body;
    {
        QStringView rest(text);
        while (rest.startsWith(QLatin1Char('\n')))
            rest = rest.mid(1);
        const qsizetype end = rest.indexOf(QLatin1Char('\n'));
        if (end < 0)
            body = rest.toString();
        else
            body = (end + 1 == rest.size() ? rest.left(end) : rest.mid(end + 1)).toString();
    }
    // A header line followed by a document does not parse as a whole, since QJsonDocument refuses
    // text after the first value, so the second candidate gets its turn. Demanding "threads" keeps
    // a lone header object from being taken for the report.
    for (const QString* candidate : std::array<const QString*, 2>{&text, &body}) {
        const QJsonDocument document = QJsonDocument::fromJson(candidate->toUtf8());
        if (document.isObject() && isArrayOfObjects(document.object().value(QLatin1String("threads"))))
            return document.object();
    }
    return std::nullopt;
}

// Builds the summary from named members only, so whatever else the document holds stays out. The
// title and the exception type are written in any case; the frames follow only when the crashing
// thread is found and its frames are objects.
QString jsonSummary(const QJsonObject& report)
{
    QStringList lines{summaryTitle};
    const std::optional<QString> type = CrashReportSubmitter::safeCrashField(
        report.value(QLatin1String("exception")).toObject().value(QLatin1String("type")));
    lines.append(QStringLiteral("Exception Type: ") + type.value_or(QStringLiteral("unknown")));

    const QJsonArray threads = report.value(QLatin1String("threads")).toArray();
    // Without a usable index or a triggered thread, the first thread is taken.
    qint64 faulting = 0;
    const QJsonValue declared = report.value(QLatin1String("faultingThread"));
    // toInteger() gives its fallback for a fraction: two fallbacks tell an integer apart.
    if (declared.isDouble() && declared.toInteger(0) == declared.toInteger(1)) {
        faulting = declared.toInteger();
    } else {
        for (qsizetype index = 0; index < threads.size(); ++index) {
            if (threads.at(index).toObject().value(QLatin1String("triggered")) == QJsonValue(true)) {
                faulting = index;
                break;
            }
        }
    }
    // The index comes from the file and can lie outside the array: with 3 threads, 3 and -1 both
    // end the summary after the exception type. An empty thread list ends here too.
    if (faulting < 0 || faulting >= threads.size())
        return lines.join(QLatin1Char('\n'));

    const QJsonValue frames = threads.at(faulting).toObject().value(QLatin1String("frames"));
    if (!isArrayOfObjects(frames))
        return lines.join(QLatin1Char('\n'));
    // Fixed text: it says 0 whichever index was chosen above, as a single thread is listed.
    lines.append(QStringLiteral("Thread 0 Crashed:"));
    const QJsonArray list = frames.toArray();
    for (qsizetype position = 0; position < std::min<qsizetype>(list.size(), CrashReportSubmitter::maxFrames);
         ++position) {
        const QJsonObject frame = list.at(position).toObject();
        // safeCrashField() lets no percent sign through, so a symbol put in for %3 cannot be
        // mistaken for the marker %4. A first frame with image index 1, offset 4096 and no symbol
        // reads "0 image1 unsymbolicated + 4096".
        lines.append(QStringLiteral("%1 image%2 %3 + %4")
                         .arg(position)
                         .arg(unsignedInteger(frame.value(QLatin1String("imageIndex"))).value_or(0))
                         .arg(CrashReportSubmitter::safeCrashField(frame.value(QLatin1String("symbol")))
                                  .value_or(QStringLiteral("unsymbolicated")))
                         .arg(unsignedInteger(frame.value(QLatin1String("imageOffset"))).value_or(0)));
    }
    return lines.join(QLatin1Char('\n'));
}

QString textSummary(const QString& text, const CrashReportSubmitter::ApplicationNames& names)
{
    // Anchored at both ends, the pattern takes "Exception Type:  EXC_BAD_ACCESS (SIGSEGV)" but not
    // the same line with more text behind it.
    static const QRegularExpression exceptionLine(
        QStringLiteral("\\AException Type: *EXC_[A-Z_]+( \\(SIG[A-Z]+\\))?\\z"));
    QString executable = QRegularExpression::escape(names.executableName);
    executable.replace(QStringLiteral("\\ "), QStringLiteral("[ _]"));
    executable.replace(QLatin1Char(' '), QStringLiteral("[ _]"));
    // A frame line is a number, an image name, an address and text of safe characters, such as "3
    // Veltrane 0x00001a2b main + 12". Frames of other images do not match. The runtime image is
    // escaped, so the dots and plus signs in its name stand for themselves.
    const QRegularExpression frameLine(
        QStringLiteral("\\A[0-9]+ +(?:%1|%2) +0x[0-9a-fA-F]+ +%3+\\z")
            .arg(executable, QRegularExpression::escape(names.runtimeImage), safeCharacters));

    QStringList lines{summaryTitle};
    int searched = 0;
    // Empty parts are dropped before counting, so blank lines do not use up the limit; lines that
    // match neither pattern do.
    for (const QStringView line : QStringView(text).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (searched++ == CrashReportSubmitter::maxTextLines)
            break;
        const QString candidate = line.toString();
        if (exceptionLine.match(candidate).hasMatch() || frameLine.match(candidate).hasMatch())
            lines.append(candidate);
    }
    return lines.join(QLatin1Char('\n'));
}

// The report's text when it reads as UTF-8: at most maxCharacters of it.
std::optional<QString> readReport(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Bounded before decoding: however large the file is, at most 800000 bytes of it are read.
    const QByteArray bytes = file.read(maxBytesRead);
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    // A longer file is cut inside the limit: a character cut in half there is not an error.
    const bool whole = file.atEnd();
    QStringDecoder decoder(QStringDecoder::Utf8,
                           whole ? QStringDecoder::Flag::Stateless : QStringDecoder::Flag::Default);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    if (text.size() > CrashReportSubmitter::maxCharacters) {
        // The limit counts UTF-16 units, and some characters take two. When the cut falls between
        // them, the half left at the end goes as well, which makes 199999 units.
        text.truncate(CrashReportSubmitter::maxCharacters);
        if (text.back().isHighSurrogate())
            text.chop(1);
    }
    return text;
}

} // namespace

QString CrashReportSubmitter::ApplicationNames::moduleName() const
{
    // replace() changes the string in place, so it works on a copy and displayName stays as it is.
    QString name = displayName;
    return name.replace(QLatin1Char(' '), QLatin1Char('_'));
}

CrashReportSubmitter::CrashReportSubmitter(DiagnosticsSettings& settings, DiagnosticsReportPosting& poster,
                                           Options options, QObject* parent)
    : QObject(parent), m_settings(settings), m_poster(poster), m_options(std::move(options))
{
}

QString CrashReportSubmitter::defaultFolder()
{
    return QDir(Paths::library()).filePath(QStringLiteral("Logs/DiagnosticReports"));
}

std::optional<QString> CrashReportSubmitter::safeCrashField(const QJsonValue& value)
{
    static const QRegularExpression safe(QStringLiteral("\\A%1+\\z").arg(safeCharacters));
    if (!value.isString())
        return std::nullopt;
    const QString text = value.toString();
    // The length is tested before the pattern runs. An empty string gives none too, because the
    // pattern needs at least one character.
    if (text.size() > maxFieldLength || !safe.match(text).hasMatch())
        return std::nullopt;
    return text;
}

QString CrashReportSubmitter::crashSummary(const QString& text, const ApplicationNames& names)
{
    // Text is the fallback: JSON whose "threads" is missing or not an array of objects is searched
    // line by line instead.
    if (const std::optional<QJsonObject> report = crashDocument(text))
        return jsonSummary(*report);
    return textSummary(text, names);
}

QString CrashReportSubmitter::crashSummary(const QString& text)
{
    return crashSummary(text, ApplicationNames());
}

QList<PendingCrashReport> CrashReportSubmitter::pendingCrashReports(const QSet<QString>& excluding,
                                                                    const QString& folder, const QDateTime& now)
{
    return pendingCrashReports(excluding, folder, now, ApplicationNames());
}

QList<PendingCrashReport> CrashReportSubmitter::pendingCrashReports(const QSet<QString>& excluding,
                                                                    const QString& folder, const QDateTime& now,
                                                                    const ApplicationNames& names)
{
    const QDir directory(folder);
    // QDir takes an empty path as the current directory, so an empty folder name has to be ruled
    // out by itself.
    if (folder.isEmpty() || !directory.exists() || !directory.isReadable())
        return {};
    // With `now` at noon UTC on 15 March the cutoff is noon on 1 March, and a file modified
    // exactly then still counts.
    const QDateTime cutoff = now.addSecs(-ageLimitSeconds);
    const QString display = names.displayName;
    const QString module = names.moduleName();

    struct Dated
    {
        PendingCrashReport report;
        QDateTime modified;
    };
    QList<Dated> collected;
    // Regular files only: opening a pipe or a device named like a report would block the scan
    // or read without end.
    const QFileInfoList entries = directory.entryInfoList(QDir::Files | QDir::NoDotAndDotDot);
    // Name, extension and time are tested first, and only a file that passes them is opened.
    // Hidden files are not listed without QDir::Hidden, which keeps out the dot-named files
    // CrashReportWriter has not finished.
    for (const QFileInfo& entry : entries) {
        const QString name = entry.fileName();
        if (excluding.contains(name))
            continue;
        const QString extension = entry.suffix().toLower();
        if (extension != QLatin1String("ips") && extension != QLatin1String("crash"))
            continue;
        if (!name.startsWith(display) && !name.startsWith(module))
            continue;
        const QDateTime modified = entry.fileTime(QFileDevice::FileModificationTime);
        if (!modified.isValid() || modified < cutoff)
            continue;
        // A file that cannot be read or decoded is passed over without being settled, so a later
        // scan tries it again.
        const std::optional<QString> text = readReport(entry.absoluteFilePath());
        if (!text)
            continue;
        collected.append({PendingCrashReport{name, crashSummary(*text, names)}, modified});
    }
    // Being stable, the sort leaves files with the same time in the order of the listing.
    std::stable_sort(collected.begin(), collected.end(),
                     [](const Dated& a, const Dated& b) { return a.modified > b.modified; });
    QList<PendingCrashReport> reports;
    reports.reserve(collected.size());
    for (Dated& dated : collected)
        reports.append(std::move(dated.report));
    return reports;
}

QStringList CrashReportSubmitter::appendSettled(QStringList settled, const QStringList& added)
{
    // The oldest names stand at the front: 199 settled names and 3 added ones make 202, so the
    // first 2 go.
    settled.append(added);
    if (settled.size() > maxSettledNames)
        settled.remove(0, settled.size() - maxSettledNames);
    return settled;
}

QCoro::Task<void> CrashReportSubmitter::submitCrashReports()
{
    if (!m_settings.diagnosticsConsent())
        co_return;
    // What the scan needs is copied here, so the lambda holds no reference to this object or the
    // settings while it runs on a pool thread.
    const QStringList known = m_settings.reportedCrashFiles();
    const QSet<QString> settledBefore(known.begin(), known.end());
    const QString folder = m_options.folder.isEmpty() ? defaultFolder() : m_options.folder;
    const QDateTime now = m_options.now ? m_options.now() : QDateTime::currentDateTimeUtc();
    const ApplicationNames names = m_options.names;

    // The submitter may be destroyed while the coroutine waits. `self` is null then, and it is
    // tested after each co_await before a member is used again.
    const QPointer<CrashReportSubmitter> self(this);
    // Made before the co_await: GCC destroys a lambda temporary inside one twice.
    QFuture<QList<PendingCrashReport>> scan = QtConcurrent::run(
        [settledBefore, folder, now, names] { return pendingCrashReports(settledBefore, folder, now, names); });
    const QList<PendingCrashReport> pending = co_await Async::await(std::move(scan));
    if (!self)
        co_return;

    QStringList settled;
    for (const PendingCrashReport& report : pending) {
        // Consent may be withdrawn during a wait. This is a break and not a co_return, so names
        // settled up to here are still stored below.
        if (!m_settings.diagnosticsConsent())
            break;
        const std::optional<int> status =
            co_await m_poster.postReport(report.text, QStringLiteral("crash"), QString(), QString());
        if (!self)
            co_return;
        // 204 and 403 settle a report; 404, 500 or no status at all leave its name out, and a
        // later scan finds it again.
        if (status && ((*status >= 200 && *status <= 299) || *status == 403))
            settled.append(report.name);
    }
    // The list is read afresh instead of reusing `known`, so names stored during the waits are
    // kept.
    if (!settled.isEmpty())
        m_settings.setReportedCrashFiles(appendSettled(m_settings.reportedCrashFiles(), settled));
}

/*
 * Converts between the text listing of repeating power events and structured events. Reading runs
 * through repeatingLines, which keeps the lines below the repeating heading, then through one
 * regular expression and parseDays; writing runs through twelveHourTime and daysText. Both
 * directions share the headings and the day table, so a line written here reads back with the same
 * hour, minute and days, except that an irregular choice of days shrinks to "Some days". The sets
 * and expressions are built once and then just read.
 */
#include "Automation/PmsetScheduleText.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

const QString repeatingHeading = QStringLiteral("Repeating power events:");
const QString scheduledHeading = QStringLiteral("Scheduled power events:");
const QString someDays = QStringLiteral("Some days");

// A row of the table searched by both dayName and parseDays, so a changed spelling affects writing
// and reading alike.
struct DayName
{
    WakeDayCode day;
    const char* name;
};

constexpr DayName pmsetDayNames[] = {
    {WakeDayCode::monday, "Monday"},     {WakeDayCode::tuesday, "Tuesday"}, {WakeDayCode::wednesday, "Wednesday"},
    {WakeDayCode::thursday, "Thursday"}, {WakeDayCode::friday, "Friday"},   {WakeDayCode::saturday, "Saturday"},
    {WakeDayCode::sunday, "Sunday"},
};

const QSet<WakeDayCode>& weekdays()
{
    static const QSet<WakeDayCode> days{WakeDayCode::monday, WakeDayCode::tuesday, WakeDayCode::wednesday,
                                        WakeDayCode::thursday, WakeDayCode::friday};
    return days;
}

const QSet<WakeDayCode>& weekend()
{
    static const QSet<WakeDayCode> days{WakeDayCode::saturday, WakeDayCode::sunday};
    return days;
}

// Hours 0 and 12 both show as 12: 0:05 gives "12:05AM", 12:05 gives "12:05PM" and 13:05 gives
// "1:05PM". The range is not checked here.
QString twelveHourTime(int hour, int minute)
{
    const int clockHour = hour % 12 == 0 ? 12 : hour % 12;
    return QStringLiteral("%1:%2%3")
        .arg(clockHour)
        .arg(minute, 2, 10, QLatin1Char('0'))
        .arg(hour < 12 ? QStringLiteral("AM") : QStringLiteral("PM"));
}

QString dayName(WakeDayCode day)
{
    for (const DayName& entry : pmsetDayNames) {
        if (entry.day == day)
            return QString::fromLatin1(entry.name);
    }
    return {};
}

// An empty set has size 0 and so ends as "Some days"; callers have to rule it out first.
QString daysText(const QSet<WakeDayCode>& set)
{
    if (set == (weekdays() | weekend()))
        return QStringLiteral("every day");
    if (set == weekdays())
        return QStringLiteral("weekdays only");
    if (set == weekend())
        return QStringLiteral("weekends only");
    if (set.size() == 1)
        return dayName(*set.begin());
    return someDays;
}

// The days of a line's day words; none inside for "Some days"; nothing for other words.
std::optional<std::optional<QSet<WakeDayCode>>> parseDays(const QString& words)
{
    using Days = std::optional<QSet<WakeDayCode>>;
    if (words.compare(QLatin1String("every day"), Qt::CaseInsensitive) == 0)
        return Days(weekdays() | weekend());
    if (words.compare(QLatin1String("weekdays only"), Qt::CaseInsensitive) == 0)
        return Days(weekdays());
    if (words.compare(QLatin1String("weekends only"), Qt::CaseInsensitive) == 0)
        return Days(weekend());
    // The outer value is present and the inner one empty. Returning nullopt here would make
    // repeatingEvent drop the whole line.
    if (words.compare(someDays, Qt::CaseInsensitive) == 0)
        return Days();
    // One day's name, or several separated by blanks or commas.
    QSet<WakeDayCode> named;
    static const QRegularExpression separators(QStringLiteral("[ ,]+"));
    for (const QString& word : words.split(separators, Qt::SkipEmptyParts)) {
        bool known = false;
        for (const DayName& entry : pmsetDayNames) {
            if (word.compare(QLatin1String(entry.name), Qt::CaseInsensitive) == 0) {
                named.insert(entry.day);
                known = true;
                break;
            }
        }
        // One unknown word rejects the line, so a partly understood list cannot pass for a
        // complete one.
        if (!known)
            return std::nullopt;
    }
    // Reached when the words hold nothing but separators, such as a lone comma.
    if (named.isEmpty())
        return std::nullopt;
    return Days(named);
}

// The comparison is exact, so the caller passes the word in lower case.
bool isWakeEvent(const QString& event)
{
    static const QSet<QString> wakeEvents{QStringLiteral("wakeorpoweron"), QStringLiteral("wakepoweron"),
                                          QStringLiteral("wake"), QStringLiteral("poweron")};
    return wakeEvents.contains(event);
}

// The trimmed lines under the repeating heading.
QStringList repeatingLines(const QString& output)
{
    QStringList lines;
    bool inRepeating = false;
    for (const QString& rawLine : output.split(QLatin1Char('\n'))) {
        const QString line = rawLine.trimmed();
        if (line.compare(repeatingHeading, Qt::CaseInsensitive) == 0) {
            inRepeating = true;
            continue;
        }
        // The flag is cleared here because one-time entries follow; a later repeating heading
        // would set it again.
        if (line.compare(scheduledHeading, Qt::CaseInsensitive) == 0) {
            inRepeating = false;
            continue;
        }
        if (inRepeating && !line.isEmpty())
            lines.append(line);
    }
    return lines;
}

} // namespace

namespace PmsetScheduleText {

std::optional<RepeatingEvent> repeatingEvent(const QString& line)
{
    // simplified() has reduced each run of white space to one blank, so single blanks suffice in
    // the pattern.
    static const QRegularExpression shape(QStringLiteral("^([A-Za-z]+) at ([0-9]{1,2}):([0-9]{2}) ?([AP]M) (.+)$"),
                                          QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = shape.match(line.simplified());
    if (!match.hasMatch())
        return std::nullopt;
    const int clockHour = match.captured(2).toInt();
    const int minute = match.captured(3).toInt();
    // The pattern alone admits 0:30AM, 13:00PM and 6:75AM; these are turned away here.
    if (clockHour < 1 || clockHour > 12 || minute > 59)
        return std::nullopt;
    const auto days = parseDays(match.captured(5));
    if (!days)
        return std::nullopt;
    const bool afternoon = match.captured(4).compare(QLatin1String("PM"), Qt::CaseInsensitive) == 0;
    RepeatingEvent event;
    event.event = match.captured(1).toLower();
    // The remainder maps 12 to 0 before the afternoon is added: 12:05AM becomes hour 0, 12:05PM
    // hour 12 and 6:28PM hour 18.
    event.hour = clockHour % 12 + (afternoon ? 12 : 0);
    event.minute = minute;
    event.days = *days;
    return event;
}

QList<RepeatingEvent> repeatingEvents(const QString& output)
{
    QList<RepeatingEvent> events;
    for (const QString& line : repeatingLines(output)) {
        if (std::optional<RepeatingEvent> event = repeatingEvent(line))
            events.append(std::move(*event));
    }
    return events;
}

bool listsRepeatingWake(const QString& output)
{
    for (const QString& line : repeatingLines(output)) {
        // Looks no further than the first word, so a wake line whose time or days repeatingEvent
        // cannot read still counts.
        if (isWakeEvent(line.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty).toLower()))
            return true;
    }
    return false;
}

bool listsRepeatingWakeAt(const QString& output, const QList<WakeDayCode>& days, int hour, int minute)
{
    const QSet<WakeDayCode> ours(days.begin(), days.end());
    // Without this check an empty list would be worded "Some days" and match a line that says so.
    if (ours.isEmpty())
        return false;
    for (const RepeatingEvent& event : repeatingEvents(output)) {
        if (event.event != u"wakepoweron" && event.event != u"wakeorpoweron")
            continue;
        if (event.hour != hour || event.minute != minute)
            continue;
        // Named days must be equal as sets: Monday to Friday matches "weekdays only". A "Some
        // days" line matches Monday and Wednesday, but would equally match Tuesday and Thursday,
        // since the text does not tell them apart.
        if (event.days ? *event.days == ours : daysText(ours) == someDays)
            return true;
    }
    return false;
}

QString repeatingWakeLine(const QList<WakeDayCode>& days, int hour, int minute)
{
    // The set removes duplicates, so Monday given twice is written as "Monday".
    return QStringLiteral("wakepoweron at %1 %2")
        .arg(twelveHourTime(hour, minute), daysText(QSet<WakeDayCode>(days.begin(), days.end())));
}

QString answer(const QString& repeatingWakeLine)
{
    if (repeatingWakeLine.isEmpty())
        return QStringLiteral("No scheduled events.\n");
    return repeatingHeading + QStringLiteral("\n  ") + repeatingWakeLine + QLatin1Char('\n');
}

} // namespace PmsetScheduleText

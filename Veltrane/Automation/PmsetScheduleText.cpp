#include "Automation/PmsetScheduleText.h"

#include <QSet>
#include <QStringList>

namespace {

const QString repeatingHeading = QStringLiteral("Repeating power events:");
const QString scheduledHeading = QStringLiteral("Scheduled power events:");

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
    switch (day) {
    case WakeDayCode::monday: return QStringLiteral("Monday");
    case WakeDayCode::tuesday: return QStringLiteral("Tuesday");
    case WakeDayCode::wednesday: return QStringLiteral("Wednesday");
    case WakeDayCode::thursday: return QStringLiteral("Thursday");
    case WakeDayCode::friday: return QStringLiteral("Friday");
    case WakeDayCode::saturday: return QStringLiteral("Saturday");
    case WakeDayCode::sunday: return QStringLiteral("Sunday");
    }
    return {};
}

QString daysText(const QList<WakeDayCode>& days)
{
    const QSet<WakeDayCode> set(days.begin(), days.end());
    const QSet<WakeDayCode> weekdays{WakeDayCode::monday, WakeDayCode::tuesday, WakeDayCode::wednesday,
                                     WakeDayCode::thursday, WakeDayCode::friday};
    const QSet<WakeDayCode> weekend{WakeDayCode::saturday, WakeDayCode::sunday};
    if (set == (weekdays | weekend))
        return QStringLiteral("every day");
    if (set == weekdays)
        return QStringLiteral("weekdays only");
    if (set == weekend)
        return QStringLiteral("weekends only");
    if (set.size() == 1)
        return dayName(*set.begin());
    return QStringLiteral("Some days");
}

} // namespace

namespace PmsetScheduleText {

bool listsRepeatingWake(const QString& output)
{
    static const QSet<QString> wakeEvents{QStringLiteral("wakeorpoweron"), QStringLiteral("wakepoweron"),
                                          QStringLiteral("wake"), QStringLiteral("poweron")};
    bool inRepeating = false;
    for (const QString& rawLine : output.split(QLatin1Char('\n'))) {
        const QString line = rawLine.trimmed();
        if (line.compare(repeatingHeading, Qt::CaseInsensitive) == 0) {
            inRepeating = true;
            continue;
        }
        if (line.compare(scheduledHeading, Qt::CaseInsensitive) == 0) {
            inRepeating = false;
            continue;
        }
        if (!inRepeating)
            continue;
        const QString event = line.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty).toLower();
        if (wakeEvents.contains(event))
            return true;
    }
    return false;
}

QString repeatingWakeLine(const QList<WakeDayCode>& days, int hour, int minute)
{
    return QStringLiteral("wakepoweron at %1 %2").arg(twelveHourTime(hour, minute), daysText(days));
}

QString answer(const QString& repeatingWakeLine)
{
    if (repeatingWakeLine.isEmpty())
        return QStringLiteral("No scheduled events.\n");
    return repeatingHeading + QStringLiteral("\n  ") + repeatingWakeLine + QLatin1Char('\n');
}

} // namespace PmsetScheduleText

#include "Automation/SystemWakeTimer.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <iterator>

namespace {

// Day names as systemd's calendar writes them, in WakeDayCode order.
const char* const dayNames[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};

} // namespace

namespace SystemWakeTimer {

std::optional<QString> calendar(const QList<WakeDayCode>& days, int hour, int minute)
{
    if (days.isEmpty() || hour < 0 || hour > 23 || minute < 0 || minute > 59)
        return std::nullopt;
    QStringList names;
    for (const WakeDayCode day : days)
        names.append(QString::fromLatin1(dayNames[int(day)]));
    return QStringLiteral("%1 *-*-* %2:%3:00")
        .arg(names.join(QLatin1Char(',')))
        .arg(hour, 2, 10, QLatin1Char('0'))
        .arg(minute, 2, 10, QLatin1Char('0'));
}

std::optional<WakeScheduler::WakeTimes> parseCalendar(const QString& calendar)
{
    static const QRegularExpression form(QStringLiteral("\\A([A-Za-z,]+) \\*-\\*-\\* ([0-9]{2}):([0-9]{2}):00\\z"));
    const QRegularExpressionMatch match = form.match(calendar);
    if (!match.hasMatch())
        return std::nullopt;
    WakeScheduler::WakeTimes times;
    times.hour = match.captured(2).toInt();
    times.minute = match.captured(3).toInt();
    if (times.hour > 23 || times.minute > 59)
        return std::nullopt;
    for (const QString& name : match.captured(1).split(QLatin1Char(','))) {
        const auto* found = std::find_if(std::begin(dayNames), std::end(dayNames),
                                         [&](const char* known) { return name == QLatin1String(known); });
        if (found == std::end(dayNames))
            return std::nullopt;
        const auto day = WakeDayCode(found - std::begin(dayNames));
        if (times.days.contains(day))
            return std::nullopt;
        times.days.append(day);
    }
    return times;
}

std::optional<QString> onCalendar(const QByteArray& timerUnit)
{
    std::optional<QString> value;
    for (const QByteArray& line : timerUnit.split('\n')) {
        if (!line.startsWith("OnCalendar="))
            continue;
        if (value)
            return std::nullopt;
        value = QString::fromUtf8(line.mid(int(qstrlen("OnCalendar=")))).trimmed();
    }
    return value;
}

} // namespace SystemWakeTimer

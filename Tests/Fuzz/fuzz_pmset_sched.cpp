// The text of `pmset -g sched` as the wake query reads it: any text is read as listing a
// repeating wake or not, never fails. One-time events listed after it never count, CR LF
// line ends read as LF ones, every event read has a possible time, a wake at a given time
// and days is also a wake at all, and the stand-in's answer for a timer calendar the input
// spells (its first line) lists exactly that wake.

#include "FuzzInput.h"

#include "Automation/PmsetScheduleText.h"
#include "Automation/SystemWakeTimer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = FuzzInput::text(data, size);
    const bool lists = PmsetScheduleText::listsRepeatingWake(text);

    const QString oneTime = text
        + QStringLiteral("\nScheduled power events:\n [0]  wake at 12/24/2026 08:00:00 by 'com.example.alarm'\n"
                         " [1]  wakepoweron at 12/25/2026 08:00:00 by 'pmset'\n");
    FuzzInput::require(PmsetScheduleText::listsRepeatingWake(oneTime) == lists, "a one-time wake counts as repeating",
                       oneTime.toUtf8());
    QString crlf = text;
    crlf.replace(u'\n', QStringLiteral("\r\n"));
    FuzzInput::require(PmsetScheduleText::listsRepeatingWake(crlf) == lists, "CR LF line ends read otherwise",
                       crlf.toUtf8());

    const QList<PmsetScheduleText::RepeatingEvent> events = PmsetScheduleText::repeatingEvents(text);
    for (const PmsetScheduleText::RepeatingEvent& event : events)
        FuzzInput::require(event.hour >= 0 && event.hour < 24 && event.minute >= 0 && event.minute < 60,
                           "an impossible time is read", text.toUtf8());
    FuzzInput::require(PmsetScheduleText::repeatingEvents(crlf) == events, "CR LF line ends read otherwise",
                       crlf.toUtf8());

    const QString calendar = text.section(u'\n', 0, 0);
    if (const std::optional<WakeScheduler::WakeTimes> times = SystemWakeTimer::parseCalendar(calendar)) {
        FuzzInput::require(!PmsetScheduleText::listsRepeatingWakeAt(text, times->days, times->hour, times->minute)
                               || lists,
                           "our wake is listed but no wake is", text.toUtf8());
        const QString answer =
            PmsetScheduleText::answer(PmsetScheduleText::repeatingWakeLine(times->days, times->hour, times->minute));
        FuzzInput::require(PmsetScheduleText::listsRepeatingWakeAt(answer, times->days, times->hour, times->minute),
                           "the stand-in's wake is not read as ours", answer.toUtf8());
    }
    FuzzInput::require(!PmsetScheduleText::listsRepeatingWake(PmsetScheduleText::answer(QString())),
                       "no events read as a wake");
    return 0;
}

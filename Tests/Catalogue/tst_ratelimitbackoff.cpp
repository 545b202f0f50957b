/*
 * Checks how long the rate-limit backoff pauses requests after a refusal, and when it lets them
 * through again. Fixture pairs a backoff with a clock that the tests move by hand, so pauses of up
 * to an hour are checked without waiting. Refusals go in through recordRefusal(), with or without
 * a Retry-After text, and the effect is read from pausedUntil(), checkPaused() and the refusal
 * count. Further tests carry a pause through a preferences store, feed unusable stored values, and
 * check the text that tells the user when requests resume.
 */
#include "Catalogue/RateLimitBackoff.h"
#include "Model/IPSWError.h"
#include "Platform/InMemoryUserDefaults.h"
#include "Platform/JsonFileUserDefaults.h"
#include "Support/Fixtures/Printers.h"
#include "Support/L10n/L10n.h"
#include "Support/TestProgram/TestMain.h"

#include <QDateTime>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

#include <limits>
#include <memory>
#include <optional>

namespace {

// 2026-12-16 10:00:00 UTC, in whole seconds so that HTTP dates land on it exactly.
const Date start = Date::fromDateTime(QDateTime(QDate(2026, 12, 16), QTime(10, 0), Qt::UTC));

QString httpDate(Date date, const QString& format)
{
    // The C locale keeps day and month names English, as HTTP dates require, whatever language the
    // machine uses.
    return QLocale::c().toString(date.toDateTime().toUTC(), format);
}

struct Fixture
{
    // Has to be declared before the backoff: members are initialised in order, and the backoff's
    // clock copies this pointer.
    std::shared_ptr<Date> now = std::make_shared<Date>(start);
    RateLimitBackoff backoff{[clock = now] { return *clock; }};

    // One refusal at the current time; the pause it gives, in seconds.
    double refuse(std::optional<QString> retryAfter = std::nullopt)
    {
        // recordRefusal() returns the end of the pause, so subtracting the current time gives its
        // length.
        return backoff.recordRefusal(retryAfter, *now).secondsSinceReferenceDate - now->secondsSinceReferenceDate;
    }
};

} // namespace

class TstRateLimitBackoff : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void exponentialSeriesAndReset();
    void refusalsWithinOnePauseCountOnce();
    void retryAfterPause_data();
    void retryAfterPause();
    void pausedRequestsAreRefusedUntilTheEnd();
    void pauseOutlivesTheProcess();
    void storedPauseIsOutsideInput_data();
    void storedPauseIsOutsideInput();
    void resumeTimeText();
};

void TstRateLimitBackoff::exponentialSeriesAndReset()
{
    Fixture f;
    QCOMPARE(f.backoff.policy().initialDelay, 30.0);
    // Each pause doubles the one before until the cap: 30, 60, 120, 240, 480, and then 960 is cut
    // to 600.
    const double expected[] = {30, 60, 120, 240, 480, 600, 600, 600};
    for (double pause : expected) {
        QCOMPARE(f.refuse(), pause);
        // The next refusal arrives once this pause has ended.
        *f.now = *f.backoff.pausedUntil();
    }
    QCOMPARE(f.backoff.consecutiveRefusals(), 8);

    // Far along the series the exponent stays capped (no overflow, still 600).
    for (int i = 0; i < 40; ++i) {
        // Forty more refusals follow the eight above, far past the point where doubling 30 each
        // time would still give a usable number.
        f.refuse();
        *f.now = *f.backoff.pausedUntil();
    }
    QCOMPARE(f.refuse(), 600.0);

    // An accepted response starts the series again, but does not end a running pause.
    const Date end = *f.backoff.pausedUntil();
    f.backoff.recordSuccess();
    QCOMPARE(f.backoff.consecutiveRefusals(), 0);
    // Success clears the count but leaves the end where it was, so the next refusal at that moment
    // starts again with 30 seconds.
    QCOMPARE(*f.backoff.pausedUntil(), end);
    *f.now = end;
    QCOMPARE(f.refuse(), 30.0);
}

void TstRateLimitBackoff::refusalsWithinOnePauseCountOnce()
{
    Fixture f;
    QCOMPARE(f.refuse(), 30.0);
    const Date firstEnd = *f.backoff.pausedUntil();
    // Two more refusals of requests that were already on the wire.
    *f.now = f.now->addingSeconds(5);
    f.refuse();
    *f.now = f.now->addingSeconds(5);
    f.refuse();
    // All three refusals fall within the first 30 seconds, so they count as one step; counting
    // each would raise the next pause to 240 seconds.
    QCOMPARE(f.backoff.consecutiveRefusals(), 1);
    QVERIFY(*f.backoff.pausedUntil() >= firstEnd);

    // A long pause is not shortened by a shorter Retry-After.
    Fixture g;
    g.refuse(QStringLiteral("600"));
    const Date longEnd = *g.backoff.pausedUntil();
    *g.now = g.now->addingSeconds(10);
    // Ten seconds in, a header of 120 would end the pause at 130 seconds. The running pause ends
    // at 600, and the later end is both kept and returned.
    QCOMPARE(g.backoff.recordRefusal(QStringLiteral("120"), *g.now), longEnd);
    QCOMPARE(*g.backoff.pausedUntil(), longEnd);
}

void TstRateLimitBackoff::retryAfterPause_data()
{
    QTest::addColumn<std::optional<QString>>("header");
    QTest::addColumn<double>("pause");

    // Ten minutes after the fixture's clock, so each accepted date format has to give 600 seconds.
    const Date ahead = start.addingSeconds(600);
    QTest::newRow("absent") << std::optional<QString>() << 30.0;
    // A header with nothing but blanks counts as absent and falls back to the first step of the
    // series.
    QTest::newRow("empty") << std::optional<QString>(QStringLiteral("  ")) << 30.0;
    // A zero is raised to one second, so a refusal always gives some pause; a date in the past
    // gets the same minimum.
    QTest::newRow("0 s") << std::optional<QString>(QStringLiteral("0")) << 1.0;
    QTest::newRow("1 s") << std::optional<QString>(QStringLiteral("1")) << 1.0;
    QTest::newRow("120 s") << std::optional<QString>(QStringLiteral("120")) << 120.0;
    // Times from the header are capped at an hour, a higher limit than the 600 seconds of the
    // backoff's own series.
    QTest::newRow("5000 s capped") << std::optional<QString>(QStringLiteral("5000")) << 3600.0;
    QTest::newRow("spaces and line breaks") << std::optional<QString>(QStringLiteral(" \t120\r\n")) << 120.0;
    QTest::newRow("unicode white space") << std::optional<QString>(QStringLiteral("\u00a0120\u2028")) << 120.0;
    // Only whole, unsigned seconds are accepted. This value is not rounded to 12; like the
    // negative number and the word, it is ignored and the pause is 30.
    QTest::newRow("fraction") << std::optional<QString>(QStringLiteral("12.5")) << 30.0;
    QTest::newRow("negative") << std::optional<QString>(QStringLiteral("-3")) << 30.0;
    QTest::newRow("words") << std::optional<QString>(QStringLiteral("soon")) << 30.0;
    QTest::newRow("preferred date") << std::optional<QString>(
        httpDate(ahead, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'")))
                                    << 600.0;
    QTest::newRow("obsolete long date") << std::optional<QString>(
        httpDate(ahead, QStringLiteral("dddd, dd-MMM-yy HH:mm:ss 'GMT'")))
                                        << 600.0;
    // This form names no time zone, so it must be read as UTC; read as local time, the pause would
    // be off by the machine's offset.
    QTest::newRow("C library date") << std::optional<QString>(
        httpDate(ahead, QStringLiteral("ddd MMM  d HH:mm:ss yyyy")))
                                    << 600.0;
    QTest::newRow("date in the past") << std::optional<QString>(
        httpDate(start.addingSeconds(-3600), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'")))
                                      << 1.0;
    QTest::newRow("date beyond the cap") << std::optional<QString>(
        httpDate(start.addingSeconds(7200), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'")))
                                         << 3600.0;
    // The 31st of February is rejected and not rolled over into March, which would have given a
    // different pause.
    QTest::newRow("impossible date") << std::optional<QString>(QStringLiteral("Wed, 31 Feb 2026 10:00:00 GMT")) << 30.0;
    QTest::newRow("unknown zone") << std::optional<QString>(QStringLiteral("Wed, 16 Dec 2026 10:10:00 XYZ")) << 30.0;
}

void TstRateLimitBackoff::retryAfterPause()
{
    QFETCH(std::optional<QString>, header);
    QFETCH(double, pause);
    // A new backoff for each row, so an ignored header gives the first step, 30, and not a later
    // one.
    Fixture f;
    QCOMPARE(f.refuse(header), pause);
}

void TstRateLimitBackoff::pausedRequestsAreRefusedUntilTheEnd()
{
    Fixture f;
    f.backoff.checkPaused(); // nothing recorded yet
    const Date end = f.backoff.recordRefusal(QStringLiteral("120"), *f.now);
    QCOMPARE(end, start.addingSeconds(120));
    *f.now = start.addingSeconds(119);
    try {
        f.backoff.checkPaused();
        QFAIL("a paused backoff let a request through");
    } catch (const IPSWError& error) {
        QCOMPARE(error, IPSWError::rateLimited(end));
    }
    QCOMPARE(f.backoff.consecutiveRefusals(), 1); // checking does not count
    *f.now = end;
    // The end itself is no longer paused: a check at 119 seconds throws, one at 120 does not.
    f.backoff.checkPaused();                                     // the pause has ended exactly now
    QCOMPARE(f.backoff.pausedUntil(), std::optional<Date>(end)); // left in place
}

// A 429 with "Retry-After: 120" is written to the preferences file; the next process (a
// new store reading the same file, a new backoff) refuses locally until the end, then lets
// requests through.
void TstRateLimitBackoff::pauseOutlivesTheProcess()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("preferences.json"));
    Date end;
    {
        // The store is declared before the fixture and so outlives the backoff that writes to it.
        JsonFileUserDefaults defaults(path);
        Fixture first;
        // Connected before the refusal, so that the pause is written when it is recorded.
        first.backoff.persistIn(defaults);
        QCOMPARE(first.refuse(QStringLiteral("120")), 120.0);
        end = *first.backoff.pausedUntil();
    }
    // A second store on the same path has nothing but the file to go by, so the pause found below
    // must have been saved there.
    JsonFileUserDefaults defaults(path);
    Fixture next;
    *next.now = start.addingSeconds(6);
    next.backoff.persistIn(defaults);
    QCOMPARE(next.backoff.pausedUntil(), std::optional<Date>(end));
    QVERIFY_THROWS_EXCEPTION(IPSWError, next.backoff.checkPaused());
    *next.now = end;
    next.backoff.checkPaused();
}

void TstRateLimitBackoff::storedPauseIsOutsideInput_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<std::optional<double>>("pause"); // seconds from now; none: no pause

    QTest::newRow("ahead") << QVariant(start.secondsSinceReferenceDate + 90) << std::optional<double>(90);
    QTest::newRow("over") << QVariant(start.secondsSinceReferenceDate - 1) << std::optional<double>();
    // A stored end too far ahead is cut to an hour from now instead of being thrown away, while
    // text, infinity and a past time give no pause.
    QTest::newRow("absurdly far: an hour at most")
        << QVariant(start.secondsSinceReferenceDate + 1e9) << std::optional<double>(3600);
    QTest::newRow("not a number") << QVariant(QStringLiteral("soon")) << std::optional<double>();
    QTest::newRow("infinite") << QVariant(std::numeric_limits<double>::infinity()) << std::optional<double>();
}

void TstRateLimitBackoff::storedPauseIsOutsideInput()
{
    QFETCH(QVariant, stored);
    QFETCH(std::optional<double>, pause);
    InMemoryUserDefaults defaults;
    // Writes the raw value under the backoff's own key, past its checks, as a damaged or edited
    // preferences file might.
    defaults.setValue(QString::fromLatin1(RateLimitBackoff::storeKey), stored);
    Fixture f;
    f.backoff.persistIn(defaults);
    if (!pause) {
        QVERIFY(!f.backoff.pausedUntil());
        f.backoff.checkPaused();
        return;
    }
    QCOMPARE(f.backoff.pausedUntil()->secondsSinceReferenceDate - start.secondsSinceReferenceDate, *pause);
}

void TstRateLimitBackoff::resumeTimeText()
{
    // The times are local because the text is meant for display; the result is then the same in
    // any time zone.
    const QDateTime now(QDate(2026, 12, 16), QTime(10, 0)); // local time
    const QDateTime later(QDate(2026, 12, 16), QTime(14, 5));
    const QDateTime tomorrow(QDate(2026, 12, 17), QTime(14, 5));
    const QString time = QLocale(L10n::currentLanguage()).toString(later.time(), QLocale::ShortFormat);

    const QString today = RateLimitBackoff::resumeTimeText(Date::fromDateTime(later), Date::fromDateTime(now));
    QCOMPARE(today, time);
    const QString nextDay = RateLimitBackoff::resumeTimeText(Date::fromDateTime(tomorrow), Date::fromDateTime(now));
    // For another day the date comes before the time. The 17 looked for next can only be the day,
    // as 14:05 does not contain it.
    QVERIFY(nextDay.endsWith(time));
    QVERIFY(nextDay.contains(QLatin1String("17")));
    // The error's description shows the same text.
    QCOMPARE(IPSWError::rateLimited(Date::fromDateTime(tomorrow)).description(now).arguments, QVariantList{nextDay});
}

VELTRANE_GUILESS_TEST_MAIN(TstRateLimitBackoff)
#include "tst_ratelimitbackoff.moc"

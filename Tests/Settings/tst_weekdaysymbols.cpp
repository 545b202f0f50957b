#include "Settings/Weekday.h"
#include "Support/TestProgram/TestMain.h"

#include <QLocale>
#include <QTest>

// Runs with LANG=de_DE.UTF-8 (see CMakeLists.txt). Nothing in this process may ask for the
// short day names before the first test does: they are made once, at first use.
class WeekdaySymbolsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void germanUserLocaleGivesGermanNamesSundayFirst()
    {
        QCOMPARE(QLocale().language(), QLocale::German);
        const QStringList german{"So.", "Mo.", "Di.", "Mi.", "Do.", "Fr.", "Sa."};
        QCOMPARE(Weekdays::shortSymbols(), german);
        QCOMPARE(Weekdays::shortSymbol(Weekday::sunday), QStringLiteral("So."));
        QCOMPARE(Weekdays::shortSymbol(Weekday::saturday), QStringLiteral("Sa."));
    }

    void namesOutliveALocaleChange()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QCOMPARE(Weekdays::shortSymbol(Weekday::monday), QStringLiteral("Mo."));
        QCOMPARE(Weekdays::shortSymbols(QLocale()).at(1), QStringLiteral("Mon"));
    }
};

VELTRANE_GUILESS_TEST_MAIN(WeekdaySymbolsTest)
#include "tst_weekdaysymbols.moc"

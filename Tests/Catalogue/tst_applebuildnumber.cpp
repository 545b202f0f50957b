/*
 * Checks how a build text such as "21A5248v" is split into major, train, number and suffix, which
 * texts are refused, and how two parsed values compare. A table-driven slot takes its rows from
 * the slot of the same name ending in _data, and its body runs once per row. The tests share no
 * state, since each one parses the texts it needs.
 */
#include "Catalogue/AppleBuildNumber.h"
#include "Support/TestProgram/TestMain.h"

#include <QTest>

class TestAppleBuildNumber : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parsesBuildTexts_data();
    void parsesBuildTexts();
    void rejectsNonBuildTexts_data();
    void rejectsNonBuildTexts();
    void orders_data();
    void orders();
    void equalityIgnoresLeadingZerosAndNormalisation();
};

void TestAppleBuildNumber::parsesBuildTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("major");
    QTest::addColumn<QString>("train");
    QTest::addColumn<qint64>("number");
    QTest::addColumn<QString>("suffix");

    QTest::newRow("release") << "21A329" << qint64(21) << "A" << qint64(329) << "";
    QTest::newRow("beta suffix") << "21A5248v" << qint64(21) << "A" << qint64(5248) << "v";
    QTest::newRow("short") << "7B2" << qint64(7) << "B" << qint64(2) << "";
    QTest::newRow("leading zero") << "021A329" << qint64(21) << "A" << qint64(329) << "";
    // The suffix is whatever follows the number, untrimmed, so "21A329 " is a different value from
    // "21A329"; orders_data() places it below the plain build.
    QTest::newRow("trailing space is the suffix") << "21A329 " << qint64(21) << "A" << qint64(329) << " ";
    QTest::newRow("suffix holds anything") << "21A329a;b2" << qint64(21) << "A" << qint64(329) << "a;b2";
    // 9223372036854775807 is 2^63 - 1, the top of qint64. The rejecting table holds the next value
    // up, the first that no longer fits.
    QTest::newRow("largest 64-bit major")
        << "9223372036854775807A1" << qint64(9223372036854775807) << "A" << qint64(1) << "";
    // Twenty digits are accepted when the value fits: the limit lies on the number read, here 21,
    // and not on the count of digits.
    QTest::newRow("twenty digits, leading zeros") << "00000000000000000021A1" << qint64(21) << "A" << qint64(1) << "";
    QTest::newRow("non-Latin uppercase train")
        << QStringLiteral("21\u03943") << qint64(21) << QStringLiteral("\u0394") << qint64(3) << "";
    // Six characters plus 58 make 64, the longest text accepted; the 59 in the rejecting table
    // make 65.
    QTest::newRow("longest text") << "21A329" + QString(58, u'b') << qint64(21) << "A" << qint64(329)
                                  << QString(58, u'b');
}

void TestAppleBuildNumber::parsesBuildTexts()
{
    QFETCH(QString, text);
    QFETCH(qint64, major);
    QFETCH(QString, train);
    QFETCH(qint64, number);
    QFETCH(QString, suffix);

    const std::optional<AppleBuildNumber> parsed = AppleBuildNumber::parse(text);
    // A refused text gives an empty optional, so this check has to come before the dereferences
    // below.
    QVERIFY(parsed);
    QCOMPARE(parsed->major, major);
    QCOMPARE(parsed->train, train);
    QCOMPARE(parsed->number, number);
    QCOMPARE(parsed->suffix, suffix);
}

void TestAppleBuildNumber::rejectsNonBuildTexts_data()
{
    QTest::addColumn<QString>("text");

    QTest::newRow("empty") << "";
    QTest::newRow("no major") << "A329";
    QTest::newRow("lowercase train") << "21a329";
    QTest::newRow("nothing after the major") << "21";
    QTest::newRow("no digits after the train") << "21A";
    QTest::newRow("second letter after the train") << "21AB3";
    // A hyphen cannot start the suffix, although later punctuation is allowed, as in "a;b2". A key
    // tagged "-RC" therefore does not parse as it stands.
    QTest::newRow("release-candidate key") << "21A329-RC";
    QTest::newRow("leading hyphen") << "-21A329";
    QTest::newRow("major of twenty digits") << "12345678901234567890A1";
    QTest::newRow("number of twenty digits") << "21A12345678901234567890";
    QTest::newRow("major one past the 64-bit range") << "9223372036854775808A1";
    // Digits count only as ASCII 0 to 9. Unicode also classes these characters as digits or
    // numbers, so a check by QChar::isDigit() would let some of them in.
    QTest::newRow("Arabic-Indic major") << QStringLiteral("\u0662\u0661A329");
    QTest::newRow("fullwidth digit in the number") << QStringLiteral("21A32\uFF19");
    QTest::newRow("fraction inside the major") << QStringLiteral("2\u00BDA329");
    QTest::newRow("digit with a combining mark") << QStringLiteral("21A329\u0301");
    QTest::newRow("punctuation as train") << "21_329";
    // A crafted index of such suffixes once took seconds to sort.
    QTest::newRow("suffix past the length bound") << "21A329" + QString(59, u'b');
    QTest::newRow("run of combining marks") << "21A329e" + QString(4000, QChar(0x0301));
}

void TestAppleBuildNumber::rejectsNonBuildTexts()
{
    QFETCH(QString, text);
    QVERIFY(!AppleBuildNumber::parse(text));
}

void TestAppleBuildNumber::orders_data()
{
    QTest::addColumn<QString>("greater");
    QTest::addColumn<QString>("smaller");

    QTest::newRow("release above its pre-release") << "21A329" << "21A329a";
    QTest::newRow("earlier suffix is greater") << "21A329a" << "21A329b";
    // Of two suffixes the earlier one wins, by character code: 'B' (0x42) comes before 'a' (0x61),
    // so "21A329B" is the greater build.
    QTest::newRow("uppercase suffix sorts before lowercase") << "21A329B" << "21A329a";
    QTest::newRow("shorter suffix (a prefix) is greater") << "21A329a" << "21A329ab";
    QTest::newRow("number before suffix") << "21A330a" << "21A329";
    QTest::newRow("major before train") << "22A1" << "21Z999";
    QTest::newRow("train before number") << "21B1" << "21A999";
    // As text "1000" would sort before "999"; compared as numbers, 1000 is the greater.
    QTest::newRow("numbers by value, not text") << "21A1000" << "21A999";
    QTest::newRow("trailing space below the plain build") << "21A329" << "21A329 ";
}

void TestAppleBuildNumber::orders()
{
    QFETCH(QString, greater);
    QFETCH(QString, smaller);
    const std::optional<AppleBuildNumber> a = AppleBuildNumber::parse(greater);
    const std::optional<AppleBuildNumber> b = AppleBuildNumber::parse(smaller);
    QVERIFY(a && b);

    // The strict, inclusive and equality operators are checked on the same pair in both
    // directions, so they cannot disagree with each other unnoticed.
    QVERIFY(*a > *b);
    QVERIFY(*b < *a);
    QVERIFY(!(*a < *b));
    QVERIFY(*a >= *b && *b <= *a);
    QVERIFY(!(*a <= *b));
    QVERIFY(!(*a == *b));
}

void TestAppleBuildNumber::equalityIgnoresLeadingZerosAndNormalisation()
{
    const AppleBuildNumber padded = *AppleBuildNumber::parse(u"021A329");
    const AppleBuildNumber plain = *AppleBuildNumber::parse(u"21A329");
    QVERIFY(padded == plain);
    // Equality and order must agree. If two equal values were also less than one another, sorting
    // would have no consistent order to work with.
    QVERIFY(!(padded < plain) && !(plain < padded));
    QVERIFY(padded <= plain && padded >= plain);

    // The same suffix, precomposed and decomposed, is the same build.
    const AppleBuildNumber composed = *AppleBuildNumber::parse(QStringLiteral("21A329\u00E9"));
    // U+00E9 is one character and 'e' with U+0301 is two, yet both spell the same suffix, so a
    // plain character comparison would call them different.
    const AppleBuildNumber decomposed = *AppleBuildNumber::parse(QStringLiteral("21A329e\u0301"));
    QVERIFY(composed == decomposed);
    QVERIFY(!(composed < decomposed) && !(decomposed < composed));
}

VELTRANE_GUILESS_TEST_MAIN(TestAppleBuildNumber)
#include "tst_applebuildnumber.moc"

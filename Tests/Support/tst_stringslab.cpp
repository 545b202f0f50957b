/*
 * Tests strings that are placed together in one block while a StringSlab::Scope is open. They must
 * behave like ordinary QStrings after the scope has closed, and a request that cannot be met must
 * give nothing. The last test decodes whole JSON records and checks that the text read is the text
 * written.
 */
#include "Support/Json/JsonReader.h"
#include "Support/Json/StringSlab.h"
#include "Support/TestProgram/TestMain.h"

#include <QTest>

using Json::StringSlab;

class TestStringSlab : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Strings outlive their scope, are equal to Qt's own, and each change stays its own.
    void stringsOutliveTheirBlockAndChangeAlone()
    {
        QString a;
        QString b;
        QString c;
        QString d;
        {
            // With their terminators the four strings need 27, 6, 5 and 5 places, 43 of the 64.
            const StringSlab::Scope scope(64);
            d = *StringSlab::fromLatin1("seventeen-and-more-\xff-bytes");
            a = *StringSlab::fromLatin1("alpha");
            b = *StringSlab::fromLatin1("beta");
            c = *StringSlab::fromLatin1("caf\xe9");
        }
        QCOMPARE(a, QStringLiteral("alpha"));
        QCOMPARE(d, QString::fromLatin1("seventeen-and-more-\xff-bytes"));
        QCOMPARE(c, QString::fromLatin1("caf\xe9"));
        QCOMPARE(a.size(), 5);
        // Qt promises a NUL after constData(), so each string in the block needs its own.
        QCOMPARE(*(a.constData() + a.size()), QChar(u'\0'));
        // b was made right after a, so growing a in place would write over it; a has to move away
        // first.
        a.append(QStringLiteral("-longer-than-the-gap"));
        QCOMPARE(a, QStringLiteral("alpha-longer-than-the-gap"));
        QCOMPARE(b, QStringLiteral("beta"));
        b.prepend(QStringLiteral("x"));
        QCOMPARE(b, QStringLiteral("xbeta"));
        QCOMPARE(c, QString::fromLatin1("caf\xe9"));
        // The last owner of the block changes it where it lies.
        a = QString();
        b = QString();
        d = QString();
        c.append(QStringLiteral("!!"));
        c.prepend(QStringLiteral(">"));
        QCOMPARE(c, QString::fromLatin1(">caf\xe9!!"));
        QCOMPARE(c.utf16()[c.size()], u'\0');
    }

    void noneWithoutRoomOrScope()
    {
        // No scope is open yet, so there is no block to take from.
        QVERIFY(!StringSlab::fromLatin1("outside"));
        const StringSlab::Scope outer(8);
        QVERIFY(StringSlab::fromLatin1("1234")); // 5 of 8 used
        // Four characters and the terminator need 5 places and only 3 are left.
        QVERIFY(!StringSlab::fromLatin1("1234"));
        // An empty string is declined even though its terminator would fit.
        QVERIFY(!StringSlab::fromLatin1(""));
        {
            // The inner scope takes over completely: the 3 places free in the outer one are not
            // used.
            const StringSlab::Scope inner(0);
            QVERIFY(!StringSlab::fromLatin1("12"));
        }
        // The outer scope is back, and "12" with its terminator fills exactly the last 3 places,
        // so the declined requests used up none.
        QCOMPARE(*StringSlab::fromLatin1("12"), QStringLiteral("12"));
    }

    // Records decoded from a tree read as they are written, their strings in a block or not.
    void recordsReadAsWritten_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("last");
        QTest::newRow("ascii") << QByteArray(R"("tail")") << QStringLiteral("tail");
        QTest::newRow("escaped") << QByteArray(R"("caf\u00e9")") << QString::fromUtf8("caf\xc3\xa9");
        QTest::newRow("long") << ('"' + QByteArray(3000, 'x') + '"') << QString(3000, u'x');
    }

    void recordsReadAsWritten()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, last);
        // The row's text goes in with its own quotes, as the last value. The empty "a" before it
        // must read as an empty string.
        const QByteArray document = R"([{"a":"one","b":"two","n":1,"o":{"c":"three"}},{"a":"","b":)" + text + "}]";
        const auto records = Json::JsonReader::parse(document).array([](const Json::JsonReader& record) {
            QStringList values = {record.string("a"), record.string("b")};
            // Only the first record has "o", so the lists differ in length: three values, then
            // two.
            if (record.contains("o"))
                values.append(record.at("o").string("c"));
            return values;
        });
        const QList<QStringList> expected = {{"one", "two", "three"}, {"", last}};
        QCOMPARE(records, expected);
    }
};

VELTRANE_GUILESS_TEST_MAIN(TestStringSlab)
#include "tst_stringslab.moc"

/*
 * Checks the redaction of log text against tables that pair an input with its exact output. A
 * fixed home and temporary folder keep those results independent of the machine; a second table
 * varies the home, and one test uses the real folders. The last test feeds random text to the two
 * scanners that can be called alone and demands the same result as reference regular expressions
 * give.
 */
#include "Diagnostics/LogRedaction.h"
#include "Support/TestProgram/TestMain.h"

#include <QDir>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

namespace {

// The home comes first, then the temporary folder. The rows below show their effect:
// /srv/people/ada turns into ~, and a path under /var/scratch into [tmp].
const LogRedaction::Context fixed{QStringLiteral("/srv/people/ada"), QStringLiteral("/var/scratch")};

QString token(QChar fill, int length)
{
    return QString(length, fill);
}

} // namespace

class tst_Redaction : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void appliesEachRule_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("output");

        // Each part of a signed token needs at least 40 characters, so 40 is the shortest that
        // counts and 39 misses by one.
        const QString a40 = token(QLatin1Char('a'), 40);
        const QString b39 = token(QLatin1Char('b'), 39);
        // Underscore, dash, letters and digits all belong to a part: the second one here is 44
        // characters long and is removed up to the space.
        QTest::newRow("1 signed token") << "jwt " + a40 + "." + a40 + "_-Z9 end" << "jwt [signed token redacted] end";
        // The match takes the first two parts. What remains, a dot and 39 characters, cannot form
        // another token and stays.
        QTest::newRow("1 three parts") << a40 + "." + a40 + "." + b39 << "[signed token redacted]." + b39;
        QTest::newRow("1 second part too short") << a40 + "." + b39 << a40 + "." + b39;

        const QString gh = "ghp_" + token(QLatin1Char('A'), 36);
        QTest::newRow("2 GitHub personal") << "use " + gh + " now" << "use [token redacted] now";
        QTest::newRow("2 GitHub OAuth") << "gho_" + token(QLatin1Char('x'), 20) << "[token redacted]";
        QTest::newRow("2 GitHub user-to-server") << "(ghu_" + token(QLatin1Char('1'), 25) + ")" << "([token redacted])";
        QTest::newRow("2 GitHub server-to-server") << "ghs_" + token(QLatin1Char('Q'), 30) << "[token redacted]";
        QTest::newRow("2 GitHub refresh") << "ghr_" + token(QLatin1Char('r'), 40) << "[token redacted]";
        QTest::newRow("2 too short") << "ghp_" + token(QLatin1Char('A'), 19) << "ghp_" + token(QLatin1Char('A'), 19);
        QTest::newRow("2 inside a word") << "xghp_" + token(QLatin1Char('A'), 30)
                                         << "xghp_" + token(QLatin1Char('A'), 30);

        QTest::newRow("3 Stripe live") << "key sk_live_" + token(QLatin1Char('4'), 24) << "key [token redacted]";
        // Ten characters after the prefix suffice and the full stop stays; the nine digits in the
        // next row are too few.
        QTest::newRow("3 Stripe test") << "sk_test_" + token(QLatin1Char('k'), 10) + "." << "[token redacted].";
        QTest::newRow("3 too short") << "sk_live_123456789" << "sk_live_123456789";

        // The value reaches to the end of the line, so words after the secret go as well. Whatever
        // the separator was, a colon and a space are written back.
        QTest::newRow("4 password=") << "password=hunter2 and more" << "password: [redacted]";
        QTest::newRow("4 Token :") << "Token : abc def" << "Token: [redacted]";
        QTest::newRow("4 keeps other lines") << "a\nsecret: s3\nb" << "a\nsecret: [redacted]\nb";
        QTest::newRow("4 Authorization with bearer") << "Authorization: Bearer abc.def" << "Authorization: [redacted]";
        QTest::newRow("4 longer word untouched") << "passwords=3" << "passwords=3";
        QTest::newRow("4 passwd") << "passwd=x" << "passwd: [redacted]";
        QTest::newRow("4 upper case not a keyword") << "PASSWORD=x" << "PASSWORD=x";

        QTest::newRow("5 bearer") << "sent Bearer abc.DEF~+/= ok" << "sent Bearer [redacted] ok";
        // White space is Unicode's: a no-break space separates like a space.
        QTest::newRow("4 no-break space before =")
            << QStringLiteral("password\u00A0= hunter2") << "password: [redacted]";
        QTest::newRow("5 no-break space after Bearer") << QStringLiteral("Bearer\u00A0abc") << "Bearer [redacted]";

        QTest::newRow("6 macOS home") << "/Users/someone/Library/Logs" << "~/Library/Logs";
        QTest::newRow("6 quoted") << "\"/Users/some one\"" << "\"~ one\"";
        QTest::newRow("7 macOS temporary") << "at /private/var/folders/xy/T/abc.dmg)" << "at [tmp])";

        QTest::newRow("home folder") << "open /srv/people/ada/Library/x.json" << "open ~/Library/x.json";
        QTest::newRow("home folder alone") << "HOME=/srv/people/ada" << "HOME=~";
        // The home must end at a name boundary: ada is a prefix of adam, but adam is another
        // folder.
        QTest::newRow("home prefix of another name") << "/srv/people/adam/x" << "/srv/people/adam/x";
        // The first two slashes belong to the scheme; the path starts at the third, and only
        // /home/bob is replaced.
        QTest::newRow("/home/<name>") << "file:///home/bob/Downloads/a.ipsw" << "file://~/Downloads/a.ipsw";
        QTest::newRow("/home inside a URL path") << "https://x.example/home/page" << "https://x.example/home/page";
        QTest::newRow("temporary folder") << "wrote /var/scratch/diagnostics-1/log.txt" << "wrote [tmp]";
        // Only a path below the temporary folder is replaced; the folder's own name stays.
        QTest::newRow("temporary folder alone") << "TMPDIR=/var/scratch" << "TMPDIR=/var/scratch";
        QTest::newRow("tmp inside another folder") << "/opt/var/scratch/x" << "/opt/var/scratch/x";

        QTest::newRow("8 email in a sentence") << "mail ada.l+x@example.co.uk today" << "mail [email redacted] today";
        QTest::newRow("8 no top-level domain") << "a@b" << "a@b";
        QTest::newRow("8 digits after dot") << "a@b.c1" << "a@b.c1";
    }
    void appliesEachRule()
    {
        QFETCH(QString, input);
        QFETCH(QString, output);
        QCOMPARE(LogRedaction::redact(input, fixed), output);
    }

    // Linux homes: "/home/<name>" and the user's own home, wherever a path starts.
    void redactsLinuxHomes_data()
    {
        QTest::addColumn<QString>("home");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("output");
        // This home lies outside /home, so it is found only as the user's own home. Inside it,
        // /home follows a letter and does not start a path.
        const QString custom = QStringLiteral("/var/home/alice");
        const QString plain = QStringLiteral("/home/alice");
        QTest::newRow("after -I") << plain << "cc -I/home/alice/include x.c" << "cc -I~/include x.c";
        QTest::newRow("after =") << plain << "--prefix=/home/alice/.local" << "--prefix=~/.local";
        // The general rule for /home works next to the user's own home: bob is replaced although
        // the home given is alice's.
        QTest::newRow("another user after -I") << custom << "-I/home/bob/include" << "-I~/include";
        QTest::newRow("after : in a list") << custom << "PATH=/usr/bin:/home/bob/bin" << "PATH=/usr/bin:~/bin";
        QTest::newRow("custom home before .") << custom << "saved to /var/home/alice." << "saved to ~.";
        QTest::newRow("custom home before ,") << custom << "/var/home/alice, then" << "~, then";
        QTest::newRow("custom home after -L") << custom << "-L/var/home/alice/lib" << "-L~/lib";
        QTest::newRow("custom home after =") << custom << "HOME=/var/home/alice" << "HOME=~";
        QTest::newRow("custom home in a longer name") << custom << "/var/home/alicea/x" << "/var/home/alicea/x";
        QTest::newRow("another user's /var/home") << custom << "/var/home/bob/x" << "/var/home/bob/x";
        QTest::newRow("home inside a URL path")
            << custom << "https://x.example/home/alice" << "https://x.example/home/alice";
    }
    void redactsLinuxHomes()
    {
        QFETCH(QString, home);
        QFETCH(QString, input);
        QFETCH(QString, output);
        QCOMPARE(LogRedaction::redact(input, LogRedaction::Context{home, QStringLiteral("/var/scratch")}), output);
    }

    void usesTheRealHomeAndTemporaryFolders()
    {
        const QString home = QDir::homePath();
        const QString temp = QDir::tempPath();
        // With the root as a folder, nearly every path contains it and the checks below could not
        // hold.
        if (home == QLatin1String("/") || temp == QLatin1String("/"))
            QSKIP("home or temporary folder is the root");
        const QString text = home + QStringLiteral("/Documents/a.txt and ") + temp + QStringLiteral("/x/y.log");
        const QString redacted = LogRedaction::redact(text);
        QVERIFY2(!redacted.contains(home), qPrintable(redacted));
        // The slash is needed in this check because the bare temporary folder may stay in the
        // text.
        QVERIFY2(!redacted.contains(temp + QLatin1Char('/')), qPrintable(redacted));
    }

    // The hand-written scanners must find exactly what the regular expressions find.
    void scannersAgreeWithTheRegularExpressions_data()
    {
        QTest::addColumn<QString>("alphabet");
        QTest::addColumn<int>("rule");
        // Repeating a character raises its chance to be drawn. Of 65 characters only the dot and
        // the space end a run, so runs of 40 are common enough for matches.
        QTest::newRow("signed tokens") << QString(60, QLatin1Char('a')) + "b-_. " << 1;
        QTest::newRow("signed tokens, dots only") << QString(40, QLatin1Char('a')) + "Z." << 1;
        QTest::newRow("e-mail") << "abcd.@@..-1 %" << 8;
        QTest::newRow("e-mail, many dots") << "abcd..@@-1" << 8;
        QTest::newRow("e-mail, letters and dots") << "abab..@-" << 8;
    }
    void scannersAgreeWithTheRegularExpressions()
    {
        QFETCH(QString, alphabet);
        QFETCH(int, rule);
        const QRegularExpression pattern(rule == 1 ? QStringLiteral("[A-Za-z0-9_-]{40,}\\.[A-Za-z0-9_-]{40,}")
                                                   : QStringLiteral("[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,}"));
        const QString marker = rule == 1 ? LogRedaction::signedTokenMarker() : QStringLiteral("[email redacted]");
        // The fixed seed gives the same texts in each run, so a failure can be repeated.
        QRandomGenerator random(20261216);
        const int minLength = rule == 1 ? 60 : 4;
        const int maxLength = rule == 1 ? 400 : 40;
        int roundsWithMatches = 0;
        for (int round = 0; round < 4000; ++round) {
            // The upper bound is exclusive: lengths run from 60 to 399 for rule 1 and from 4 to 39
            // for e-mail. A signed token needs at least 81 characters, so the shortest texts
            // cannot match.
            const int length = minLength + int(random.bounded(maxLength - minLength));
            QString text;
            for (int i = 0; i < length; ++i)
                text += alphabet.at(int(random.bounded(alphabet.size())));
            QString expected = text;
            expected.replace(pattern, marker);
            // Only the scanner under test runs here, not the whole redaction, so no other rule can
            // change the text.
            const QString actual =
                rule == 1 ? LogRedaction::redactSignedTokens(text) : LogRedaction::redactEmailAddresses(text);
            if (expected != text)
                ++roundsWithMatches;
            if (actual != expected)
                QFAIL(qPrintable(
                    QStringLiteral("input \"%1\": got \"%2\", expected \"%3\"").arg(text, actual, expected)));
        }
        // The inputs must exercise the rule, not only its absence.
        QVERIFY2(roundsWithMatches > 200, qPrintable(QString::number(roundsWithMatches)));
    }
};

VELTRANE_GUILESS_TEST_MAIN(tst_Redaction)
#include "tst_redaction.moc"

#include "Diagnostics/DiagnosticsReporter.h"
#include "Diagnostics/UserDefaultsDiagnosticsSettings.h"
#include "Platform/BundleInfo.h"
#include "Platform/InMemoryUserDefaults.h"
#include "Platform/SystemInfo.h"
#include "Support/TestProgram/TestMain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

const QDateTime writtenAt(QDate(2026, 3, 4), QTime(5, 6, 7), QTimeZone::utc());

DiagnosticsReporter::HeaderFacts fixedFacts()
{
    DiagnosticsReporter::HeaderFacts facts;
    facts.version = QStringLiteral("2.4.1");
    facts.build = QString(); // the bundle has no build
    facts.systemName = QStringLiteral("Debian GNU/Linux");
    facts.systemVersion = QStringLiteral("12.11.0");
    facts.processorLabel = QStringLiteral("Intel (x86_64)");
    facts.localeIdentifier = QStringLiteral("en_US");
    facts.consent = true;
    return facts;
}

ActivityLogEntry entry(int minutesBefore, ActivityLogKind kind, std::optional<QString> device, QString title,
                       QString message)
{
    ActivityLogEntry e;
    e.id = QUuid::createUuid();
    e.timestamp =
        Date::fromDateTime(QDateTime(QDate(2026, 3, 4), QTime(5, 0), QTimeZone::utc()).addSecs(-60 * minutesBefore));
    e.kind = kind;
    e.deviceIdentifier = std::move(device);
    e.title = std::move(title);
    e.message = std::move(message);
    return e;
}

QList<ActivityLogEntry> fixedEntries()
{
    ActivityLogEntry first = entry(0, ActivityLogKind::info, std::nullopt, QStringLiteral("Catalogue refreshed"),
                                   QStringLiteral("Catalogue refreshed"));
    first.timestamp = first.timestamp.addingSeconds(0.75); // fractions of a second are not written
    const QString signedToken = QString(40, QLatin1Char('A')) + QLatin1Char('.') + QString(40, QLatin1Char('b'));
    return {
        first,
        entry(1, ActivityLogKind::success, QStringLiteral("iPhone15,2"), QStringLiteral("Download completed"),
              QStringLiteral("  Saved to /srv/people/ada/Library/Firmware/x.ipsw \n")),
        entry(2, ActivityLogKind::warning, std::nullopt, QStringLiteral("Notice"), QStringLiteral("a\n\nb")),
        entry(3, ActivityLogKind::error, QStringLiteral("iPad8,1"), QStringLiteral("Webhook failed"),
              QStringLiteral("token=abc123\n"
                             "Authorization: Bearer xyz\n"
                             "Bearer qwe.rty\n"
                             "ghp_0123456789abcdefghijABCDEFGHIJ012345\n"
                             "sk_live_4eC39HqLyjWDarjtT1zdp7dc\n"
                             "mailed ada@example.com about it\n"
                             "/Users/ada/Desktop/f.txt\n"
                             "/private/var/folders/ab/T/f\n"
                             "/home/bob/x and /srv/people/ada/y\n"
                             "staged /var/scratch/d-1/f.part\n"
                             "sig ")
                  + signedToken),
        entry(4, ActivityLogKind::info, std::nullopt, QStringLiteral("Idle"), QStringLiteral(" \n\t ")),
    };
}

const char* goldenLog = R"(Veltrane 2.4.1 (?) — log
Written: 2026-03-04T05:06:07Z
Debian GNU/Linux 12.11.0 — Intel (x86_64)
Language: en_US
Crash reports: on

2026-03-04T06:00:00+01:00  [info]  Catalogue refreshed
2026-03-04T05:59:00+01:00  [success] iPhone15,2  Download completed
    Saved to ~/Library/Firmware/x.ipsw
2026-03-04T05:58:00+01:00  [warning]  Notice
    a
    
    b
2026-03-04T05:57:00+01:00  [error] iPad8,1  Webhook failed
    token: [redacted]
    Authorization: [redacted]
    Bearer [redacted]
    [token redacted]
    [token redacted]
    mailed [email redacted] about it
    ~/Desktop/f.txt
    [tmp]
    ~/x and ~/y
    staged [tmp]
    sig [signed token redacted]
2026-03-04T05:56:00+01:00  [info]  Idle)";

} // namespace

class tst_DiagnosticsLog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void writesTheGoldenLog()
    {
        const QStringList header = DiagnosticsReporter::reportHeader(writtenAt, fixedFacts());
        const LogRedaction::Context context{QStringLiteral("/srv/people/ada"), QStringLiteral("/var/scratch")};
        const QString log = DiagnosticsReporter::activityDump(fixedEntries(), header, QTimeZone(3600), context);
        QCOMPARE(log, QString::fromUtf8(goldenLog));
    }

    void withoutActivityTheLogSaysSo()
    {
        const QStringList header = DiagnosticsReporter::reportHeader(writtenAt, fixedFacts());
        QCOMPARE(header.size(), 5);
        QCOMPARE(DiagnosticsReporter::activityDump({}, header),
                 header.join(QLatin1Char('\n')) + QStringLiteral("\n\n(no activity recorded)"));
        QCOMPARE(DiagnosticsReporter::activityDump({}, {}), QStringLiteral("(no activity recorded)"));
    }

    void timesAtOffsetZeroEndInZ()
    {
        QCOMPARE(DiagnosticsReporter::isoTimestamp(writtenAt, QTimeZone::utc()),
                 QStringLiteral("2026-03-04T05:06:07Z"));
        QCOMPARE(DiagnosticsReporter::isoTimestamp(writtenAt, QTimeZone(-(5 * 3600 + 30 * 60))),
                 QStringLiteral("2026-03-03T23:36:07-05:30"));
    }

    void headerFromBundleAndSystem()
    {
        SystemInfo system;
        system.systemName = QStringLiteral("Debian GNU/Linux");
        system.majorVersion = 12;
        system.minorVersion = 11;
        system.architecture = QStringLiteral("x86_64");
        const BundleInfo withBuild(QStringLiteral("2.4.1"), QStringLiteral("88"), QStringLiteral("Brenhold.Veltrane"));
        const QStringList header = DiagnosticsReporter::reportHeader(
            writtenAt, DiagnosticsReporter::HeaderFacts::from(withBuild, system, false));
        QCOMPARE(header.at(0), QStringLiteral("Veltrane 2.4.1 (88) \u2014 log"));
        QCOMPARE(header.at(2), QStringLiteral("Debian GNU/Linux 12.11.0 \u2014 Intel (x86_64)"));
        QCOMPARE(header.at(4), QStringLiteral("Crash reports: off"));
        const BundleInfo withoutBuild(QStringLiteral("2.4.1"), QString(), QStringLiteral("Brenhold.Veltrane"));
        QCOMPARE(DiagnosticsReporter::reportHeader(writtenAt,
                                                   DiagnosticsReporter::HeaderFacts::from(withoutBuild, system, true))
                     .at(0),
                 QStringLiteral("Veltrane 2.4.1 (?) \u2014 log"));
    }

    void reportsTheArchitectureOfTheBuild()
    {
#if defined(__x86_64__)
        QCOMPARE(SystemInfo::buildArchitecture(), QStringLiteral("x86_64"));
        QCOMPARE(DiagnosticsReporter::processorLabel(SystemInfo::buildArchitecture()),
                 QStringLiteral("Intel (x86_64)"));
#else
        QVERIFY(!DiagnosticsReporter::processorLabel(SystemInfo::buildArchitecture()).isEmpty());
#endif
    }

    void writesThePrivateLogFile()
    {
        QTemporaryDir temp;
        QVERIFY(temp.isValid());
        DiagnosticsReporter reporter;
        reporter.setActivityProvider([] { return fixedEntries(); });
        const QStringList header = DiagnosticsReporter::reportHeader(writtenAt, fixedFacts());
        const std::optional<QString> path = reporter.writeLogFile(writtenAt, header, temp.path());
        QVERIFY(path);

        const QFileInfo file(*path);
        QCOMPARE(file.fileName(),
                 QStringLiteral("Veltrane-log-") + writtenAt.toLocalTime().toString(QStringLiteral("yyyy-MM-dd-HHmm"))
                     + QStringLiteral(".txt"));
        QCOMPARE(file.absoluteDir().absolutePath(), QDir(temp.path()).absoluteFilePath(file.absoluteDir().dirName()));
        QVERIFY2(QRegularExpression(
                     QStringLiteral("\\Adiagnostics-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\z"))
                     .match(file.absoluteDir().dirName())
                     .hasMatch(),
                 qPrintable(file.absoluteDir().dirName()));

        struct stat info{};
        QCOMPARE(::stat(QFile::encodeName(file.absolutePath()).constData(), &info), 0);
        QCOMPARE(info.st_mode & 0777, mode_t(0700));
        QCOMPARE(::stat(QFile::encodeName(*path).constData(), &info), 0);
        QCOMPARE(info.st_mode & 0777, mode_t(0600));

        QFile written(*path);
        QVERIFY(written.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(written.readAll());
        QCOMPARE(text, DiagnosticsReporter::activityDump(fixedEntries(), header));
        QVERIFY(!text.endsWith(QLatin1Char('\n')));

        // A second export makes its own folder.
        const std::optional<QString> second = reporter.writeLogFile(writtenAt, header, temp.path());
        QVERIFY(second);
        QVERIFY(QFileInfo(*second).absolutePath() != file.absolutePath());
    }

    void anUnwritableFolderGivesNoFile()
    {
        QTemporaryDir temp;
        QVERIFY(temp.isValid());
        const QString blocked = temp.filePath(QStringLiteral("file"));
        QFile block(blocked);
        QVERIFY(block.open(QIODevice::WriteOnly));
        block.close();
        QCOMPARE(DiagnosticsReporter().writeLogFile(writtenAt, {}, blocked), std::nullopt);
    }

    void exportWithSettingsUsesTheConsent()
    {
        InMemoryUserDefaults defaults;
        UserDefaultsDiagnosticsSettings settings(defaults);
        QVERIFY(DiagnosticsReporter::reportHeader(writtenAt, settings).at(4).endsWith(QLatin1String("off")));
        settings.setDiagnosticsConsent(true);
        QVERIFY(DiagnosticsReporter::reportHeader(writtenAt, settings).at(4).endsWith(QLatin1String("on")));
        defaults.setValue(QStringLiteral("diagnosticsConsent"), QStringLiteral("yes"));
        QVERIFY(!settings.diagnosticsConsent()); // not a Boolean: absent
    }
};

VELTRANE_GUILESS_TEST_MAIN(tst_DiagnosticsLog)
#include "tst_diagnosticslog.moc"

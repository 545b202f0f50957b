/*
 * Checks how version strings are split and ordered, how a required system version is tested, and
 * how an update manifest is decoded, written back and asked for its release notes. A piece that is
 * missing or not a number counts as 0 when versions are compared. A manifest supplies the minimum
 * version that the system test then judges, and its encoded form must decode to an equal record.
 * Broken manifests must be refused with the path of the member at fault.
 */
#include "Diagnostics/AppUpdateManifest.h"
#include "Diagnostics/AppVersion.h"
#include "Diagnostics/VersionOrder.h"
#include "Platform/BundleInfo.h"
#include "Platform/SystemInfo.h"
#include "Support/Json/DecodingError.h"
#include "Support/TestProgram/TestMain.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QTimeZone>

namespace {

// JSON written with single quotes, for readability.
QByteArray json(QByteArray text)
{
    // Each single quote is replaced, so no text passed in may contain an apostrophe. Text that is
    // already converted passes through unchanged, which lets pieces be joined and converted again.
    return text.replace('\'', '"');
}

} // namespace

class tst_VersionOrder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // True means strictly newer: equal versions give false in both directions, which the mirrored
    // rows check.
    void ordersVersions_data()
    {
        QTest::addColumn<QString>("candidate");
        QTest::addColumn<QString>("reference");
        QTest::addColumn<bool>("newer");
        QTest::newRow("1.2.10 > 1.2.9") << "1.2.10" << "1.2.9" << true;
        QTest::newRow("1.2 = 1.2.0") << "1.2" << "1.2.0" << false;
        QTest::newRow("1.2.0 = 1.2") << "1.2.0" << "1.2" << false;
        QTest::newRow("2 > 1.9.9") << "2" << "1.9.9" << true;
        // The numbers decide first; the suffix counts only when they are equal. Then a version
        // without a suffix beats one with a suffix, as the next row shows.
        QTest::newRow("1.3-beta2 > 1.2") << "1.3-beta2" << "1.2" << true;
        QTest::newRow("1.3 > 1.3-beta2") << "1.3" << "1.3-beta2" << true;
        QTest::newRow("1.3-beta2 < 1.3") << "1.3-beta2" << "1.3" << false;
        // Digits within a suffix are compared as a number. Compared character by character, beta10
        // would come before beta9, because 1 sorts before 9.
        QTest::newRow("1.3-beta10 > 1.3-beta9") << "1.3-beta10" << "1.3-beta9" << true;
        QTest::newRow("1.3-beta9 < 1.3-beta10") << "1.3-beta9" << "1.3-beta10" << false;
        QTest::newRow("1.3-rc1 > 1.3-beta3") << "1.3-rc1" << "1.3-beta3" << true;
        QTest::newRow("1.3+45 = 1.3+44") << "1.3+45" << "1.3+44" << false;
        QTest::newRow("r2.0 < 1.0") << "r2.0" << "1.0" << false;
        QTest::newRow("1.3 = 1.3.0.0") << "1.3" << "1.3.0.0" << false;
        QTest::newRow("1.3.0.0 = 1.3") << "1.3.0.0" << "1.3" << false;
        QTest::newRow("same suffix") << "1.3-beta2" << "1.3-beta2" << false;
        QTest::newRow("suffix is case-sensitive") << "1.3-beta" << "1.3-Beta" << true;
        QTest::newRow("any release > 0") << "0.0.1" << "0" << true;
        QTest::newRow("0 = empty") << "0" << "" << false;
        // The text is cut at the dash before the dots are looked at, which leaves the number 1 and
        // the suffix 1. Against 1.0 the numbers are equal, and the suffix makes the candidate the
        // older one.
        QTest::newRow("dash is a suffix, not a sign") << "1.-1" << "1.0" << false;
        // The second piece has 20 digits and does not fit into 64 bits, so it counts as 0 and 1.0
        // is compared with 1.1.
        QTest::newRow("overflowing piece is 0") << "1.99999999999999999999" << "1.1" << false;
    }
    void ordersVersions()
    {
        QFETCH(QString, candidate);
        QFETCH(QString, reference);
        QFETCH(bool, newer);
        QCOMPARE(isVersion(candidate, reference), newer);
    }

    void splitsVersions_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QList<qint64>>("numbers");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("plain") << "1.2.10" << QList<qint64>{1, 2, 10} << "";
        QTest::newRow("suffix") << "1.3-beta2" << QList<qint64>{1, 3} << "beta2";
        QTest::newRow("only first dash splits") << "1.3-rc-1" << QList<qint64>{1, 3} << "rc-1";
        QTest::newRow("build ignored") << "1.3-beta+77" << QList<qint64>{1, 3} << "beta";
        QTest::newRow("leading plus piece dropped") << "+1.3+44" << QList<qint64>{1, 3} << "";
        // With the dashes in front dropped, beta is the first piece and takes the place of the
        // numbers. It is not a number, so it becomes 0 and not a suffix.
        QTest::newRow("leading dashes dropped") << "--beta" << QList<qint64>{0} << "";
        QTest::newRow("empty dots dropped") << "1..2." << QList<qint64>{1, 2} << "";
        QTest::newRow("non-numeric piece") << "r2.0" << QList<qint64>{0, 0} << "";
        // The plus is dropped, then the dash separates 3. from 2, and the empty piece after the
        // dot is dropped.
        QTest::newRow("dash cuts before dots") << "+3.-2" << QList<qint64>{3} << "2";
        // No piece at all gives an empty list and not a single 0. The ordering table shows that 0
        // is still not newer than this.
        QTest::newRow("empty") << "" << QList<qint64>{} << "";
    }
    void splitsVersions()
    {
        QFETCH(QString, version);
        QFETCH(QList<qint64>, numbers);
        QFETCH(QString, suffix);
        const VersionOrder::Components components = VersionOrder::versionComponents(version);
        QCOMPARE(components.numbers, numbers);
        QCOMPARE(components.suffix, suffix);
    }

    void testsMinimumSystem_data()
    {
        QTest::addColumn<QString>("minimum");
        QTest::addColumn<QList<qint64>>("system");
        QTest::addColumn<bool>("passes");
        QTest::newRow("14.0 on 14.0.0") << "14.0" << QList<qint64>{14, 0, 0} << true;
        QTest::newRow("14.0 on 15.1") << "14.0" << QList<qint64>{15, 1, 0} << true;
        QTest::newRow("14.2.1 on 14.2.0") << "14.2.1" << QList<qint64>{14, 2, 0} << false;
        // The system has no fourth number, which counts as 0 and is below the required 1.
        QTest::newRow("14.2.0.1 on 14.2.0") << "14.2.0.1" << QList<qint64>{14, 2, 0} << false;
        QTest::newRow("empty passes") << "" << QList<qint64>{14, 2, 0} << true;
        // Here the text is split at the dots only. The piece 2-beta is not a number and counts as
        // 0, so the minimum is 14.0 and 14.1.9 passes. A cut at the dash would ask for 14.2 and
        // fail.
        QTest::newRow("no cut at dash") << "14.2-beta" << QList<qint64>{14, 1, 9} << true;
        QTest::newRow("15 on 14.9.9") << "15" << QList<qint64>{14, 9, 9} << false;
    }
    void testsMinimumSystem()
    {
        QFETCH(QString, minimum);
        QFETCH(QList<qint64>, system);
        QFETCH(bool, passes);
        QCOMPARE(VersionOrder::isSystemVersionAtLeast(minimum, system), passes);
    }

    void theRunningSystemIsComparedWithItsOwnVersion()
    {
        const SystemInfo& system = SystemInfo::current();
        const QString running = system.versionTriple();
        QVERIFY(VersionOrder::isSystemVersionAtLeast(u""));
        QVERIFY(VersionOrder::isSystemVersionAtLeast(running));
        // A minimum one minor version above the running one must fail on whatever system the test
        // runs.
        QCOMPARE(VersionOrder::isSystemVersionAtLeast(
                     QStringLiteral("%1.%2").arg(system.majorVersion).arg(system.minorVersion + 1)),
                 false);
        QCOMPARE(VersionOrder::isSystemVersionAtLeast(u"99999"), false);
        QCOMPARE(VersionOrder::systemRequirement(running), VersionOrder::SystemRequirement::met);
        QCOMPARE(VersionOrder::systemRequirement(QStringLiteral("99999")), VersionOrder::SystemRequirement::notMet);
    }

    void requirementForThisSystemOnly_data()
    {
        // Extra members for the manifest below. Each starts with a comma, because the text is
        // placed right after downloadURL.
        QTest::addColumn<QByteArray>("members");
        QTest::addColumn<int>("requirement"); // on 12.5.0
        using R = VersionOrder::SystemRequirement;
#ifndef Q_OS_MACOS
        QTest::newRow("no minimum") << QByteArray("") << int(R::notApplicable);
        QTest::newRow("macOS minimum only") << QByteArray(",'minimumSystemVersion':'99.0'") << int(R::notApplicable);
        // Outside macOS only the Linux minimum counts: 99.0 is ignored, and 12.5.0 satisfies 12.4.
        QTest::newRow("Linux minimum met")
            << QByteArray(",'minimumSystemVersion':'99.0','minimumLinuxVersion':'12.4'") << int(R::met);
        QTest::newRow("Linux minimum above") << QByteArray(",'minimumLinuxVersion':'13'") << int(R::notMet);
#endif
    }

    void requirementForThisSystemOnly()
    {
        QFETCH(QByteArray, members);
        QFETCH(int, requirement);
        const AppUpdateManifest manifest = AppUpdateManifest::decode(
            json("{'version':'1.6.0','downloadURL':'https://updates.example/V.dmg'" + members + "}"));
        QCOMPARE(int(VersionOrder::systemRequirement(manifest.minimumVersionForThisSystem(), {12, 5, 0})), requirement);
        QCOMPARE(AppUpdateManifest::decode(QJsonDocument(manifest.toJson()).toJson()), manifest);
    }

    void currentVersionFallsBackToZero()
    {
        const BundleInfo withoutVersion(QString(), QString(), QStringLiteral("Brenhold.Veltrane"));
        QCOMPARE(AppVersion::version(withoutVersion), QStringLiteral("0"));
        QCOMPARE(AppVersion::build(withoutVersion), QStringLiteral("0"));
        // The fallback has to be a version that orders below real releases: even 0.1 is newer than
        // 0.
        QVERIFY(isVersion(QStringLiteral("0.1"), AppVersion::version(withoutVersion)));
        const BundleInfo bundle(QStringLiteral("2.4.1"), QStringLiteral("241"), QStringLiteral("Brenhold.Veltrane"));
        QCOMPARE(AppVersion::version(bundle), QStringLiteral("2.4.1"));
        QCOMPARE(AppVersion::build(bundle), QStringLiteral("241"));
        QCOMPARE(AppVersion::currentVersion(), AppVersion::version(BundleInfo::main()));
    }

    void decodesAFullManifest()
    {
        const AppUpdateManifest manifest =
            AppUpdateManifest::decode(json("{'version': '1.4.0', 'build': '140', 'minimumSystemVersion': '14.0',"
                                           " 'downloadURL': 'https://updates.example/Veltrane-1.4.0.dmg',"
                                           " 'sha256': 'ab12', 'publishedAt': '2026-03-01T10:00:00+01:00',"
                                           " 'notes': {'en': 'Fixes.', 'it': 'Correzioni.'}, 'channel': 'stable'}"));
        QCOMPARE(manifest.version, QStringLiteral("1.4.0"));
        QCOMPARE(manifest.id(), QStringLiteral("1.4.0"));
        QCOMPARE(manifest.build, std::optional<QString>(QStringLiteral("140")));
        QCOMPARE(manifest.minimumSystemVersion, std::optional<QString>(QStringLiteral("14.0")));
        QCOMPARE(manifest.downloadURL, QUrl(QStringLiteral("https://updates.example/Veltrane-1.4.0.dmg")));
        QCOMPARE(manifest.sha256, std::optional<QString>(QStringLiteral("ab12")));
        QVERIFY(manifest.publishedAt);
        // Times are compared as instants: 10:00 with an offset of one hour is 09:00 in UTC.
        QCOMPARE(manifest.publishedAt->toDateTime(), QDateTime(QDate(2026, 3, 1), QTime(9, 0), QTimeZone::utc()));
        QCOMPARE(manifest.notes->size(), 2);
        // The encoded form decodes back to an equal record.
        QCOMPARE(AppUpdateManifest::decode(manifest.encoded()), manifest);
    }

    void encodedFormReadsBackTheSame_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("publishedAt");
        // The escapes differ in the case of their hex digits, and a fragment follows the query;
        // none of this may change between the first and the second reading.
        QTest::newRow("escapes and a fragment") << "https://u.example/%C3%BC/a.dmg?q=%2f#f" << "2026-03-01T10:00:00Z";
        // In UTC this moment falls before year 1: 00:30 less one hour is 23:30 on the day before.
        // It must still be written and read back.
        QTest::newRow("international host")
            << QStringLiteral("https://b\u00FCcher.example/\u00FC.dmg") << "0001-01-01T00:30:00+01:00";
    }
    void encodedFormReadsBackTheSame()
    {
        QFETCH(QString, url);
        QFETCH(QString, publishedAt);
        QJsonObject object{{"version", "1"}, {"downloadURL", url}, {"publishedAt", publishedAt}};
        const AppUpdateManifest first = AppUpdateManifest::decode(QJsonDocument(object).toJson());
        const QByteArray encoded = first.encoded();
        const AppUpdateManifest second = AppUpdateManifest::decode(encoded);
        QCOMPARE(second, first);
        // Equal records could still be written differently, so the bytes are compared as well.
        QCOMPARE(second.encoded(), encoded);
        QVERIFY(!encoded.contains("\"publishedAt\":\"\""));
    }

    // An optional member that is null counts as absent, just like minimumSystemVersion, which is
    // not in the text. A member the record does not know, here extra with an array, does not stop
    // the decoding.
    void nullAndMissingOptionalsAreAbsent()
    {
        const AppUpdateManifest manifest = AppUpdateManifest::decode(
            json("{'version':'1.0','downloadURL':'https://u.example/a.dmg','build':null,'sha256':null,"
                 "'publishedAt':null,'notes':null,'extra':[1,2]}"));
        QCOMPARE(manifest.build, std::nullopt);
        QCOMPARE(manifest.minimumSystemVersion, std::nullopt);
        QCOMPARE(manifest.sha256, std::nullopt);
        QCOMPARE(manifest.publishedAt, std::nullopt);
        QCOMPARE(manifest.notes, std::nullopt);
        QCOMPARE(manifest.localizedNotes({QStringLiteral("en-US")}), std::nullopt);
    }

    // The path names the member at fault. A value of the wrong type or with bad content is
    // reported under its own name, and one inside notes with both names, joined by a dot.
    void refusesBrokenManifests_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QString>("path");
        const QByteArray url = json("'downloadURL':'https://u.example/a.dmg'");
        QTest::newRow("no downloadURL") << json("{'version':'1.0'}") << "";
        QTest::newRow("no version") << json("{" + url + "}") << "";
        QTest::newRow("version is a number") << json("{'version':1.0," + url + "}") << "version";
        QTest::newRow("version is null") << json("{'version':null," + url + "}") << "version";
        QTest::newRow("downloadURL not a URL") << json("{'version':'1','downloadURL':'http://a b'}") << "downloadURL";
        QTest::newRow("downloadURL empty") << json("{'version':'1','downloadURL':''}") << "downloadURL";
        // Written back as "a.dmg#%23", which reads as another URL.
        QTest::newRow("downloadURL with '#' in the fragment")
            << json("{'version':'1','downloadURL':'https://u.example/a.dmg##'}") << "downloadURL";
        // 10000-01-01T00:59:59Z in UTC, which no four-digit year can write.
        QTest::newRow("publishedAt past year 9999")
            << json("{'version':'1'," + url + ",'publishedAt':'9999-12-31T23:59:59-01:00'}") << "publishedAt";
        // The time must be complete and in whole seconds. This row and the next two each break one
        // part of that form: a fraction, no zone, no seconds.
        QTest::newRow("fractional seconds")
            << json("{'version':'1'," + url + ",'publishedAt':'2026-03-01T10:00:00.5Z'}") << "publishedAt";
        QTest::newRow("no zone") << json("{'version':'1'," + url + ",'publishedAt':'2026-03-01T10:00:00'}")
                                 << "publishedAt";
        QTest::newRow("no seconds") << json("{'version':'1'," + url + ",'publishedAt':'2026-03-01T10:00Z'}")
                                    << "publishedAt";
        // Right in form, but February has no day 30, so the calendar is checked too.
        QTest::newRow("impossible date") << json("{'version':'1'," + url + ",'publishedAt':'2026-02-30T10:00:00Z'}")
                                         << "publishedAt";
        QTest::newRow("date as number") << json("{'version':'1'," + url + ",'publishedAt':7}") << "publishedAt";
        QTest::newRow("notes with a number") << json("{'version':'1'," + url + ",'notes':{'en':3}}") << "notes.en";
        QTest::newRow("notes as text") << json("{'version':'1'," + url + ",'notes':'hi'}") << "notes";
        QTest::newRow("build as number") << json("{'version':'1'," + url + ",'build':5}") << "build";
        QTest::newRow("top level array") << json("[]") << "";
    }
    void refusesBrokenManifests()
    {
        QFETCH(QByteArray, document);
        QFETCH(QString, path);
        try {
            // Reaching the next line means that nothing was thrown. Only DecodingError is caught,
            // so another kind of exception does not count as a proper refusal.
            AppUpdateManifest::decode(document);
            QFAIL("decoded a broken manifest");
        } catch (const Json::DecodingError& error) {
            QCOMPARE(error.codingPathText(), path);
        }
    }

    void choosesReleaseNotes_data()
    {
        QTest::addColumn<QStringList>("languages");
        QTest::addColumn<QString>("chosen");
        // The region is ignored: it-IT finds it. The first language in the list wins, although en
        // has notes too.
        QTest::newRow("user's language") << QStringList{QStringLiteral("it-IT"), QStringLiteral("en")} << "Correzioni.";
        QTest::newRow("falls back to English") << QStringList{QStringLiteral("es-ES")} << "Fixes.";
        QTest::newRow("no preferred language is English") << QStringList{} << "Fixes.";
        QTest::newRow("code is lower-cased") << QStringList{QStringLiteral("IT")} << "Correzioni.";
    }
    void choosesReleaseNotes()
    {
        QFETCH(QStringList, languages);
        QFETCH(QString, chosen);
        AppUpdateManifest manifest;
        manifest.notes = QMap<QString, QString>{{QStringLiteral("en"), QStringLiteral("Fixes.")},
                                                {QStringLiteral("it"), QStringLiteral("Correzioni.")}};
        QCOMPARE(manifest.localizedNotes(languages), std::optional<QString>(chosen));
    }

    void releaseNotesOfSomeOtherLanguageRatherThanNone()
    {
        AppUpdateManifest manifest;
        manifest.notes = QMap<QString, QString>{{QStringLiteral("de"), QStringLiteral("Fehler")},
                                                {QStringLiteral("fr"), QStringLiteral("Erreurs")}};
        const std::optional<QString> notes = manifest.localizedNotes({QStringLiteral("es-ES")});
        // Neither Spanish nor English is there. Some text must come back, but which of the two is
        // left open.
        QVERIFY(notes == QStringLiteral("Fehler") || notes == QStringLiteral("Erreurs"));
        manifest.notes =
            QMap<QString, QString>{{QStringLiteral("es"), QString()}, {QStringLiteral("en"), QStringLiteral("x")}};
        // A language whose text is empty is still a match, so the English text is not taken
        // instead.
        QCOMPARE(manifest.localizedNotes({QStringLiteral("es")}), std::optional<QString>(QString()));
        manifest.notes = QMap<QString, QString>{};
        // A map without entries has nothing to offer and gives the same answer as no notes at all.
        QCOMPARE(manifest.localizedNotes({QStringLiteral("en")}), std::nullopt);
    }
};

VELTRANE_GUILESS_TEST_MAIN(tst_VersionOrder)
#include "tst_versionorder.moc"

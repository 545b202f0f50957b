/*
 * Pins down what an IPSWError says and carries: its texts, recovery advice, problem codes,
 * payloads, equality and behaviour when thrown. The main table cannot hold errors directly, so its
 * data function adds them to a shared list and each row keeps an index that the test function
 * looks up. Key echo mode is on for the whole class, so texts are compared as keys with their
 * arguments filled in, not as translated sentences. The check of the English and Italian tables
 * loads the string files itself and looks up the plain keys.
 */
#include "Downloads/FirmwareFilePolicyError.h"
#include "Model/IPSWError.h"
#include "Model/StagingFailureReason.h"
#include "Support/Fixtures/Printers.h"
#include "Support/L10n/L10n.h"
#include "Support/L10n/StringsTable.h"
#include "Support/TestProgram/TestMain.h"

#include <QTest>
#include <QTimeZone>

namespace {

// The errors of the table rows (an IPSWError has no empty value, so rows carry an index).
QList<IPSWError>& rowErrors()
{
    // Built at first use and kept until the program ends. Entries are only ever appended, so an
    // index that was handed out keeps pointing to the same error.
    static QList<IPSWError> errors;
    return errors;
}

// Returns the position of the error just added: 0 for the first row, 1 for the second. Running the
// data function again would add new copies under new indexes and leave the old ones valid.
int row(const IPSWError& error)
{
    rowErrors().append(error);
    return int(rowErrors().size() - 1);
}

// An absent code becomes the word "none", so the table can state that no code is expected and a
// failed comparison stays readable.
QString code(const std::optional<ProblemCode>& problem)
{
    return problem ? RawValues::text(*problem) : QStringLiteral("none");
}

} // namespace

class IPSWErrorTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { L10n::setKeyEchoMode(true); }
    // The mode is a static switch outside this object, so it is turned off again at the end.
    void cleanupTestCase() { L10n::setKeyEchoMode(false); }

    void textsAndProblemCodes_data()
    {
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("recovery"); // empty: none
        QTest::addColumn<QString>("problemCode");
        QTest::addColumn<QString>("detail");

        // The test turns missing advice into an empty string, which compares equal to this one.
        const QString none;
        QTest::newRow("untrustedURL") << row(IPSWError::untrustedURL("http://evil.example/x.ipsw"))
                                      << "error.untrusted_url http://evil.example/x.ipsw" << none
                                      << "catalogueUnusableReference" << "";
        // The rows for 399, 400, 499 and 500 mark the edges of the range that counts as a rejected
        // request. 404 and 429 lie inside it but carry no problem code. The detail names the
        // status even where there is no code.
        QTest::newRow("http 404") << row(IPSWError::httpError(404)) << "error.http 404" << none << "none" << "http404";
        QTest::newRow("http 403") << row(IPSWError::httpError(403)) << "error.http 403" << none
                                  << "ownEndpointRejectedRequest" << "http403";
        QTest::newRow("http 400") << row(IPSWError::httpError(400)) << "error.http 400" << none
                                  << "ownEndpointRejectedRequest" << "http400";
        QTest::newRow("http 499") << row(IPSWError::httpError(499)) << "error.http 499" << none
                                  << "ownEndpointRejectedRequest" << "http499";
        QTest::newRow("http 429") << row(IPSWError::httpError(429)) << "error.http 429" << none << "none" << "http429";
        QTest::newRow("http 399") << row(IPSWError::httpError(399)) << "error.http 399" << none << "none" << "http399";
        QTest::newRow("http 500") << row(IPSWError::httpError(500)) << "error.http 500" << none << "none" << "http500";
        QTest::newRow("http 503") << row(IPSWError::httpError(503)) << "error.http 503" << none << "none" << "http503";
        // The file name itself begins with a space, and another space separates it from the key,
        // hence the two spaces in the expected text.
        QTest::newRow("unsafeFilename") << row(IPSWError::unsafeFilename(" a.ipsw")) << "error.unsafe_filename  a.ipsw"
                                        << none << "catalogueUnusableReference" << "";
        // The expected size comes first and the actual one second, here 100 and 99. The checksum
        // row below keeps the same order.
        QTest::newRow("fileSizeMismatch") << row(IPSWError::fileSizeMismatch(100, 99))
                                          << "error.file_size_mismatch 100 99" << "error.recovery.redownload"
                                          << "artifactSizeMismatch" << "";
        QTest::newRow("checksumMismatch expected first")
            << row(IPSWError::checksumMismatch("aa", "bb")) << "error.checksum_mismatch aa bb"
            << "error.recovery.redownload" << "artifactChecksumMismatch" << "";
        // The reason chooses both text and advice: unknown falls back to the general staging text
        // and points to the folder, while diskFull has its own text and asks for free space.
        QTest::newRow("stagingFailure unknown") << row(IPSWError::stagingFailure(StagingFailureReason::unknown))
                                                << "error.staging_failure" << "error.recovery.check_directory"
                                                << "none" << "";
        QTest::newRow("stagingFailure diskFull") << row(IPSWError::stagingFailure(StagingFailureReason::diskFull))
                                                 << "error.staging.disk_full" << "error.recovery.free_space"
                                                 << "none" << "";
        // Only the form without a date fits this table. With a date the key changes and the text
        // depends on the current day, which rateLimitedWithDate covers.
        QTest::newRow("rateLimited no date") << row(IPSWError::rateLimited(std::nullopt)) << "error.rate_limited"
                                             << "error.recovery.wait_retry" << "none" << "";
        QTest::newRow("invalidURL") << row(IPSWError::invalidURL()) << "error.invalid_url" << none
                                    << "catalogueUnusableReference" << "";
        QTest::newRow("invalidResponse") << row(IPSWError::invalidResponse()) << "error.invalid_response" << none
                                         << "catalogueUndecodable" << "";
        QTest::newRow("noSignedFirmware")
            << row(IPSWError::noSignedFirmware()) << "error.no_signed_firmware" << none << "none" << "";
        QTest::newRow("downloadDirectoryUnavailable")
            << row(IPSWError::downloadDirectoryUnavailable()) << "error.download_directory_unavailable"
            << "error.recovery.check_directory" << "none" << "";
        QTest::newRow("invalidIntegrityMetadata")
            << row(IPSWError::invalidIntegrityMetadata()) << "error.invalid_integrity_metadata" << none
            << "integrityMetadataUnusable" << "";
        QTest::newRow("missingIntegrityMetadata")
            << row(IPSWError::missingIntegrityMetadata()) << "error.missing_integrity_metadata" << none << "none" << "";
        QTest::newRow("invalidFirmwareContainer")
            << row(IPSWError::invalidFirmwareContainer()) << "error.invalid_firmware_container"
            << "error.recovery.redownload" << "artifactContainerInvalid" << "";
        QTest::newRow("unsafeDestination") << row(IPSWError::unsafeDestination()) << "error.unsafe_destination"
                                           << "error.recovery.check_directory" << "artifactDestinationChanged"
                                           << "";
        QTest::newRow("atomicCommitFailure") << row(IPSWError::atomicCommitFailure()) << "error.atomic_commit_failure"
                                             << "error.recovery.check_directory" << "none" << "";
        QTest::newRow("fullDiskAccessRequired")
            << row(IPSWError::fullDiskAccessRequired()) << "error.full_disk_access_required"
            << "error.recovery.full_disk_access" << "none" << "";
        // Connection trouble gives the user advice but has no problem code, so it is not
        // classified as a defect.
        QTest::newRow("networkTimeout") << row(IPSWError::networkTimeout()) << "error.network_timeout"
                                        << "error.recovery.check_connection" << "none" << "";
        QTest::newRow("connectionLost") << row(IPSWError::connectionLost()) << "error.connection_lost"
                                        << "error.recovery.check_connection" << "none" << "";
    }

    void textsAndProblemCodes()
    {
        QFETCH(int, error);
        QFETCH(QString, description);
        QFETCH(QString, recovery);
        QFETCH(QString, problemCode);
        QFETCH(QString, detail);

        // The reference stays valid because only the data function appends to the list, and it has
        // finished by now.
        const IPSWError& value = rowErrors().at(error);
        QCOMPARE(value.errorDescription(), description);
        QCOMPARE(value.recoverySuggestionText().value_or(QString()), recovery);
        QCOMPARE(code(value.problemCode()), problemCode);
        QCOMPARE(value.problemDetail(), detail);
        // Through the interface the reporting facade uses, too.
        const DefectClassifiable& classifiable = value;
        QCOMPARE(code(classifiable.problemCode()), problemCode);
    }

    void descriptionKeepsKeyAndArguments()
    {
        // The key and the arguments stay apart until the text is needed. Two %lld placeholders
        // match two 64-bit integers, and filling them in gives the "error.file_size_mismatch 100
        // 99" expected in the table above.
        const L10n::LocalizedString text = IPSWError::fileSizeMismatch(100, 99).description();
        QCOMPARE(text.key, QStringLiteral("error.file_size_mismatch %lld %lld"));
        QCOMPARE(text.arguments, (QVariantList{qlonglong(100), qlonglong(99)}));
        QCOMPARE(QByteArray(IPSWError::httpError(404).what()), QByteArray("error.http 404"));
        // A log line never depends on the language or the hour: a rate limit logs its date.
        const Date resume = Date::fromDateTime(QDateTime(QDate(2026, 3, 10), QTime(16, 45), QTimeZone::utc()));
        // The date is given in UTC and logged in ISO form with a Z, so 16:45 stays 16:45 whatever
        // time zone the machine uses.
        QCOMPARE(QByteArray(IPSWError::rateLimited(resume).what()),
                 QByteArray("error.rate_limited.until 2026-03-10T16:45:00Z"));
        QCOMPARE(QByteArray(IPSWError::rateLimited(std::nullopt).what()), QByteArray("error.rate_limited"));
    }

    // Each case keeps its payload in its own record; the records of other cases are absent.
    void payloadsAreTypedPerCase()
    {
        const IPSWError checksum = IPSWError::checksumMismatch("expected", "actual");
        QCOMPARE(checksum.checksumMismatch()->expected, QStringLiteral("expected"));
        QCOMPARE(checksum.checksumMismatch()->actual, QStringLiteral("actual"));
        // Asking for another case's record gives nothing at all, not a record filled with default
        // values, so callers can use the accessor as a test for the case.
        QVERIFY(!checksum.fileSizeMismatch() && !checksum.httpError() && !checksum.untrustedURL());

        const IPSWError sizes = IPSWError::fileSizeMismatch(100, 99);
        QCOMPARE(sizes.fileSizeMismatch()->expected, 100);
        QCOMPARE(sizes.fileSizeMismatch()->actual, 99);
        QVERIFY(!sizes.checksumMismatch() && !sizes.httpError());

        QCOMPARE(IPSWError::httpError(503).httpError()->statusCode, 503);
        QCOMPARE(IPSWError::untrustedURL("http://x/").untrustedURL()->text, QStringLiteral("http://x/"));
        QVERIFY(!IPSWError::untrustedURL("http://x/").unsafeFilename()); // same payload type, other case
        QCOMPARE(IPSWError::unsafeFilename("a.ipsw").unsafeFilename()->name, QStringLiteral("a.ipsw"));
        // The bare enumerator has another type than the stored reason; wrapping it gives both
        // sides of the comparison the same type.
        QCOMPARE(IPSWError::stagingFailure(StagingFailureReason::diskFull).stagingFailure()->reason,
                 StagingFailureReason(StagingFailureReason::diskFull));
        const Date date = Date::fromUnixSeconds(1'800'000'000);
        QCOMPARE(IPSWError::rateLimited(date).rateLimited()->retryAfter, std::optional(date));
        QVERIFY(IPSWError::rateLimited(std::nullopt).rateLimited()); // the record without a date
        QCOMPARE(IPSWError::rateLimited(std::nullopt).rateLimited()->retryAfter, std::optional<Date>());
        // Cases without data hold std::monostate, so the variant has a defined alternative for
        // them as well.
        QVERIFY(std::holds_alternative<std::monostate>(IPSWError::networkTimeout().payload()));
        QVERIFY(!IPSWError::networkTimeout().rateLimited());
    }

    void rateLimitedWithDate()
    {
        // Passed to description as the current time, so the choice between time alone and full
        // date does not depend on the day the test runs. 17:45 on 10 March is the same day; 08:05
        // on 11 March is not.
        const QDateTime now(QDate(2026, 3, 10), QTime(9, 0));
        const QDateTime laterToday(QDate(2026, 3, 10), QTime(17, 45));
        const QDateTime tomorrow(QDate(2026, 3, 11), QTime(8, 5));

        const L10n::LocalizedString sameDay = IPSWError::rateLimited(Date::fromDateTime(laterToday)).description(now);
        QCOMPARE(sameDay.key, QStringLiteral("error.rate_limited.until %@"));
        QCOMPARE(sameDay.arguments.size(), 1);
        const QString timeOnly = sameDay.arguments.first().toString();
        // The same day shows the time alone, so the year must be missing. Only the minutes are
        // looked for, because the hour may read 17 or 5 depending on the locale.
        QVERIFY2(!timeOnly.contains(QLatin1String("2026")), qPrintable(timeOnly));
        QVERIFY2(timeOnly.contains(QLatin1String("45")), qPrintable(timeOnly));

        const L10n::LocalizedString otherDay = IPSWError::rateLimited(Date::fromDateTime(tomorrow)).description(now);
        QCOMPARE(otherDay.key, QStringLiteral("error.rate_limited.until %@"));
        const QString withDate = otherDay.arguments.first().toString();
        // On another day a bare time would mislead, so the text has to include the date. Year and
        // day are checked separately, since their order differs between locales.
        QVERIFY2(withDate.contains(QLatin1String("2026")) && withDate.contains(QLatin1String("11")),
                 qPrintable(withDate));
        // The minutes of 08:05 must be there too: the date is added to the time and does not
        // replace it.
        QVERIFY2(withDate.contains(QLatin1String("05")), qPrintable(withDate));
        QCOMPARE(IPSWError::rateLimited(Date::fromDateTime(tomorrow)).recoverySuggestion()->key,
                 QStringLiteral("error.recovery.wait_retry"));
    }

    // Two errors are equal only if both the case and the payload match. The order of the values
    // counts, so sizes 1 and 2 differ from 2 and 1. A missing date differs from a present one, and
    // so do dates one second apart.
    void equality()
    {
        QVERIFY(IPSWError::untrustedURL("a") != IPSWError::untrustedURL("b"));
        QVERIFY(IPSWError::untrustedURL("a") == IPSWError::untrustedURL("a"));
        QVERIFY(IPSWError::networkTimeout() == IPSWError::networkTimeout());
        QVERIFY(IPSWError::networkTimeout() != IPSWError::connectionLost());
        QVERIFY(IPSWError::httpError(404) != IPSWError::httpError(405));
        QVERIFY(IPSWError::fileSizeMismatch(1, 2) != IPSWError::fileSizeMismatch(2, 1));
        QVERIFY(IPSWError::stagingFailure(StagingFailureReason::diskFull)
                != IPSWError::stagingFailure(StagingFailureReason::unknown));
        const Date date = Date::fromUnixSeconds(1'800'000'000);
        QVERIFY(IPSWError::rateLimited(std::nullopt) == IPSWError::rateLimited(std::nullopt));
        QVERIFY(IPSWError::rateLimited(date) == IPSWError::rateLimited(date));
        QVERIFY(IPSWError::rateLimited(date) != IPSWError::rateLimited(std::nullopt));
        QVERIFY(IPSWError::rateLimited(date) != IPSWError::rateLimited(date.addingSeconds(1)));
    }

    void everyKeyIsInBothTables()
    {
        // The payloads are arbitrary, as only the keys are looked up. rateLimited appears twice
        // because it uses one key with a date and another without. The list is kept by hand, so a
        // new kind of error has to be added here or its keys go unchecked.
        const QList<IPSWError> every = {
            IPSWError::untrustedURL("u"),
            IPSWError::httpError(1),
            IPSWError::unsafeFilename("n"),
            IPSWError::fileSizeMismatch(1, 2),
            IPSWError::checksumMismatch("a", "b"),
            IPSWError::stagingFailure(StagingFailureReason::unknown),
            IPSWError::rateLimited(std::nullopt),
            IPSWError::rateLimited(Date::now()),
            IPSWError::invalidURL(),
            IPSWError::invalidResponse(),
            IPSWError::noSignedFirmware(),
            IPSWError::downloadDirectoryUnavailable(),
            IPSWError::invalidIntegrityMetadata(),
            IPSWError::missingIntegrityMetadata(),
            IPSWError::invalidFirmwareContainer(),
            IPSWError::unsafeDestination(),
            IPSWError::atomicCommitFailure(),
            IPSWError::fullDiskAccessRequired(),
            IPSWError::networkTimeout(),
            IPSWError::connectionLost(),
        };
        QStringList keys;
        for (const IPSWError& error : every) {
            keys.append(error.description().key);
            // Several errors have no advice, so its key is added only when there is one. Repeated
            // keys are harmless, since each is simply looked up again.
            if (const auto advice = error.recoverySuggestion())
                keys.append(advice->key);
        }
        // The list above contains only the unknown reason, so the texts and advice of all the
        // reasons are gathered here from the enumeration itself.
        for (const StagingFailureReason reason : RawValues::allCases<StagingFailureReason::Case>())
            keys << reason.message().key << reason.recoverySuggestion().key;
        keys.append(FirmwareFilePolicyError(FirmwareFilePolicyError::Kind::fileChanged).description().key);
        // Guards against an enumeration that comes back empty or nearly so. The list gives 20
        // descriptions and 12 pieces of advice, and the policy error one more, which makes 33
        // keys; passing 40 takes at least four staging reasons with two keys each.
        QVERIFY(keys.size() > 40);

        for (const QString& language : {QStringLiteral("en"), QStringLiteral("it")}) {
            // The leading colon is Qt's resource path, so the tables come from resources built
            // into the program and not from a folder on disk.
            const L10n::StringsTable table =
                L10n::StringsTable::load(QStringLiteral(":/l10n/%1/Downloads.strings").arg(language));
            // Parse errors are reported before any lookup; otherwise a damaged table would show up
            // as a puzzling missing key.
            QVERIFY2(table.errors().isEmpty(), qPrintable(table.errors().join(QLatin1Char('\n'))));
            for (const QString& key : keys)
                QVERIFY2(table.contains(key), qPrintable(language + QLatin1String(": ") + key));
        }
    }

    void thrownAsItsOwnType()
    {
        try {
            // Thrown by value and caught as a reference to std::exception, so the object keeps its
            // full type.
            throw IPSWError::stagingFailure(StagingFailureReason::readOnlyVolume);
        } catch (const std::exception& caught) {
            const auto* error = dynamic_cast<const IPSWError*>(&caught);
            // The cast gives null if the type was lost on the way. QVERIFY leaves the function in
            // that case, before the pointer is used below.
            QVERIFY(error);
            QCOMPARE(error->kind(), IPSWError::Kind::stagingFailure);
            QCOMPARE(error->stagingFailure()->reason, StagingFailureReason(StagingFailureReason::readOnlyVolume));
        }
    }
};

VELTRANE_GUILESS_TEST_MAIN(IPSWErrorTest)
#include "tst_ipswerror.moc"

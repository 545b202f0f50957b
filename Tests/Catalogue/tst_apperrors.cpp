/*
 * Raises a range of typed errors from across the program and checks that a single handler for
 * their common base gets the right texts from each. The data function fills a table in which a row
 * pairs a throwing callable with the expected strings, and the test function runs once per row.
 * Each row is checked in two passes on the same caught object: first in key-echo mode, then with
 * Italian preferred. The language settings in L10n are global, so the second pass has to put them
 * back before the next row runs.
 */
#include "Catalogue/AppleDBError.h"
#include "Devices/ProcessLaunchError.h"
#include "Downloads/FirmwareFilePolicyError.h"
#include "Model/FileOperationError.h"
#include "Model/IPSWError.h"
#include "Model/PersistedStateCodecError.h"
#include "Support/L10n/L10n.h"
#include "Support/Problems/AppError.h"
#include "Support/TestProgram/TestMain.h"

#include <QScopeGuard>
#include <QTest>

#include <functional>

using Throw = std::function<void()>;
// Qt Test keeps table cells by meta-type, so the callable must be declared as one before it can be
// a column type.
Q_DECLARE_METATYPE(Throw)

// Every typed error a window may show is caught as one AppError: its texts and problem
// code come through the base, and its log line never depends on the language.
class AppErrorsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // With echo on, a localized text comes out as its key plus arguments, so the expected strings
    // below don't depend on any translation's wording.
    void initTestCase() { L10n::setKeyEchoMode(true); }
    void cleanupTestCase() { L10n::setKeyEchoMode(false); }

    void oneCatchShowsEveryError_data()
    {
        // The cell holds a callable, not an error object, because the rows throw unrelated
        // concrete types; a real throw also exercises the conversion to the base in the handler.
        QTest::addColumn<Throw>("raise");
        QTest::addColumn<QString>("description"); // in key-echo mode
        QTest::addColumn<QString>("recovery");    // empty: none
        QTest::addColumn<QString>("problemCode"); // empty: none
        QTest::addColumn<QString>("log");
        QTest::addColumn<bool>("plainText"); // the same text in every language

        // The argument follows the key: status 403 gives "error.http 403". This is the one row
        // that expects a problem code.
        QTest::newRow("IPSWError") << Throw([] { throw IPSWError::httpError(403); }) << "error.http 403" << ""
                                   << "ownEndpointRejectedRequest" << "error.http 403" << false;
        QTest::newRow("IPSWError with advice")
            << Throw([] { throw IPSWError::stagingFailure(StagingFailureReason::readOnlyVolume); })
            << "error.staging.read_only" << "error.recovery.read_only" << "" << "error.staging.read_only" << false;
        // The log names the case, which the shared description hides.
        QTest::newRow("FirmwareFilePolicyError")
            << Throw([] { throw FirmwareFilePolicyError(FirmwareFilePolicyError::Kind::symbolicLink); })
            << "error.unsafe_firmware_file" << "" << "" << "symbolicLink" << false;
        QTest::newRow("AppleDBError") << Throw([] { throw AppleDBError::notFound(); }) << "appledb.error.not_found"
                                      << ""
                                      << "" << "appledb.error.not_found" << false;
        // The expected text is the message followed by the path in parentheses, with no key in it,
        // hence the true flag.
        QTest::newRow("FileOperationError of the catalogue snapshot")
            << Throw([] { throw FileOperationError("/c/catalog-v1.json", "cannot create the folder /c"); })
            << "cannot create the folder /c (/c/catalog-v1.json)" << "" << ""
            << "cannot create the folder /c (/c/catalog-v1.json)" << true;
        // A path is data, never a format: its '%' signs stay as they are.
        QTest::newRow("FileOperationError of the state, with % in the path")
            << Throw([] { throw FileOperationError("/s/a%20b%@%lld/state.json", "disk on fire"); })
            << "disk on fire (/s/a%20b%@%lld/state.json)" << "" << "" << "disk on fire (/s/a%20b%@%lld/state.json)"
            << true;
        QTest::newRow("ProcessLaunchError")
            << Throw([] { throw ProcessLaunchError(QStringLiteral("execve: No such file")); }) << "execve: No such file"
            << "" << "" << "execve: No such file" << true;
        QTest::newRow("PersistedStateCodecError")
            << Throw([] { throw PersistedStateCodecError::unsupportedSchemaVersion(3); })
            << "Unsupported persisted-state schema version: 3." << "" << ""
            << "Unsupported persisted-state schema version: 3." << true;
    }

    void oneCatchShowsEveryError()
    {
        QFETCH(Throw, raise);
        QFETCH(QString, description);
        QFETCH(QString, recovery);
        QFETCH(QString, problemCode);
        QFETCH(QString, log);
        QFETCH(bool, plainText);

        try {
            raise();
            // Without this, a callable that returned normally would skip the handler and the row
            // would pass with nothing compared.
            QFAIL("nothing was thrown");
        } catch (const AppError& error) {
            QCOMPARE(error.errorDescription(), description);
            // An absent suggestion becomes a null QString, which compares equal to the empty cell
            // in the table.
            QCOMPARE(error.recoverySuggestionText().value_or(QString()), recovery);
            const std::optional<ProblemCode> code = error.problemCode();
            QCOMPARE(code ? RawValues::text(*code) : QString(), problemCode);
            QCOMPARE(QString::fromUtf8(error.what()), log);

            // In a real language the keys turn into words; the log line and plain texts stay.
            L10n::setKeyEchoMode(false);
            L10n::setPreferredLanguages({QStringLiteral("it")});
            // A failing QCOMPARE leaves the function early, so the restore is tied to scope exit;
            // otherwise later rows would run in Italian without echo and fail for the wrong
            // reason.
            const auto restore = qScopeGuard([] {
                L10n::setPreferredLanguages({QStringLiteral("en")});
                L10n::setKeyEchoMode(true);
            });
            QCOMPARE(QString::fromUtf8(error.what()), log);
            // The error was built while echo was on, so a row flagged false passes only if
            // errorDescription() follows the current language when called.
            if (plainText)
                QCOMPARE(error.errorDescription(), description);
            else
                QVERIFY2(error.errorDescription() != description, qPrintable(error.errorDescription()));
        }
    }
};

VELTRANE_GUILESS_TEST_MAIN(AppErrorsTest)
#include "tst_apperrors.moc"

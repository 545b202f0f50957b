/*
 * Pins two kinds of text that end up in problem reports: the names of the ProblemCode values and
 * the one-line descriptions of JSON decoding errors. The names are checked in both directions,
 * from code to text and back. The descriptions are checked for hand-built errors of several kinds,
 * for one raised by the real JSON reader, and for exceptions that are not decoding errors. The
 * expected strings are written out literally, so any change of wording, order or length limit
 * shows up here.
 */
#include "Diagnostics/DecodingErrorDescription.h"
#include "Support/Fixtures/Printers.h"
#include "Support/Json/DecodingError.h"
#include "Support/Json/JsonReader.h"
#include "Support/Problems/ProblemCode.h"
#include "Support/TestProgram/TestMain.h"

#include <QTest>

#include <stdexcept>

using Json::CodingKey;
using Json::DecodingError;

// Most slots compare exact strings. The data-driven ones take their inputs from the slot of the
// same name ending in _data.
class tst_ProblemCodes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyCodeHasItsIdentifierAsName_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("name");
        // The order matters: each name is paired with its index here, and the test looks up the
        // code at that index in allCases. A code that is added, removed or moved needs the same
        // change in this list and in the count below.
        const char* names[] = {
            "catalogueUndecodable",      "catalogueSourceUnavailable", "catalogueUnusableReference",
            "integrityMetadataUnusable", "artifactChecksumMismatch",   "artifactSizeMismatch",
            "artifactContainerInvalid",  "artifactDestinationChanged", "ownEndpointRejectedRequest",
            "updateManifestUndecodable", "updateManifestInvalid",      "updateInstallerDigestMismatch",
            "updateInstallerRejected",   "persistedStateUnreadable",   "persistedStateSelfCheckFailed",
            "persistedStateImpossible",  "keychainUnexpectedStatus",   "keychainValueCorrupt",
            "catalogLoadStalled",
        };
        int position = 0;
        for (const char* name : names) {
            QTest::newRow(name) << position << QString::fromLatin1(name);
            ++position;
        }
    }
    void everyCodeHasItsIdentifierAsName()
    {
        QFETCH(int, position);
        QFETCH(QString, name);
        // Without the count, a code appended at the end would go unnoticed, because no row would
        // cover it. It also ensures that positions 0 to 18 exist before at() is called.
        QCOMPARE(RawValues::allCases<ProblemCode>().size(), 19);
        const ProblemCode code = RawValues::allCases<ProblemCode>().at(position);
        QCOMPARE(RawValues::text(code), name);
        // Parsing the name has to give the same code again, so text stored or sent under a name
        // can be matched to its code.
        QCOMPARE(RawValues::parse<ProblemCode>(name), std::optional<ProblemCode>(code));
    }

    void unknownNamesAreNoCode()
    {
        // Differs from a real name only in the case of its first letter, which shows that matching
        // is case-sensitive.
        QCOMPARE(RawValues::parse<ProblemCode>(QStringLiteral("CatalogueUndecodable")), std::nullopt);
        QCOMPARE(RawValues::parse<ProblemCode>(QString()), std::nullopt);
    }

    // All rows share one path, so they differ only in how each kind is worded. The debug text "x"
    // is absent from the expected output of its rows; only the data corrupted row, which has no
    // type or key to name, shows its debug text.
    void describesEachDecodingFailure_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("expectedTypeOrKey");
        QTest::addColumn<QString>("debug");
        QTest::addColumn<QString>("text");
        // The kind travels through the table as an int, which Qt Test can store without a metatype
        // declaration for the enum.
        const auto K = [](DecodingError::Kind kind) { return int(kind); };
        QTest::newRow("type mismatch") << K(DecodingError::Kind::typeMismatch) << "String" << "x"
                                       << "typeMismatch: expected String at devices.[2].identifier";
        // Only the part after the dot is printed, so "Swift.Int64" becomes "Int64".
        QTest::newRow("qualified type name") << K(DecodingError::Kind::typeMismatch) << "Swift.Int64" << "x"
                                             << "typeMismatch: expected Int64 at devices.[2].identifier";
        QTest::newRow("value not found") << K(DecodingError::Kind::valueNotFound) << "Int64" << "x"
                                         << "valueNotFound: Int64 at devices.[2].identifier";
        QTest::newRow("key not found") << K(DecodingError::Kind::keyNotFound) << "buildid" << "x"
                                       << "keyNotFound: buildid at devices.[2].identifier";
        QTest::newRow("data corrupted") << K(DecodingError::Kind::dataCorrupted) << "" << "Bad URL."
                                        << "dataCorrupted at devices.[2].identifier: Bad URL.";
    }
    void describesEachDecodingFailure()
    {
        QFETCH(int, kind);
        QFETCH(QString, expectedTypeOrKey);
        QFETCH(QString, debug);
        QFETCH(QString, text);
        // Members are joined with dots and an index is put in brackets, which gives
        // "devices.[2].identifier".
        const Json::CodingPath path{CodingKey::member(QStringLiteral("devices")), CodingKey::index(2),
                                    CodingKey::member(QStringLiteral("identifier"))};
        const auto k = DecodingError::Kind(kind);
        // One table column serves two constructor arguments. For a missing key the text goes in as
        // the key, with the type left empty; for other kinds it goes in as the expected type.
        const DecodingError error = k == DecodingError::Kind::keyNotFound
            ? DecodingError(k, path, debug, QString(), expectedTypeOrKey)
            : DecodingError(k, path, debug, expectedTypeOrKey);
        QCOMPARE(describeDecodingError(error), text);
    }

    void pathsRootAndIndexes()
    {
        // An empty path has nothing to join, so "(root)" takes its place.
        QCOMPARE(describeDecodingError(DecodingError::dataCorrupted({}, QStringLiteral("The data isn't valid JSON."))),
                 QStringLiteral("dataCorrupted at (root): The data isn't valid JSON."));
        const Json::CodingPath path{CodingKey::member(QStringLiteral("items")), CodingKey::index(0),
                                    CodingKey::member(QStringLiteral("name"))};
        QCOMPARE(describeDecodingError(DecodingError::typeMismatch(QStringLiteral("String"), path, QString())),
                 QStringLiteral("typeMismatch: expected String at items.[0].name"));
    }

    // The limit applies to the debug text alone, not to the prefix in front of it: 250 letters
    // come out as 200, while 199 come out whole.
    void debugTextIsCutAt200Characters()
    {
        const QString longText(250, QLatin1Char('d'));
        QCOMPARE(describeDecodingError(DecodingError::dataCorrupted({}, longText)),
                 QStringLiteral("dataCorrupted at (root): ") + QString(200, QLatin1Char('d')));
        const QString shorter(199, QLatin1Char('e'));
        QCOMPARE(describeDecodingError(DecodingError::dataCorrupted({}, shorter)),
                 QStringLiteral("dataCorrupted at (root): ") + shorter);
        // Characters, not code units: an emoji outside the BMP is never cut in half.
        const QString emoji =
            QString(199, QLatin1Char('f')) + QString::fromUtf8("\xF0\x9F\x98\x80") + QStringLiteral("gg");
        // The 200 characters kept are 199 letters and the emoji. The emoji takes two UTF-16 units,
        // so the expected part is 201 units long and the two letters after it are dropped. Cutting
        // at 200 units would leave half of a surrogate pair.
        QCOMPARE(describeDecodingError(DecodingError::dataCorrupted({}, emoji)),
                 QStringLiteral("dataCorrupted at (root): ") + emoji.left(201));
    }

    void aRealReaderFailureIsDescribed()
    {
        try {
            // The third device holds a number where a string is asked for, so the reader itself
            // has to build the error and the path, index included.
            Json::JsonReader::parse(R"({"devices":[{},{},{"identifier":7}]})").at("devices").at(2).string("identifier");
            QFAIL("expected a decoding error");
        } catch (const DecodingError& error) {
            // Only the start and the end are compared, which leaves the reader free in how it
            // names the expected type.
            QVERIFY2(describeDecodingError(error).startsWith(QLatin1String("typeMismatch: expected ")),
                     qPrintable(describeDecodingError(error)));
            QVERIFY(describeDecodingError(error).endsWith(QLatin1String(" at devices.[2].identifier")));
        }
    }

    void otherErrorsAreUnknown()
    {
        QCOMPARE(describeDecodingError(std::runtime_error("boom")), QStringLiteral("unknown decoding error"));
        // The static type is now the base class, so the description has to go by the object's
        // dynamic type to recognise a decoding error.
        const std::exception& asBase = DecodingError::dataCorrupted({}, QStringLiteral("x"));
        QCOMPARE(describeDecodingError(asBase), QStringLiteral("dataCorrupted at (root): x"));
    }
};

VELTRANE_GUILESS_TEST_MAIN(tst_ProblemCodes)
#include "tst_problemcodes.moc"

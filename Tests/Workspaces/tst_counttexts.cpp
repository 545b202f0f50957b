// The counts the windows show, with the real tables of both languages: one of a thing reads
// in the singular, any other count in the plural, and no text falls back to English.

#include "Model/LockedByteCountFormatter.h"
#include "Support/L10n/L10n.h"
#include "Support/TestProgram/TestMain.h"
#include "Workspaces/Library/LibraryAuditPanel.h"
#include "Workspaces/Library/LibraryCellLayout.h"
#include "Workspaces/Library/LibraryPresentation.h"
#include "Workspaces/Plans/PlanPresentation.h"

#include <QtTest>

namespace {

// Every count text under test for `n` things, in a fixed order.
QStringList countTexts(int n)
{
    // The order of the texts must match the expected lists of singularForOneThing, which are
    // compared entry by entry. For 1 or 2 things there are six: the count label, the button title,
    // the two audit result lines, the plan progress and the card summary.
    QStringList texts;
    texts << LibraryPresentation::countLabel(n, n);

    LibraryAuditDisplay::Inputs audit;
    audit.fileCount = n;
    LibraryAuditSummary summary;
    summary.verified = n;
    // Verified and unverifiable are both set to n, so that one summary yields both result lines,
    // the intact one and the one for files that could not be checked.
    summary.unverifiable = n;
    audit.summary = summary;
    const LibraryAuditDisplay shown = LibraryAuditDisplay::make(audit);
    texts << shown.buttonTitle;
    for (const LibraryAuditDisplay::Line& line : shown.results)
        texts << line.text;

    PlanStatus status;
    // Each file gets its own name, f0.ipsw, f1.ipsw and so on. None is marked as present, which is
    // why the progress text starts with 0, as in "0 of 2 files in the library".
    for (int i = 0; i < n; ++i) {
        PlanFile file;
        file.fileName = QStringLiteral("f%1.ipsw").arg(i);
        status.files << file;
    }
    texts << PlanPresentation::planProgress(status).text;
    // No size is set here, so the summary ends with the text for 0 bytes, which the expected lists
    // hold as "<size>".
    PlanPreview preview;
    preview.releaseVersion = QStringLiteral("18.2");
    preview.devices = n;
    preview.files = n;
    texts << PlanPresentation::templateCardForm(PlanTemplate::latestIPhone, preview, false, false).summary;
    return texts;
}

} // namespace

class CountTextsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // With key echo on, the texts would be translation keys and not the sentences compared
        // here.
        L10n::setKeyEchoMode(false);
        // Recording has to be on before a text is made, or takeMissingKeys would have nothing to
        // report.
        L10n::Localizer::shared().setRecordingMissingKeys(true);
    }
    void cleanup()
    {
        L10n::Localizer::shared().setRecordingMissingKeys(false);
        // The last row of singularForOneThing leaves Italian set.
        // noCleanClaimWhenNothingWasChecked picks no language itself and compares an English
        // sentence, so it depends on this reset.
        L10n::setPreferredLanguages({QStringLiteral("en")});
    }

    void singularForOneThing_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("count");
        QTest::addColumn<QStringList>("expected");
        // "<size>": the size text of 0 bytes in the language under test.
        const QString zero = QStringLiteral("<size>");
        QTest::newRow("en 1") << "en" << 1
                              << QStringList{"1 file",
                                             "Check 1 File",
                                             "1 file is intact.",
                                             "1 file could not be checked.",
                                             "0 of 1 file in the library",
                                             "1 device · 1 file · " + zero};
        QTest::newRow("en 2") << "en" << 2
                              << QStringList{"2 files",
                                             "Check 2 Files",
                                             "All 2 files are intact.",
                                             "2 files could not be checked.",
                                             "0 of 2 files in the library",
                                             "2 devices · 2 files · " + zero};
        QTest::newRow("it 1") << "it" << 1
                              << QStringList{"1 file",
                                             "Verifica 1 file",
                                             "1 file è integro.",
                                             "1 file non si è potuto verificare.",
                                             "0 di 1 file nella libreria",
                                             "1 dispositivo · 1 file · " + zero};
        // "file" has the same form for one and for many in Italian, so the difference shows in the
        // verb and adjective: "è integro" for 1, "sono integri" for 2.
        QTest::newRow("it 2") << "it" << 2
                              << QStringList{"2 file",
                                             "Verifica 2 file",
                                             "Tutti i 2 file sono integri.",
                                             "2 file non si sono potuti verificare.",
                                             "0 di 2 file nella libreria",
                                             "2 dispositivi · 2 file · " + zero};
    }
    void singularForOneThing()
    {
        QFETCH(QString, language);
        QFETCH(int, count);
        QFETCH(QStringList, expected);
        L10n::setPreferredLanguages({language});
        // The data function runs before a row has chosen its language, so the size text can be
        // filled in only here, after setPreferredLanguages.
        expected.replaceInStrings(QStringLiteral("<size>"), FirmwareStorage::byteCountFormatter().string(0));
        QCOMPARE(countTexts(count), expected);
        // A matching text is not enough: a key missing from the table of this language fails the
        // row as well.
        QCOMPARE(L10n::Localizer::shared().takeMissingKeys(), QStringList());
    }

    // Nothing verified and a file that could not be checked: no "all 0 files are intact".
    void noCleanClaimWhenNothingWasChecked()
    {
        LibraryAuditDisplay::Inputs audit;
        // Only unverifiable is set; verified keeps its initial value.
        audit.fileCount = 1;
        LibraryAuditSummary summary;
        summary.unverifiable = 1;
        audit.summary = summary;
        const LibraryAuditDisplay shown = LibraryAuditDisplay::make(audit);
        // The size is compared first because first() must not be called on an empty list, and a
        // failed QCOMPARE leaves the test at once.
        QCOMPARE(shown.results.size(), 1);
        QCOMPARE(shown.results.first().text, QStringLiteral("1 file could not be checked."));
    }
};

VELTRANE_TEST_MAIN(CountTextsTest)
#include "tst_counttexts.moc"

// The version and build readers of restore file names.

#include "Model/RestoreFileName.h"
#include "Support/TestProgram/TestMain.h"

#include <QTest>

// The rows treat a name as parts between underscores. The first part is never taken as the
// version, a version needs a dot, and without a version no build is returned either.
class RestoreFileNameTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsVersionAndBuild_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("version"); // "-": none
        QTest::addColumn<QString>("build");   // "-": none
        QTest::newRow("restore") << "iPhone15,2_17.1_21B80_Restore.ipsw" << "17.1" << "21B80";
        QTest::newRow("mac") << "UniversalMac_14.1_23B74_Restore.ipsw" << "14.1" << "23B74";
        QTest::newRow("words before the version")
            << "iPad_64bit_TouchID_ASTC_16.7.2_20H115_Restore.ipsw" << "16.7.2" << "20H115";
        QTest::newRow("no build") << "iPhone15,2_17.1.ipsw" << "17.1" << "-";
        QTest::newRow("pre-release build") << "iPhone15,2_17.2_21C5029g_Restore.ipsw" << "17.2" << "21C5029g";
        QTest::newRow("word after the version") << "iPhone15,2_17.2_Restore.ipsw" << "17.2" << "-";
        QTest::newRow("version without a dot") << "iPhone_17_21A329_Restore.ipsw" << "-" << "-";
        // Only the lower-case extension is removed, so the part stays "17.1.IPSW" and its letters
        // rule it out.
        QTest::newRow("upper-case extension stays") << "iPhone15,2_17.1.IPSW" << "-" << "-";
        // Here the extension clings to "Restore", a part neither reader needs.
        QTest::newRow("upper-case extension after the build")
            << "iPhone15,2_17.1_21B80_Restore.IPSW" << "17.1" << "21B80";
        QTest::newRow("no underscore") << "17.1.ipsw" << "-" << "-";
        QTest::newRow("product type never taken") << "17.1_Restore.ipsw" << "-" << "-";
        QTest::newRow("build with a dot") << "iPhone15,2_17.1_21B.80_Restore.ipsw" << "17.1" << "-";
        // A build needs digits and a letter: "2134" has no letter, "Restore" has no digit.
        QTest::newRow("build digits only") << "iPhone15,2_17.1_2134_Restore.ipsw" << "17.1" << "-";
        // Doubled and trailing underscores leave empty parts, which must not hide the build.
        QTest::newRow("empty parts dropped") << "iPhone15,2__17.1__21B80_.ipsw" << "17.1" << "21B80";
        QTest::newRow(".ipsw removed inside") << "iPhone15,2_17.1.ipsw_21B80" << "17.1" << "21B80";
        // Arabic-Indic digits count as digits, and the version comes back as written.
        QTest::newRow("other digits") << QString::fromUtf8("iPhone_١٧.١_21B80") << QString::fromUtf8("١٧.١") << "21B80";
        QTest::newRow("empty") << "" << "-" << "-";
    }
    void readsVersionAndBuild()
    {
        QFETCH(QString, fileName);
        QFETCH(QString, version);
        QFETCH(QString, build);
        // A reader that finds nothing yields "-", matching the table's mark, so one comparison
        // covers both outcomes.
        QCOMPARE(RestoreFileName::version(fileName).value_or(QStringLiteral("-")), version);
        QCOMPARE(RestoreFileName::buildID(fileName).value_or(QStringLiteral("-")), build);
    }
};

VELTRANE_APPLESS_TEST_MAIN(RestoreFileNameTest)
#include "tst_restorefilename.moc"

/*
 * Checks when a change of language calls for a relaunch, and what the compact picker stores. The
 * first tests call LanguageOptions directly; the others run a picker over in-memory settings with
 * the launch language passed in as text. A choice is followed into two stored values, the
 * preference and the AppleLanguages override, and on to the relaunch button.
 */
#include "Support/Fixtures/RecordingRelauncher.h"
#include "Support/Window/SettingsFixture.h"

#include "Onboarding/CompactLanguagePicker.h"
#include "Onboarding/LanguageOptions.h"
#include "Shell/Kit/ThemedLinkButton.h"
#include "Support/L10n/L10n.h"
#include "Support/TestProgram/TestMain.h"

#include <QComboBox>
#include <QTest>

// Lets the enum travel in a QVariant, as the test table and the item data of the pop-up need.
Q_DECLARE_METATYPE(AppLanguage)

namespace {

// Picks an option of the pop-up as the user does.
void pickLanguage(QComboBox* comboBox, AppLanguage language)
{
    for (int i = 0; i < comboBox->count(); ++i) {
        if (comboBox->itemData(i, Qt::UserRole).value<AppLanguage>() == language) {
            comboBox->setCurrentIndex(i);
            // QComboBox emits activated only for a choice made by the user, not for
            // setCurrentIndex(), so the signal is sent by hand. It is sent even when the index
            // stays the same, as when a user picks the current option again.
            Q_EMIT comboBox->activated(i);
            return;
        }
    }
    // QFAIL marks the test as failed but returns only from this helper; the calling test runs on.
    QFAIL("no such option");
}

} // namespace

class tst_LanguagePickers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { L10n::setKeyEchoMode(true); }

    // The region is ignored, so English under en-GB needs no relaunch, while Italian under en
    // does. The system option asks for none in either row, even under German, which the picker
    // does not offer.
    void relaunchNeeded_data()
    {
        QTest::addColumn<AppLanguage>("chosen");
        QTest::addColumn<QString>("launch");
        QTest::addColumn<bool>("needed");
        QTest::newRow("English in English") << AppLanguage::english << "en" << false;
        QTest::newRow("Italian in English") << AppLanguage::italian << "en" << true;
        QTest::newRow("English in British English") << AppLanguage::english << "en-GB" << false;
        QTest::newRow("Italian in Italian (Italy)") << AppLanguage::italian << "it-IT" << false;
        QTest::newRow("English in Italian") << AppLanguage::english << "it" << true;
        QTest::newRow("system in Italian") << AppLanguage::system << "it" << false;
        QTest::newRow("system in German") << AppLanguage::system << "de" << false;
        QTest::newRow("Italian in German") << AppLanguage::italian << "de" << true;
    }

    void relaunchNeeded()
    {
        QFETCH(AppLanguage, chosen);
        QFETCH(QString, launch);
        QFETCH(bool, needed);
        QCOMPARE(LanguageOptions::relaunchNeeded(chosen, launch), needed);
    }

    // The first entry of the list decides, and without a usable one the result is en. The running
    // language depends on the machine, so it is only compared with itself.
    void launchLanguage()
    {
        QCOMPARE(LanguageOptions::launchLanguage({}), QStringLiteral("en"));
        QCOMPARE(LanguageOptions::launchLanguage({QString()}), QStringLiteral("en"));
        QCOMPARE(LanguageOptions::launchLanguage({"it", "en"}), QStringLiteral("it"));
        QCOMPARE(LanguageOptions::runningLanguage(), LanguageOptions::runningLanguage());
    }

    // The two languages go by their own names even with key echo on; only the system row is a
    // translated text.
    void optionRows()
    {
        SettingsFixture fixture;
        RecordingRelauncher relauncher;
        CompactLanguagePicker picker(fixture.settings(), relauncher, QStringLiteral("en"));
        QComboBox* comboBox = picker.comboBox();
        QCOMPARE(comboBox->count(), 3);
        QCOMPARE(comboBox->itemText(0), QStringLiteral("settings.language.system"));
        QCOMPARE(comboBox->itemText(1), QStringLiteral("English"));
        QCOMPARE(comboBox->itemText(2), QStringLiteral("Italiano"));
        QCOMPARE(comboBox->currentIndex(), 0);
    }

    void choosingStoresAndOverridesTheLanguage()
    {
        SettingsFixture fixture;
        RecordingRelauncher relauncher;
        CompactLanguagePicker picker(fixture.settings(), relauncher, QStringLiteral("en"));
        const QString apple = QStringLiteral("AppleLanguages");

        pickLanguage(picker.comboBox(), AppLanguage::italian);
        QCOMPARE(fixture.settings().preferredLanguage(), AppLanguage::italian);
        // The preference is stored as a word, italian, while the override holds a list with the
        // language code, it.
        QCOMPARE(fixture.defaults().value(QStringLiteral("preferredLanguage")), std::optional<QVariant>("italian"));
        QCOMPARE(fixture.defaults().value(apple).value_or(QVariant()).toStringList(), QStringList{"it"});
        QVERIFY(picker.isRelaunchShown());

        // The app was launched in English, so going back to it hides the button, yet the override
        // stays written as en.
        pickLanguage(picker.comboBox(), AppLanguage::english);
        QCOMPARE(fixture.defaults().value(apple).value_or(QVariant()).toStringList(), QStringList{"en"});
        QVERIFY(!picker.isRelaunchShown());

        pickLanguage(picker.comboBox(), AppLanguage::system);
        // Choosing the system language removes the key altogether; an empty list left behind would
        // not equal nullopt.
        QCOMPARE(fixture.defaults().value(apple), std::nullopt);
        QVERIFY(!picker.isRelaunchShown());
    }

    // The preference is set before the picker exists and the log is cleared after, so only writes
    // made by the pick count. pickLanguage() still sends activated, so this covers the picker's
    // answer to a repeated choice.
    void theSameOptionWritesNothing()
    {
        SettingsFixture fixture;
        fixture.settings().setPreferredLanguage(AppLanguage::italian);
        RecordingRelauncher relauncher;
        CompactLanguagePicker picker(fixture.settings(), relauncher, QStringLiteral("it"));
        fixture.defaults().clearWrites();
        pickLanguage(picker.comboBox(), AppLanguage::italian);
        QVERIFY(fixture.defaults().writes().isEmpty());
        QVERIFY(!picker.isRelaunchShown());
    }

    // The refused request is still counted, and the button stays so that the user can try again.
    void relaunchButtonRelaunches()
    {
        SettingsFixture fixture;
        RecordingRelauncher relauncher;
        relauncher.accepts = false; // could not be arranged: nothing else happens
        CompactLanguagePicker picker(fixture.settings(), relauncher, QStringLiteral("en-GB"));
        pickLanguage(picker.comboBox(), AppLanguage::italian);
        QVERIFY(picker.isRelaunchShown());
        picker.relaunchButton()->click();
        QCOMPARE(relauncher.requests, 1);
        QVERIFY(picker.isRelaunchShown());
    }
};

VELTRANE_TEST_MAIN(tst_LanguagePickers)
#include "tst_languagepickers.moc"

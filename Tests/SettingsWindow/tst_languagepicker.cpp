/*
 * Drives the language picker by changing the stored language and watches whether the relaunch row
 * appears. The third constructor argument is a language code, and the row shows once the stored
 * choice departs from it. The relauncher only records requests, so a click can be counted.
 */
#include "Support/Fixtures/RecordingRelauncher.h"
#include "Support/Window/SettingsFixture.h"
#include "Support/Window/WindowHarness.h"

#include "SettingsWindow/LanguagePicker.h"
#include "Support/L10n/L10n.h"
#include "Support/TestProgram/TestMain.h"

#include <QComboBox>
#include <QPushButton>
#include <QTest>

using namespace WindowHarness;

class tst_LanguagePicker : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void relaunchRowFollowsTheChoice()
    {
        L10n::setKeyEchoMode(true);
        SettingsFixture fixture;
        RecordingRelauncher relauncher;
        LanguagePicker picker(fixture.settings(), relauncher, QStringLiteral("en"));
        QCOMPARE(picker.comboBox()->count(), 3);
        QVERIFY(!picker.isRelaunchRowShown());
        // Set on the settings object instead of the combo box, so the picker has to follow a
        // change it did not make itself.
        fixture.settings().setPreferredLanguage(AppLanguage::italian);
        QVERIFY(picker.isRelaunchRowShown());
        QCOMPARE(picker.comboBox()->currentText(), QStringLiteral("Italiano"));
        picker.relaunchButton()->click();
        QCOMPARE(relauncher.requests, 1);
        // Goes back to the system choice, which withdraws the offer even though a relaunch was
        // already requested.
        fixture.settings().setPreferredLanguage(AppLanguage::system);
        QVERIFY(!picker.isRelaunchRowShown());
    }

    void worksFromTheKeyboard()
    {
        SettingsFixture fixture;
        RecordingRelauncher relauncher;
        LanguagePicker picker(fixture.settings(), relauncher, QStringLiteral("en"));
        picker.resize(560, 120);
        picker.show();
        VERIFY_NO_PROBLEMS(checkBoundControls(&picker, fixture.defaults()));
    }

    void gallery()
    {
        SettingsFixture fixture;
        RecordingRelauncher relauncher;
        fixture.settings().setPreferredLanguage(AppLanguage::italian);
        VERIFY_NO_PROBLEMS(
            renderEveryLook(QStringLiteral("settings-language-picker"), QSize(560, 110), [&](const Look&) {
                // The code "de" differs from the stored Italian, the same kind of mismatch that
                // brings up the row in the first test.
                return new LanguagePicker(fixture.settings(), relauncher, QStringLiteral("de"));
            }));
    }
};

VELTRANE_TEST_MAIN(tst_LanguagePicker)
#include "tst_languagepicker.moc"

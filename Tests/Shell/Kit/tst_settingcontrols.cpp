/*
 * Ties real controls to a settings object and checks both directions: a change to the setting
 * appears in the control, and an action on the control reaches the setting. The defaults behind
 * the settings record their writes, which lets the tests tell one write from two. A fresh fixture
 * is made before each test, so no stored value carries over. The switch itself is tested first,
 * without any settings.
 */
#include "Support/Window/SettingsFixture.h"
#include "Support/Window/WindowHarness.h"

#include "Settings/AutoInstallerSettings.h"
#include "Shell/Kit/SettingBinding.h"
#include "Shell/Kit/ToggleSwitch.h"
#include "Support/L10n/L10n.h"
#include "Support/TestProgram/TestMain.h"

#include <QAccessible>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>

// The kit's switch and the bindings that tie controls to the settings object.
class tst_SettingControls : public QObject
{
    Q_OBJECT

    std::unique_ptr<SettingsFixture> m_fixture;

    // Usable only inside a test, because init() creates the fixture that both accessors reach
    // into.
    AppSettings& settings() { return m_fixture->settings(); }
    RecordingUserDefaults& defaults() { return m_fixture->defaults(); }

private Q_SLOTS:
    void initTestCase() { L10n::setKeyEchoMode(true); }
    // Runs before each test function. Assigning the new fixture destroys the previous one, so
    // references from an earlier test must not be kept.
    void init() { m_fixture = std::make_unique<SettingsFixture>(); }

    void theSwitchTogglesFromTheKeyboardOnlyWhileEnabled()
    {
        ToggleSwitch toggle;
        toggle.show();
        QVERIFY(QTest::qWaitForWindowExposed(&toggle));
        // Strong focus means that the switch can be reached with Tab as well as by clicking.
        QCOMPARE(toggle.focusPolicy(), Qt::StrongFocus);
        QTest::keyClick(&toggle, Qt::Key_Space);
        QVERIFY(toggle.isChecked());
        QTest::mouseClick(&toggle, Qt::LeftButton);
        QVERIFY(!toggle.isChecked());
        toggle.setEnabled(false);
        QTest::keyClick(&toggle, Qt::Key_Space);
        QTest::mouseClick(&toggle, Qt::LeftButton);
        QVERIFY(!toggle.isChecked());
        // Nothing to press for assistive technology either.
        QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(&toggle);
        QVERIFY(spoken->actionInterface());
        // The interface stays present while the switch is disabled, but its list of actions is
        // empty.
        QVERIFY(spoken->actionInterface()->actionNames().isEmpty());
    }

    // A change made elsewhere shows in the same control and writes nothing back; a user
    // action writes through the setter once.
    void aBindingShowsChangesAndWritesActions()
    {
        QComboBox theme;
        // The items follow the order of the theme list, which is what makes index 1 the forest
        // theme further down.
        for (AppTheme value : RawValues::allCases<AppTheme>())
            ChoiceBinding::addChoice(&theme, value, RawValues::text(value));
        new ChoiceBinding(&theme, {&settings(), "selectedTheme", QStringLiteral("Theme")});
        // No setter has run yet, so this is the setting's initial value, put into the control when
        // the binding was created.
        QCOMPARE(theme.currentText(), QStringLiteral("cobalt"));
        QCOMPARE(theme.property(SettingBinding::propertyTag), QVariant(QStringLiteral("selectedTheme")));
        QCOMPARE(theme.property(SettingBinding::titleTag), QVariant(QStringLiteral("Theme")));
        QCOMPARE(theme.property(SettingBinding::keyTag), QVariant(QStringLiteral("selectedTheme")));

        settings().setSelectedTheme(AppTheme::lagoon);
        QCOMPARE(theme.currentText(), QStringLiteral("lagoon"));
        // The single write is the setter's own. If updating the combo box had triggered the
        // binding in return, there would be a second entry.
        QCOMPARE(defaults().writesOf(QStringLiteral("selectedTheme")), QList<QVariant>{QStringLiteral("lagoon")});

        defaults().clearWrites();
        theme.setCurrentIndex(1);
        QCOMPARE(settings().selectedTheme(), AppTheme::forest);
        QCOMPARE(defaults().writes(),
                 (QList<RecordingUserDefaults::Write>{{QStringLiteral("selectedTheme"), QStringLiteral("forest")}}));
    }

    // A value the setter clamps shows clamped; a stored value no item holds selects nothing
    // and writes nothing.
    void theControlShowsWhatTheSettingKept()
    {
        QSpinBox parallel;
        // Deliberately wider than the setting allows. The spin box itself accepts 9, the setter
        // keeps 5, and the binding then has to bring the control back to 5.
        parallel.setRange(1, 10);
        new NumberBinding(&parallel, {&settings(), "maxConcurrentDownloads", QStringLiteral("Parallel")});
        parallel.setValue(9);
        QCOMPARE(settings().maxConcurrentDownloads(), qint64(5));
        QCOMPARE(parallel.value(), 5);

        QComboBox theme;
        ChoiceBinding::addChoice(&theme, AppTheme::cobalt, QStringLiteral("cobalt"));
        ChoiceBinding::addChoice(&theme, AppTheme::forest, QStringLiteral("forest"));
        new ChoiceBinding(&theme, {&settings(), "selectedTheme", QStringLiteral("Theme")});
        // Cleared after the binding is made, so only what the next change causes is counted.
        defaults().clearWrites();
        // This theme is not among the two items. The combo box must not fall back to one of them,
        // since that would show, or even store, a value nobody chose.
        settings().setSelectedTheme(AppTheme::ruby);
        QCOMPARE(theme.currentIndex(), -1);
        QCOMPARE(defaults().writesOf(QStringLiteral("selectedTheme")), QList<QVariant>{QStringLiteral("ruby")});

        // A text field keeps the text as typed, and an outside change replaces it.
        QLineEdit version;
        new TextBinding(&version, {&settings(), "skippedUpdateVersion", QStringLiteral("Version")});
        // The keys arrive one at a time and the binding follows along. The spaces at both ends are
        // kept, so nothing is trimmed on the way.
        QTest::keyClicks(&version, QStringLiteral(" 2.1 "));
        QCOMPARE(settings().skippedUpdateVersion(), QStringLiteral(" 2.1 "));
        settings().setSkippedUpdateVersion(QStringLiteral("3.0"));
        QCOMPARE(version.text(), QStringLiteral("3.0"));
    }

    // A record's member: only that member changes, the rest of the record stays.
    void aMemberBindingChangesOnlyItsMember()
    {
        AutoInstallerSettings installer = settings().autoInstallerSettings();
        // These members are set beforehand as markers. If the switch wrote a new record instead of
        // changing the stored one, the identifier would be lost.
        installer.preferredECID = QStringLiteral("0x1A2B");
        installer.requireConfirmationBeforeInstall = false;
        settings().setAutoInstallerSettings(installer);

        ToggleSwitch enabled;
        // The field description pairs a pointer to the member with its name. The pointer selects
        // what is changed, and the name appears as the field tag on the control.
        new ToggleBinding(&enabled,
                          {&settings(), "autoInstallerSettings", QStringLiteral("Install"), std::nullopt,
                           SettingField::of(&AutoInstallerSettings::enableAutoInstall, "enableAutoInstall")});
        QVERIFY(!enabled.isChecked());
        enabled.click();
        QCOMPARE(settings().autoInstallerSettings().enableAutoInstall, true);
        QCOMPARE(settings().autoInstallerSettings().preferredECID, QStringLiteral("0x1A2B"));
        QCOMPARE(settings().autoInstallerSettings().requireConfirmationBeforeInstall, false);
        QCOMPARE(enabled.property(SettingBinding::fieldTag), QVariant(QStringLiteral("enableAutoInstall")));
    }

    // Settings are named by string, so the compiler cannot catch a wrong name. The binding checks
    // it when it is constructed and throws, which reports the mistake before the control is ever
    // used.
    void aBindingToNothingIsRefused()
    {
        QLineEdit field;
        QVERIFY_THROWS_EXCEPTION(std::logic_error,
                                 new TextBinding(&field, {&settings(), "noSuchSetting", QStringLiteral("x")}));
        // Read only: no setter to write through.
        QVERIFY_THROWS_EXCEPTION(
            std::logic_error,
            new ToggleBinding(new ToggleSwitch(&field), {&settings(), "wakeScheduleActive", QStringLiteral("x")}));
    }
};

VELTRANE_TEST_MAIN(tst_SettingControls)
#include "tst_settingcontrols.moc"

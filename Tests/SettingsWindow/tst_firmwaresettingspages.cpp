/*
 * Puts stored preferences in place, builds one settings page on them and then works its controls,
 * checking both the page and what reached the settings. The state to show is set before the page
 * is built; where a value must bypass the setters, a new SettingsFixture is seeded with it.
 * shown() takes ownership of the page and puts it on screen, and the fixture's list of writes
 * reveals how often a setting was written. cleanup() destroys the page before the settings it
 * refers to. The closing tests take the three pages through every look and through the keyboard.
 */
#include "Support/Fixtures/TemporaryHome.h"
#include "Support/Window/SettingsFixture.h"
#include "Support/Window/WindowHarness.h"

#include "Model/ProductTypeFamily.h"
#include "SettingsWindow/SettingsFirmwarePages.h"
#include "SettingsWindow/SettingsLinkRow.h"
#include "SettingsWindow/SettingsNavigation.h"
#include "SettingsWindow/SettingsPageParts.h"
#include "Shell/Kit/ToggleSwitch.h"
#include "Support/Doubles/RecordingURLOpening.h"
#include "Support/L10n/L10n.h"
#include "Support/TestProgram/TestMain.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

using namespace WindowHarness;

// The catalogue, downloads and storage pages over a real settings object: what each
// control shows for a stored state, what it writes, and the page switch of a link row.
class tst_FirmwareSettingsPages : public QObject
{
    Q_OBJECT

    std::unique_ptr<SettingsFixture> m_fixture;
    std::unique_ptr<QWidget> m_page;

    AppSettings& settings() { return m_fixture->settings(); }

    // Takes ownership of the page and returns it by its own type, so a test can reach the page's
    // accessors without a cast. A page from an earlier call is destroyed, and the reference that
    // call gave ends with it.
    template<class Page>
    Page& shown(Page* page, QSize size = QSize(860, 2400))
    {
        m_page.reset(page);
        applyLook(page, ColorScheme::light);
        page->resize(size);
        page->show();
        // The lambda takes the bare return that QVERIFY makes on failure, which this function
        // could not, as it must return a reference.
        [&] { QVERIFY(QTest::qWaitForWindowExposed(page)); }();
        return *page;
    }

    // Turns the families a test wants shown into the set the settings store, which names the
    // hidden ones: {"iPad"} gives the other seven.
    static QSet<QString> familiesExcept(const QStringList& shown)
    {
        QSet<QString> excluded;
        for (const ProductTypeFamily& family : ProductTypeFamily::all())
            if (!shown.contains(family.key))
                excluded.insert(family.key);
        return excluded;
    }

private Q_SLOTS:
    void initTestCase() { L10n::setKeyEchoMode(true); }
    void init() { m_fixture = std::make_unique<SettingsFixture>(); }
    void cleanup()
    {
        m_page.reset();
        m_fixture.reset();
    }

    // --- Catalogue ---

    void familySwitchesFollowTheHiddenSet_data()
    {
        QTest::addColumn<QStringList>("shownFamilies");
        // The empty list stands for untouched settings, where nothing is hidden, and not for no
        // family shown.
        QTest::newRow("all eight") << QStringList();
        QTest::newRow("only iPad") << QStringList{"iPad"};
        QTest::newRow("three") << QStringList{"iPhone", "AppleTV", "AppleSiliconMac"};
    }
    void familySwitchesFollowTheHiddenSet()
    {
        QFETCH(QStringList, shownFamilies);
        if (!shownFamilies.isEmpty())
            settings().setExcludedProductTypes(familiesExcept(shownFamilies));
        auto& page = shown(new CatalogSettingsPage(settings()));
        const int count = shownFamilies.isEmpty() ? 8 : int(shownFamilies.size());
        QCOMPARE(CatalogSettingsPage::shownFamilyCount(settings()), count);
        for (const ProductTypeFamily& family : ProductTypeFamily::all()) {
            // For "only iPad" the iPad switch is on but disabled, and the other seven are off but
            // enabled. The number shown can therefore rise but not fall to zero.
            ToggleSwitch* toggle = page.familySwitch(family.key);
            const bool on = shownFamilies.isEmpty() || shownFamilies.contains(family.key);
            QCOMPARE(toggle->isChecked(), on);
            // Only the last family shown is held on.
            QCOMPARE(toggle->isEnabled(), !(on && count == 1));
        }
        QCOMPARE(page.showAllButton()->isEnabled(), count < 8);
        QCOMPARE(page.countLabel()->text(), QStringLiteral("prefs.catalog.types.count %1").arg(count));

        // The count follows a switch at once.
        if (count > 1) {
            // With a single family its switch is disabled and Space would do nothing, hence the
            // condition. Otherwise 8 goes to 7 and 3 goes to 2, on the same page object.
            ToggleSwitch* first = page.familySwitch(shownFamilies.isEmpty() ? "iPhone" : shownFamilies.first());
            QTest::keyClick(first, Qt::Key_Space);
            QCOMPARE(CatalogSettingsPage::shownFamilyCount(settings()), count - 1);
            QVERIFY(!first->isChecked());
            QVERIFY(page.showAllButton()->isEnabled());
        }
    }

    void showAllRemovesTheHiddenFamiliesInTableOrder()
    {
        settings().setExcludedProductTypes({"iBridge", "iPad", "AppleTV"});
        auto& page = shown(new CatalogSettingsPage(settings()));
        // Drops the write that hid the three families, leaving just those the button causes.
        m_fixture->defaults().clearWrites();
        QTest::mouseClick(page.showAllButton(), Qt::LeftButton);

        const QList<QVariant> writes = m_fixture->defaults().writesOf(QStringLiteral("excludedProductTypes"));
        // The button removes one family at a time, each with a write of its own: first iPad, then
        // AppleTV, then iBridge.
        QCOMPARE(writes.size(), 3);
        auto sorted = [](const QVariant& value) {
            // The hidden families are kept as a set, which has no fixed order, so each written
            // list is sorted before it is compared.
            QStringList keys = value.toStringList();
            keys.sort();
            return keys;
        };
        QCOMPARE(sorted(writes[0]), (QStringList{"AppleTV", "iBridge"}));
        QCOMPARE(sorted(writes[1]), (QStringList{"iBridge"}));
        QCOMPARE(sorted(writes[2]), QStringList());
        QVERIFY(!page.showAllButton()->isEnabled());
        for (const ProductTypeFamily& family : ProductTypeFamily::all())
            QVERIFY(page.familySwitch(family.key)->isChecked());
    }

    void familyCellsTakeColumnsOfAtLeast230()
    {
        // Three columns need 3 * 230 + 2 * 8 = 706, which fits into 760; a fourth would need 4 *
        // 230 + 3 * 8 = 944.
        auto& page = shown(new CatalogSettingsPage(settings()), QSize(860, 900));
        // The column is at most 760 wide: three columns of 230 and two gaps of 8 fit.
        QTRY_COMPARE(page.familyColumns(), 3);
        // Less than the 706 that three columns need, so at least one has to go. The layout may
        // settle only once events run, hence the retrying checks.
        page.resize(520, 900);
        QTRY_VERIFY(page.familyColumns() < 3);
    }

    // --- Downloads ---

    void theParallelStepperStaysWithinOneToFive_data()
    {
        QTest::addColumn<qint64>("stored");
        QTest::addColumn<int>("shownValue");
        QTest::newRow("below") << qint64(0) << 1;
        QTest::newRow("inside") << qint64(4) << 4;
        QTest::newRow("above") << qint64(9) << 5;
    }
    void theParallelStepperStaysWithinOneToFive()
    {
        QFETCH(qint64, stored);
        QFETCH(int, shownValue);
        // Seeded into the defaults directly, so that 0 and 9 do not pass through a setter first.
        // This comes before the page is built, because settings() now returns another object.
        m_fixture = std::make_unique<SettingsFixture>(QVariantMap{{"maxConcurrentDownloads", stored}});
        SettingsNavigation navigation;
        auto& page = shown(new DownloadSettingsPage(settings(), &navigation));
        QSpinBox* stepper = page.parallelStepper();
        QCOMPARE(stepper->value(), shownValue);
        QCOMPARE(stepper->minimum(), 1);
        QCOMPARE(stepper->maximum(), 5);
        // Pressing past either end keeps the value in range.
        for (int i = 0; i < 6; ++i)
            QTest::keyClick(stepper, Qt::Key_Up);
        // Four steps lead from 1 to 5, so six presses run into the limit from any start. In the
        // "above" row the stepper already stands at 5 and Up cannot change it, yet the setting
        // must read 5 and not 9.
        QCOMPARE(settings().maxConcurrentDownloads(), qint64(5));
        for (int i = 0; i < 6; ++i)
            QTest::keyClick(stepper, Qt::Key_Down);
        QCOMPARE(settings().maxConcurrentDownloads(), qint64(1));
    }

    // A link row clears the focused section first, then selects its page.
    void aLinkRowClearsTheFocusThenSelects()
    {
        SettingsNavigation navigation;
        // Done before the connections below, so order records only what the click causes.
        navigation.navigate(SettingsDestination::downloads, QStringLiteral("prefs.downloads.verify.title"));
        auto& page = shown(new DownloadSettingsPage(settings(), &navigation));
        QCOMPARE(page.linkRows().size(), 2);
        QList<QString> order;
        // Looks at the selection while the focus is changing: if it is still downloads, the page
        // switch has not happened yet.
        connect(&navigation, &SettingsNavigation::focusedSectionChanged, this, [&order, &navigation] {
            order << (navigation.selection() == SettingsDestination::downloads ? QStringLiteral("section first")
                                                                               : QStringLiteral("section after page"));
        });
        connect(&navigation, &SettingsNavigation::selectionChanged, this, [&order] { order << "page"; });
        QTest::mouseClick(page.linkRows()[1]->openButton(), Qt::LeftButton);
        QCOMPARE(order, (QList<QString>{"section first", "page"}));
        QCOMPARE(navigation.selection(), SettingsDestination::notifications);
        QCOMPARE(navigation.focusedSection(), std::nullopt);
        QCOMPARE(page.linkRows()[0]->destination(), SettingsDestination::storage);
    }

    // --- Storage ---

    void withoutAFolderTheManagedFormShows_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("none") << QString();
        QTest::newRow("blank") << QStringLiteral("  \n\t ");
    }
    void withoutAFolderTheManagedFormShows()
    {
        QFETCH(QString, path);
        // Comes before the page, as the system folders expected below lie under this home.
        TemporaryHome home;
        settings().setCustomDownloadDirectoryPath(path);
        RecordingURLOpening opener;
        auto& page = shown(new StorageSettingsPage(settings(), &opener));
        QVERIFY(!page.explainer()->showsCustomFolder());
        QCOMPARE(page.explainer()->headline()->text(), QStringLiteral("library.destination.managed"));
        const QString homePath = QDir::toNativeSeparators(home.path());
        QCOMPARE(page.explainer()->listedSystemFolders(),
                 (QStringList{homePath + "/Library/iTunes/iPhone Software Updates",
                              homePath
                                  + "/Library/Group Containers/K36BKF7T3D.group.com.apple.configurator/Library/Caches/"
                                    "Firmware"}));
        QVERIFY(!page.openButton()->isEnabled());
        QVERIFY(!page.resetButton()->isEnabled());
        QVERIFY(page.chooseButton()->isEnabled());
        QVERIFY(page.warning()->isHidden());
        QTest::mouseClick(page.openButton(), Qt::LeftButton);
        QVERIFY(opener.opened.isEmpty());
    }

    void aCustomFolderOpensAndResets()
    {
        const QString folder = QDir::tempPath();
        // The text is arbitrary: the page has to show the stored warning as it is, without judging
        // the folder itself.
        settings().setCustomDownloadDirectoryWarning(QStringLiteral("Too small"));
        settings().setCustomDownloadDirectoryPath(folder);
        RecordingURLOpening opener;
        auto& page = shown(new StorageSettingsPage(settings(), &opener));
        QVERIFY(page.explainer()->showsCustomFolder());
        QCOMPARE(page.explainer()->headline()->text(), QStringLiteral("library.destination.custom"));
        QCOMPARE(page.explainer()->pathText()->text(), settings().downloadDirectoryDisplayPath());
        QVERIFY(page.warning()->isVisibleTo(&page));
        QCOMPARE(page.warningLabel()->text(), QStringLiteral("Too small"));

        QTest::mouseClick(page.openButton(), Qt::LeftButton);
        QCOMPARE(opener.opened, (QList<QUrl>{QUrl::fromLocalFile(QDir::cleanPath(folder))}));

        QTest::mouseClick(page.resetButton(), Qt::LeftButton);
        // Reset clears the path and its warning together, and the same page has to fall back to
        // the managed form without being rebuilt.
        QCOMPARE(settings().customDownloadDirectoryPath(), QString());
        QCOMPARE(settings().customDownloadDirectoryWarning(), std::nullopt);
        QVERIFY(!page.explainer()->showsCustomFolder());
        QVERIFY(page.warning()->isHidden());
        QVERIFY(!page.openButton()->isEnabled());
        QVERIFY(!page.resetButton()->isEnabled());
    }

    void theCleanupPolicyShowsTheRetentionBlock()
    {
        settings().setSupersededCleanup(SupersededCleanupPolicy::trash);
        settings().setFirmwareRetentionCount(4);
        auto& page = shown(new StorageSettingsPage(settings(), nullptr));
        QVERIFY(page.retentionBlock()->isVisibleTo(&page));
        QCOMPARE(page.cleanupDetail()->text(), QStringLiteral("settings.storage.superseded.trash.detail"));

        // Setting the index in code makes a combo box send currentIndexChanged but not activated,
        // so the page must not depend on the latter to write the setting.
        page.cleanupPicker()->setCurrentIndex(0); // off
        QCOMPARE(settings().supersededCleanup(), SupersededCleanupPolicy::off);
        QVERIFY(!page.retentionBlock()->isVisibleTo(&page));

        page.cleanupPicker()->setCurrentIndex(2); // permanent
        QVERIFY(page.retentionBlock()->isVisibleTo(&page));
        // The count of 4 has survived the switch to off and back: hiding the block does not reset
        // it.
        QCOMPARE(page.retentionStepper()->value(), 4);
        // The cast is needed to read the role. It is unchecked, so it relies on the page building
        // this label as a SettingsRoleLabel. Orange goes with permanent removal, here and at the
        // delete picker below.
        QCOMPARE(static_cast<SettingsRoleLabel*>(page.cleanupDetail())->role(), SettingsRoleLabel::Role::orange);

        // The stepper stops at 1 and at 10.
        for (int i = 0; i < 12; ++i)
            QTest::keyClick(page.retentionStepper(), Qt::Key_Up);
        // Nine steps lie between 1 and 10, so twelve presses run into the limit in either
        // direction.
        QCOMPARE(settings().firmwareRetentionCount(), qint64(10));
        for (int i = 0; i < 12; ++i)
            QTest::keyClick(page.retentionStepper(), Qt::Key_Down);
        QCOMPARE(settings().firmwareRetentionCount(), qint64(1));

        page.deletePicker()->setCurrentIndex(0); // permanent
        QCOMPARE(page.deleteDetail()->text(), QStringLiteral("settings.delete.mode.permanent_detail"));
        QCOMPARE(static_cast<SettingsRoleLabel*>(page.deleteDetail())->role(), SettingsRoleLabel::Role::orange);
    }

    void theBudgetPickerListsDecimalSizes()
    {
        auto& page = shown(new StorageSettingsPage(settings(), nullptr));
        QComboBox* budget = page.budgetPicker();
        QStringList titles;
        for (int i = 0; i < budget->count(); ++i)
            titles << budget->itemText(i);
        // Sizes count in powers of ten: the last choice is 1,024,000,000,000 bytes, which is 1.024
        // TB and appears rounded as "1.02 TB".
        QCOMPARE(titles,
                 (QStringList{"settings.storage.budget.off", "64 GB", "128 GB", "256 GB", "512 GB", "1.02 TB"}));
        QCOMPARE(budget->currentIndex(), 0);
        budget->setCurrentIndex(5);
        QCOMPARE(settings().libraryBudgetBytes(), qint64(1'024'000'000'000));
    }

    // A stored budget that is none of the choices selects nothing and stays stored.
    void anOffListBudgetIsKept()
    {
        // The seed does not count as a write, so the empty list below shows that building the page
        // wrote nothing back. Index -1 is a combo box with nothing selected.
        m_fixture = std::make_unique<SettingsFixture>(QVariantMap{{"libraryBudgetBytes", qint64(100'000'000'000)}});
        auto& page = shown(new StorageSettingsPage(settings(), nullptr));
        QCOMPARE(page.budgetPicker()->currentIndex(), -1);
        QVERIFY(m_fixture->defaults().writesOf(QStringLiteral("libraryBudgetBytes")).isEmpty());
        QCOMPARE(settings().libraryBudgetBytes(), qint64(100'000'000'000));
    }

    // --- All three ---

    // Each page whole, in every look, with its optional parts shown.
    void everyPageWhole_data()
    {
        QTest::addColumn<SettingsDestination>("destination");
        QTest::addColumn<int>("height");
        QTest::newRow("catalog") << SettingsDestination::catalog << 900;
        QTest::newRow("downloads") << SettingsDestination::downloads << 900;
        QTest::newRow("storage") << SettingsDestination::storage << 1500;
    }
    void everyPageWhole()
    {
        QFETCH(SettingsDestination, destination);
        QFETCH(int, height);
        // Brings out the optional parts: permanent cleanup shows the retention block, the custom
        // path and its warning fill the folder card, and one hidden family enables the button that
        // shows all.
        settings().setSupersededCleanup(SupersededCleanupPolicy::permanent);
        settings().setCustomDownloadDirectoryWarning(
            QStringLiteral("This FAT32 volume cannot hold files larger than 4.29 GB; most firmware files are larger."));
        settings().setCustomDownloadDirectoryPath(QStringLiteral("/Volumes/Firmware Archive/Apple/Restore Images"));
        settings().setExcludedProductTypes({"iBridge"});
        SettingsNavigation navigation;
        VERIFY_NO_PROBLEMS(renderEveryLook(QStringLiteral("settings-page-%1").arg(RawValues::text(destination)),
                                           QSize(860, height), [&](const Look&) -> QWidget* {
                                               // The lambda has to name its return type, because
                                               // the branches return pointers to three different
                                               // classes and none could be deduced.
                                               switch (destination) {
                                               case SettingsDestination::catalog:
                                                   return new CatalogSettingsPage(settings());
                                               case SettingsDestination::downloads:
                                                   return new DownloadSettingsPage(settings(), &navigation);
                                               default: return new StorageSettingsPage(settings(), nullptr);
                                               }
                                           }));
    }

    void everyBoundControlWorksFromTheKeyboard_data()
    {
        QTest::addColumn<SettingsDestination>("destination");
        QTest::newRow("catalog") << SettingsDestination::catalog;
        QTest::newRow("downloads") << SettingsDestination::downloads;
        QTest::newRow("storage") << SettingsDestination::storage;
    }
    void everyBoundControlWorksFromTheKeyboard()
    {
        QFETCH(SettingsDestination, destination);
        // Any policy but off shows the retention block, so its stepper is visible when the
        // controls are checked.
        settings().setSupersededCleanup(SupersededCleanupPolicy::trash);
        SettingsNavigation navigation;
        QWidget* page = nullptr;
        switch (destination) {
        case SettingsDestination::catalog: page = new CatalogSettingsPage(settings()); break;
        case SettingsDestination::downloads: page = new DownloadSettingsPage(settings(), &navigation); break;
        default: page = new StorageSettingsPage(settings(), nullptr); break;
        }
        shown(page);
        VERIFY_NO_PROBLEMS(checkBoundControls(page, m_fixture->defaults()));

        // Tab goes down the page, card after card.
        QList<int> tops;
        for (QWidget* widget : tabChain(page))
            tops << widget->mapTo(page, QPoint(0, 0)).y();
        // A chain of one widget or none would count as sorted, so at least two are required.
        QVERIFY(tops.size() >= 2);
        QList<int> sorted = tops;
        std::sort(sorted.begin(), sorted.end());
        QCOMPARE(tops, sorted);
    }
};

VELTRANE_TEST_MAIN(tst_FirmwareSettingsPages)
#include "tst_firmwaresettingspages.moc"
